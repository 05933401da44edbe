// Drives the real setup.exe from outside, the way a user does: starts it from
// its package folder, finds its window, reads its controls, presses keys and
// buttons, and collects its exit code. Also lays out the folders it needs.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "common/handles.h"
#include "programs.h"

// How long any one wait may take; Wine needs a few seconds to start a process.
constexpr DWORD kDriverTimeoutMs = 30000;

// The setup.exe built with the tests, copied beside them.
std::wstring BuiltSetupExe();
// The decoder shipped in packages, also copied beside the tests; it has an
// encoder too.
std::wstring BuiltDecoderExe();
// The package builder, built beside setup.exe.
std::wstring BuiltMkpackageExe();

// How long a console program (mkpackage) may run.
constexpr DWORD kProgramTimeoutMs = 4 * kDriverTimeoutMs;

// A Sibelius 6.2 installation as the start-up checks expect it: the managed
// files of a test installation.
bool MakeTargetFolder(const std::wstring &dir);

// A whole package folder: copies of the built setup.exe and decoder, and empty
// `files` and `patches` folders.
bool MakePackageFolder(const std::wstring &dir);

// Polls `done` until it holds or the timeout passes; returns its last result.
bool WaitUntil(const std::function<bool()> &done, DWORD timeoutMs = kDriverTimeoutMs);

struct EnvVar {
    std::wstring name, value;
};

// A top-level message box of the program: caption and text as shown.
struct MessageBoxContent {
    HWND box = nullptr;
    std::wstring caption, text;
};

class SetupApp {
public:
    SetupApp() = default;
    ~SetupApp();   // ends the process if a test left it running
    SetupApp(const SetupApp &) = delete;
    SetupApp &operator=(const SetupApp &) = delete;

    // Starts `exe` through its full path with `workDir` as its current folder
    // and `env` added to this process's environment, then waits until its main
    // dialog exists and the program waits for input: start-up has finished.
    bool Start(const std::wstring &exe, const std::wstring &workDir, const std::vector<EnvVar> &env = {});
    // Start in two halves: the process alone, then the wait for its start-up,
    // which fails at once when the program has ended instead. `arguments`
    // follow the quoted program path on its command line as they are.
    bool Launch(const std::wstring &exe, const std::wstring &workDir, const std::vector<EnvVar> &env = {},
                const std::wstring &arguments = L"");
    bool WaitForStartUp();
    // Takes over the running copy `processId` that another one started (the
    // backup's setup.exe hands a removal over to such a copy), as Launch
    // would have started it.
    bool Attach(DWORD processId);
    // Why the last Start, Launch or WaitForStartUp failed, for a test's message.
    const std::string &StartFailure() const { return startFailure_; }

    bool HasEnded() const { return WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0; }
    // Whether the program shows a top-level window, of whatever kind, and
    // how many it shows.
    bool ShowsAnyWindow() const { return VisibleWindowCount() > 0; }
    size_t VisibleWindowCount() const;

    HWND Dialog() const { return dialog_; }
    HWND Control(int id) const { return GetDlgItem(dialog_, id); }
    DWORD ThreadId() const { return threadId_; }

    // Returns once the program's thread has handled every message sent to it
    // so far: it is in its message loop, or Install runs and lets it answer.
    // Messages posted to it may still be waiting.
    bool Sync() const;

    // Waits until the log's text ends with one of `endings`. The log can be
    // read while Install runs too.
    bool WaitForLogEnding(const std::vector<std::wstring> &endings, DWORD timeoutMs = 4 * kDriverTimeoutMs) const;

    std::wstring Caption() const;
    std::wstring Text(int id) const;   // the control's text, by WM_GETTEXT
    // A message sent to the control and its answer; -1 when the program does
    // not answer. Only messages that carry no pointers cross to its process.
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool IsEnabled(int id) const;
    // The control id of the window that has the keyboard focus in the
    // program's thread; 0 when none of the dialog's controls has it.
    int FocusId() const;
    // The dialog's default push button (DM_GETDEFID); 0 when it has none.
    int DefaultId() const;

    // A key pressed while the focus is where it is: WM_KEYDOWN and WM_KEYUP
    // posted to the focused window, so they pass through the program's message
    // loop and its IsDialogMessageW as typed keys do.
    bool PressKey(UINT vk) const;
    // A click on the button, posted (BM_CLICK): returns at once, even when the
    // click opens a modal box.
    bool Click(int id) const;
    bool CloseFromCaption() const;   // the caption's close button: SC_CLOSE

    // Waits for a visible top-level dialog of the program other than the main
    // one (the main one need not exist).
    bool WaitForMessageBox(MessageBoxContent *content) const;
    // Such a dialog, if one shows now.
    HWND MessageBoxShown() const;
    bool MessageBoxGone(HWND box) const { return !IsWindow(box) || !IsWindowVisible(box); }

    // Waits for the process to end and fetches its exit code.
    bool WaitForExit(DWORD *exitCode, DWORD timeoutMs = kDriverTimeoutMs);
    // The same, looking at the program's top-level windows all the while:
    // `shown` tells whether any of them was ever visible.
    bool WaitForExitWatchingWindows(DWORD *exitCode, bool *shown, DWORD timeoutMs = kDriverTimeoutMs);
    // Ends the process from outside, as a user's task manager does, with
    // `exitCode`.
    bool End(UINT exitCode = 1);

private:
    bool FindDialog();

    ObjectHandle process_;
    DWORD processId_ = 0;
    DWORD threadId_ = 0;
    HWND dialog_ = nullptr;
    std::string startFailure_;
};

// Waits until no copy of the installer holds its single-instance mutex, so
// that a copy started next runs instead of handing over to one still ending.
bool NoCopyRunning(DWORD timeoutMs = kDriverTimeoutMs);
