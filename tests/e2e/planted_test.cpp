// Users start the installer from Downloads, where a DLL named like a system
// DLL may lie beside it. None of those may be loaded in its process.
#include <gtest/gtest.h>
#include <algorithm>
#include <string.h>
#include "app_driver.h"
#include "package_paths.h"
#include "file_tree.h"
#include "resource.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

// The planted DLLs are built with the tests, one per name, into this folder.
std::wstring PlantedDir()
{
    return TestBinDir() + L"\\planted";
}

std::vector<std::wstring> PlantedNames()
{
    std::vector<std::wstring> names;
    for (const std::wstring &name : TreeNames(PlantedDir()))
        if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".dll") == 0)
            names.push_back(name.substr(0, name.size() - 4));
    return names;
}

// Wine prefers its own copy of a system DLL to a file of the same name in the
// program's folder, where Windows takes the first one it finds. While this
// lives, Wine is told to prefer native files for setup.exe ("native,builtin"),
// so that it searches the way Windows does. The per-program key in the
// prefix's registry is used because Wine takes WINEDLLOVERRIDES from its own
// environment, not from the one a Windows program passes on. Two names are
// left out: Wine's own user32 imports VERSION and its comctl32 imports
// MSIMG32, so Wine itself would load a planted copy whatever setup.exe does;
// Windows loads neither that way. The import table check covers VERSION.
class PreferNativeDlls {
public:
    explicit PreferNativeDlls(const std::vector<std::wstring> &names)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (const std::wstring &name : names) {
            if (_wcsicmp(name.c_str(), L"VERSION") == 0 || _wcsicmp(name.c_str(), L"MSIMG32") == 0)
                continue;
            const WCHAR order[] = L"native,builtin";
            RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(order), sizeof(order));
        }
        RegCloseKey(key);
    }
    ~PreferNativeDlls() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\setup.exe"); }
    PreferNativeDlls(const PreferNativeDlls &) = delete;
    PreferNativeDlls &operator=(const PreferNativeDlls &) = delete;

private:
    static constexpr const WCHAR *kKey = L"Software\\Wine\\AppDefaults\\setup.exe\\DllOverrides";
};

std::wstring RunReadyStartUp(const std::wstring &package, const std::vector<EnvVar> &env)
{
    SetupApp app;
    if (!app.Start(PackagePath(kSetupFormat, package), package, env))
        return L"<did not start>";
    std::wstring log = app.Text(IDC_LOG);
    app.Click(IDC_EXIT);
    DWORD code = 1;
    if (!app.WaitForExit(&code) || code != 0)
        return L"<did not exit with 0>";
    return log;
}

} // namespace

// Without a planted DLL loading, the marker check would pass on its own.
TEST(PlantedDllTest, APlantedDllLeavesItsTraceWhenLoaded)
{
    std::vector<std::wstring> names = PlantedNames();
    ASSERT_GE(names.size(), 4u);
    TempDir probe, traces;
    ASSERT_TRUE(CopyWithFolders(PlantedDir() + L"\\" + names[0] + L".dll", probe / L"probe.dll"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"SIBRU_PLANTED_LOG", traces.Path().c_str()));
    HMODULE dll = LoadLibraryW((probe / L"probe.dll").c_str());
    SetEnvironmentVariableW(L"SIBRU_PLANTED_LOG", nullptr);
    ASSERT_NE(nullptr, dll);
    FreeLibrary(dll);
    EXPECT_EQ(std::vector<std::wstring>{L"probe.dll.loaded"}, TreeNames(traces.Path()));
}

TEST(PlantedDllTest, NoneIsLoadedFromThePackageFolder)
{
    TempDir target, package, traces;
    ASSERT_TRUE(MakeTargetFolder(target.Path()));
    ASSERT_TRUE(MakePackageFolder(package.Path()));
    SetTargetRegistry(target.Path());

    std::vector<std::wstring> names = PlantedNames();
    for (const char *expected : {"VERSION", "UXTHEME", "DWMAPI", "CRYPTBASE"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::wstring(expected, expected + strlen(expected))));
    PreferNativeDlls preferNative(names);
    std::vector<EnvVar> env = {{L"SIBRU_PLANTED_LOG", traces.Path()}};
    std::wstring clean = RunReadyStartUp(package.Path(), env);
    ASSERT_EQ(Utf8(kReadyLog), Utf8(clean));

    for (const std::wstring &name : names)
        ASSERT_TRUE(CopyWithFolders(PlantedDir() + L"\\" + name + L".dll", package / (name + L".dll")));
    std::wstring planted = RunReadyStartUp(package.Path(), env);
    DeleteTargetRegistry();

    EXPECT_EQ(std::vector<std::wstring>{}, TreeNames(traces.Path()));
    EXPECT_EQ(Utf8(clean), Utf8(planted));
}
