// Holds setup.exe still in one state so that scripts/screenshot.sh can take
// a picture of it:  setup_pose.exe ready|failed|about FOLDER
// Writes FOLDER\rect.txt (left top right bottom of what to capture, in screen
// pixels) and then FOLDER\posed; waits until FOLDER\taken exists (at most a
// minute); closes the program.
#include <stdio.h>
#include <string>
#include "app_driver.h"
#include "package_paths.h"
#include "resource.h"
#include "test_support.h"

static int Fail(const char *what)
{
    fprintf(stderr, "setup_pose: %s\n", what);
    return 1;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return Fail("usage: setup_pose ready|failed|about FOLDER");
    std::wstring state = argv[1], folder = argv[2];
    if (state != L"ready" && state != L"failed" && state != L"about")
        return Fail("state must be ready, failed or about");

    TempDir target, package;
    if (!MakeTargetFolder(target.Path()) || !MakePackageFolder(package.Path()))
        return Fail("cannot lay out the target and the package");
    if (state == L"ready")
        SetTargetRegistry(target.Path());
    else
        DeleteTargetRegistry();

    // Xvfb runs no window manager, so Wine is asked to draw the frame and
    // the caption itself, as Windows would show them.
    const WCHAR *x11Key = L"Software\\Wine\\AppDefaults\\setup.exe\\X11 Driver";
    RegSetKeyValueW(HKEY_CURRENT_USER, x11Key, L"Decorated", REG_SZ, L"N", 4);

    SetupApp app;
    if (!app.Start(PackagePath(kSetupFormat, package.Path()), package.Path()))
        return Fail("setup.exe did not come up");
    RECT rect;
    GetWindowRect(app.Dialog(), &rect);
    MessageBoxContent about;
    if (state == L"about") {
        if (!app.Click(IDC_ABOUT) || !app.WaitForMessageBox(&about))
            return Fail("no About box");
        RECT box;
        GetWindowRect(about.box, &box);
        UnionRect(&rect, &rect, &box);
    }

    char line[64];
    snprintf(line, sizeof(line), "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    if (!WriteBytes(folder + L"\\rect.txt", line) || !WriteBytes(folder + L"\\posed", ""))
        return Fail("cannot write to the folder");
    WaitUntil([&] { return PathPresent(folder + L"\\taken"); }, 60000);

    if (about.box)
        PostMessageW(about.box, WM_COMMAND, IDOK, 0);
    WaitUntil([&] { return !about.box || app.MessageBoxGone(about.box); });
    app.Click(IDC_EXIT);
    DWORD code = 1;
    app.WaitForExit(&code);
    DeleteTargetRegistry();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\setup.exe");
    return code == 0 ? 0 : Fail("setup.exe did not end with exit code 0");
}
