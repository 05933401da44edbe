/*
 * Turns the command line into one Options value and shows the message boxes for a bad argument or
 * log path. ParseOptions splits the line and passes each argument to ReadOption, which records it
 * or refuses it. The first refused argument is kept in `wrong`, the text ShowUsage expects.
 */
#include "app/command_line.h"
#include "common/messages.h"
#include "common/product.h"
#include "common/window_texts.h"
#include <shellapi.h>

// What deployment tools pass for "no window", from the installer frameworks
// and Windows Installer they were made for, all meaning /S.
static const WCHAR *const kSilentNames[] = {L"S", L"SILENT", L"VERYSILENT", L"QUIET", L"Q", L"QN"};

static bool ReadOption(const WCHAR *arg, Options *options)
{
    if (arg[0] != L'/' && arg[0] != L'-')
        return false;
    const WCHAR *name = arg + 1;
    for (const WCHAR *silent : kSilentNames) {
        if (_wcsicmp(name, silent) == 0) {
            options->silent = true;
            return true;
        }
    }
    // Nothing here ever needs a restart; tools pass it all the same.
    if (_wcsicmp(name, L"NORESTART") == 0)
        return true;
    if (_wcsicmp(name, L"UNINSTALL") == 0) {
        options->uninstall = true;
        return true;
    }
    if (_wcsicmp(name, kElevatedOption) == 0) {
        options->elevated = true;
        return true;
    }
    if (wcscmp(name, L"?") == 0) {
        options->usage = true;
        return true;
    }
    const size_t targetChars = COUNTOF(kTargetOption) - 1;
    if (_wcsnicmp(name, kTargetOption, targetChars) == 0) {
        const WCHAR *value = name + targetChars;
        // An empty buffer means the option has not been seen yet, so a second one is refused.
        // Passing the value through "%s" keeps a percent sign in a path from being read as a
        // format.
        return !options->target[0] && value[0] && ComposePath(options->target, L"%s", value);
    }
    const size_t handoverChars = COUNTOF(kHandoverOption) - 1;
    if (_wcsnicmp(name, kHandoverOption, handoverChars) == 0) {
        const WCHAR *value = name + handoverChars;
        return !options->handover[0] && value[0] && ComposePath(options->handover, L"%s", value);
    }
    if (_wcsnicmp(name, L"LOG=", 4) != 0)
        return false;
    // Given twice, a script's author could not tell which file was written.
    const WCHAR *path = name + 4;
    return !options->log[0] && path[0] && ComposePath(options->log, L"%s", path);
}

bool ParseOptions(const WCHAR *commandLine, Options *options)
{
    *options = Options();
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(commandLine, &argc);
    // `wrong` is still empty here, so ShowUsage would show the usage alone.
    if (!argv)
        return false;
    bool ok = true;
    for (int i = 1; i < argc; i++) {
        // ReadOption must stand first: after `ok`, && would skip it for everything behind the
        // first error.
        if (!ReadOption(argv[i], options) && ok) {
            ok = false;
            // Keeps at most 63 characters and the closing null.
            lstrcpynW(options->wrong, argv[i], COUNTOF(options->wrong));
        }
    }
    // Frees the strings along with the array, so `wrong` had to be copied before.
    LocalFree(argv);
    return ok;
}

void ShowUsage(const WCHAR *wrong)
{
    WCHAR text[COUNTOF(kUsageText) + kShownArgumentChars + 32];
    // If the combined text cannot be composed, the usage is shown without the argument.
    if (!wrong[0] || !ComposePath(text, MSG_WRONG_OPTION(L"%s") L"\n\n%s", wrong, kUsageText))
        ComposePath(text, L"%s", kUsageText);
    MessageBoxW(nullptr, text, kInstallerCaption, MB_OK | (wrong[0] ? MB_ICONWARNING : MB_ICONINFORMATION));
}

void ShowLogFileError(const WCHAR *path)
{
    WCHAR text[kPathChars + 64];
    if (ComposePath(text, MSG_LOG_NOT_CREATED(L"%s"), path))
        MessageBoxW(nullptr, text, kInstallerCaption, MB_OK | MB_ICONERROR);
}
