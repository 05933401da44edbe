#include "checks/target.h"
#include "common/messages.h"
#include "common/product.h"
#include "common/progress_log.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"
#include "common/system_dll.h"

// Reads the registry value into TargetDir. The key is read from the 32-bit
// view in every build: Sibelius 6 is a 32-bit program and registers there.
static bool ReadApplicationPath()
{
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, 0,
                      KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Out()) != ERROR_SUCCESS)
        return false;
    WCHAR value[kPathChars] = {};
    DWORD bytes = sizeof(value);
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr,
                         reinterpret_cast<BYTE *>(value), &bytes) != ERROR_SUCCESS)
        return false;
    // A value that fills the whole buffer has no room left for its terminator.
    // Counted here: Windows XP's msvcrt.dll has no wcsnlen, and MinGW's own
    // copy brings an unwind table, a section of setup.exe to itself.
    size_t len = 0;
    while (len < COUNTOF(value) && value[len])
        len++;
    if (len == COUNTOF(value))
        return false;
    if (len > 0 && value[len - 1] == L'\\')
        value[len - 1] = 0;
    return SetTargetDir(value);
}

static bool ReportLocated(bool found)
{
    AppendLine(found ? StepOk : StepFailed);
    if (!found)
        AppendLine(MSG_TARGET_NOT_FOUND);
    return found;
}

bool LocateTarget()
{
    BeginStep(MSG_FIND_TARGET);
    return ReportLocated(ReadApplicationPath());
}

bool FindTargetQuietly(const WCHAR *folder)
{
    return folder[0] ? SetTargetDir(folder) : ReadApplicationPath();
}

bool LocateTargetAt(const WCHAR *folder)
{
    BeginStep(MSG_FIND_TARGET);
    return ReportLocated(SetTargetDir(folder));
}

namespace {

// The version functions come from the system's VERSION.dll, loaded by full
// path rather than imported, so a planted copy beside setup.exe is ignored.
struct VersionApi {
    decltype(&GetFileVersionInfoSizeW) getSize = nullptr;
    decltype(&GetFileVersionInfoW) getInfo = nullptr;
    decltype(&VerQueryValueW) query = nullptr;

    bool Load()
    {
        static HMODULE dll = LoadSystemDll(L"version.dll");
        if (!dll)
            return false;
        getSize = reinterpret_cast<decltype(getSize)>(
            reinterpret_cast<void *>(GetProcAddress(dll, "GetFileVersionInfoSizeW")));
        getInfo = reinterpret_cast<decltype(getInfo)>(
            reinterpret_cast<void *>(GetProcAddress(dll, "GetFileVersionInfoW")));
        query = reinterpret_cast<decltype(query)>(
            reinterpret_cast<void *>(GetProcAddress(dll, "VerQueryValueW")));
        return getSize && getInfo && query;
    }
};

} // namespace

bool ReadFileVersion(const WCHAR *path, unsigned version[4])
{
    VersionApi api;
    if (!api.Load())
        return false;
    DWORD handle = 0;
    DWORD size = api.getSize(path, &handle);
    if (size == 0)
        return false;
    HeapBlock block(size);
    if (!block.Get() || !api.getInfo(path, 0, size, block.Get()))
        return false;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT infoLen = 0;
    if (!api.query(block.Get(), L"\\", reinterpret_cast<void **>(&info), &infoLen) || !info)
        return false;
    version[0] = HIWORD(info->dwFileVersionMS);
    version[1] = LOWORD(info->dwFileVersionMS);
    version[2] = HIWORD(info->dwFileVersionLS);
    version[3] = LOWORD(info->dwFileVersionLS);
    return true;
}

bool IsTargetVersion(const unsigned version[4])
{
    for (int i = 0; i < 4; i++)
        if (version[i] != kTargetVersion[i])
            return false;
    return true;
}

bool CheckTargetVersion()
{
    BeginStep(MSG_CHECK_VERSION);
    WCHAR path[kPathChars];
    if (!ComposePath(path, L"%s\\Sibelius.exe", TargetDir) || !PathExists(path)) {
        AppendLine(StepFailed);
        AppendLine(MSG_TARGET_DAMAGED);
        return false;
    }
    unsigned version[4];
    if (!ReadFileVersion(path, version)) {
        AppendLine(StepFailed);
        AppendLine(MSG_VERSION_UNREADABLE);
        return false;
    }
    if (!IsTargetVersion(version)) {
        AppendLine(StepFailed);
        AppendLine(MSG_WRONG_VERSION);
        return false;
    }
    AppendLine(StepOk);
    return true;
}
