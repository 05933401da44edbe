#include "synthetic_target.h"
#include "checks/package.h"
#include "common/handles.h"
#include "files.h"
#include <windows.h>
#include <algorithm>

TargetShape FullShape()
{
    return {40ull << 20, 10ull << 20, 8ull << 20, 2ull << 20, 2000, 150ull << 20, 40};
}

TargetShape QuickShape()
{
    return {2ull << 20, 1ull << 20, 512ull << 10, 128ull << 10, 150, 8ull << 20, 10};
}

bool WriteNoiseFile(const std::wstring &path, uint64_t size, uint32_t pattern)
{
    size_t slash = path.find_last_of(L'\\');
    if (!MakeFolders(path.substr(0, slash)))
        return false;
    ObjectHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.IsValid())
        return false;
    std::vector<uint32_t> block(16384);
    uint32_t x = pattern * 2654435761u + 1;
    bool ok = true;
    for (uint64_t done = 0; done < size && ok; done += block.size() * 4) {
        for (uint32_t &w : block) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            w = x & 0x0F0F0F0F;   // compressible, like program files
        }
        DWORD n = (DWORD)std::min<uint64_t>(block.size() * 4, size - done), written = 0;
        ok = WriteFile(file.Get(), block.data(), n, &written, nullptr) && written == n;
    }
    return ok;
}

static bool PadCopy(const std::wstring &from, const std::wstring &to, uint64_t size)
{
    std::string bytes;
    if (!ReadBytes(from, &bytes))
        return false;
    if (bytes.size() < size)
        bytes.resize(size, '\x5a');
    return WriteBytes(to, bytes);
}

static bool BuildLanguage(const std::wstring &dir, const TargetShape &s, uint32_t pattern)
{
    uint64_t each = s.languageBytes / std::max(1, s.languageFiles);
    for (int i = 0; i < s.languageFiles; i++) {
        std::wstring rel = i < s.pluginFiles ? L"Plugins\\Group" + std::to_wstring(i % 4) + L"\\plugin" + std::to_wstring(i) + L".plg"
                                             : L"Folder" + std::to_wstring(i % 20) + L"\\item" + std::to_wstring(i) + L".dat";
        // Sizes vary around the mean, as real resource files do.
        uint64_t size = each / 2 + (each * (i % 7)) / 6;
        if (!WriteNoiseFile(dir + L"\\" + rel, size, pattern + i))
            return false;
    }
    return WriteNoiseFile(dir + L"\\Resources.dll", s.resourcesBytes, pattern + 100001) &&
           WriteNoiseFile(dir + L"\\SARIResources.dll", s.sariResourcesBytes, pattern + 100002);
}

bool BuildTarget(const std::wstring &root, const TargetShape &s, const std::wstring &versionedExe)
{
    if (!MakeFolders(root) || !PadCopy(versionedExe, root + L"\\Sibelius.exe", s.exeBytes) ||
        !WriteNoiseFile(root + L"\\SARILib.dll", s.sariLibBytes, 7))
        return false;
    if (!BuildLanguage(root + L"\\Resources\\en.lproj", s, 1000) ||
        !BuildLanguage(root + L"\\Resources\\es.lproj", s, 50000))
        return false;
    const wchar_t *others[] = {L"fr", L"it", L"de"};
    for (int i = 0; i < 3; i++) {
        std::wstring dir = root + L"\\Resources\\" + others[i] + L".lproj";
        if (!WriteNoiseFile(dir + L"\\Resources.dll", s.resourcesBytes, 200 + i) ||
            !WriteNoiseFile(dir + L"\\SARIResources.dll", s.sariResourcesBytes, 300 + i))
            return false;
    }
    return true;
}
