/*
 * Drives the installer from another process: it builds folders, starts the program with a chosen
 * environment, finds its dialog and reads or works the controls through window messages. Launch or
 * Attach sets the process handle and id; WaitForStartUp then finds the dialog by that id and
 * stores the window and thread that the later calls use, and Start does both steps. Questions are
 * sent with a time limit, so a hung program fails a call instead of blocking the test, while
 * clicks and keys are posted. A failed start leaves its reason in startFailure_.
 */
#include "app_driver.h"
#include <algorithm>
#include <utility>
#include "installations.h"
#include "programs.h"
#include "common/product.h"
#include "common/start_process.h"
#include "resource.h"
#include "test_support.h"

std::wstring BuiltSetupExe()
{
    return PackagePath(kSetupFormat, TestBinDir());
}

std::wstring BuiltDecoderExe()
{
    return PackagePath(kDecoderFormat, TestBinDir());
}

std::wstring BuiltMkpackageExe()
{
    return TestBinDir() + L"\\..\\..\\mkpackage.exe";
}

bool MakeTargetFolder(const std::wstring &dir)
{
    return WriteTree(dir, ManagedFilesAsShipped(VersionFixture()));
}

bool MakePackageFolder(const std::wstring &dir)
{
    FileTree package = EmptyPackage();
    // The programs are added before anything is written, so a failure there leaves no half-made
    // folder.
    return AddPrograms(&package, BuiltSetupExe(), BuiltDecoderExe()) && WriteTree(dir, package);
}

// Polls about every 20 ms. After the time limit the condition is asked once more, so one that
// became true during the last sleep still counts.
bool WaitUntil(const std::function<bool()> &done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return done();
        Sleep(20);
    }
    return true;
}

// This process's environment with `extra` set on top, as a block for
// CreateProcessW: NAME=value strings, sorted, ending in an empty one.
static std::vector<WCHAR> EnvironmentBlock(const std::vector<EnvVar> &extra)
{
    std::vector<std::wstring> vars;
    WCHAR *own = GetEnvironmentStringsW();
    for (const WCHAR *p = own; *p; p += wcslen(p) + 1) {
        std::wstring var = p;
        bool replaced = false;
        for (const EnvVar &e : extra) {
            // The "=" is part of the comparison, so that only the whole name matches: an extra TMP
            // replaces "TMP=..." but leaves "TMPDIR=..." alone. Windows ignores case in these
            // names, hence the comparison does too.
            if (_wcsnicmp(var.c_str(), (e.name + L"=").c_str(), e.name.size() + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            vars.push_back(var);
    }
    FreeEnvironmentStringsW(own);
    for (const EnvVar &e : extra)
        vars.push_back(e.name + L"=" + e.value);
    std::sort(vars.begin(), vars.end(), [](const std::wstring &a, const std::wstring &b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<WCHAR> block;
    // The extra character is the string's terminating null, which separates the entries in the
    // block.
    for (const std::wstring &v : vars)
        block.insert(block.end(), v.c_str(), v.c_str() + v.size() + 1);
    block.push_back(0);
    return block;
}

SetupApp::~SetupApp()
{
    // A test that stops half-way must not leave the program running. The wait after the
    // termination matters because TerminateProcess returns before the process is gone, and until
    // then its files and mutex can still be held.
    if (process_.IsValid() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.Get(), 1);
        WaitForSingleObject(process_.Get(), kDriverTimeoutMs);
    }
}

bool SetupApp::Start(const std::wstring &exe, const std::wstring &workDir, const std::vector<EnvVar> &env)
{
    return Launch(exe, workDir, env) && WaitForStartUp();
}

bool NoCopyRunning(DWORD timeoutMs)
{
    // The handle is closed at each poll, since a mutex lives as long as any handle to it and this
    // one would keep it there. A failure to open it, whatever the error, counts as no copy
    // running.
    return WaitUntil(
        [] {
            HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName);
            if (!mutex)
                return true;
            CloseHandle(mutex);
            return false;
        },
        timeoutMs);
}

bool SetupApp::Launch(const std::wstring &exe, const std::wstring &workDir, const std::vector<EnvVar> &env,
                      const std::wstring &arguments)
{
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    // CreateProcessW may write to its command line, so it gets a null-terminated buffer of its own
    // rather than the string's.
    std::vector<WCHAR> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(0);
    std::vector<WCHAR> block = EnvironmentBlock(env);
    StartedProcess started;
    if (!StartProcess(exe.c_str(), mutableLine.data(), Inherit::Nothing, CREATE_UNICODE_ENVIRONMENT, block.data(),
                      workDir.c_str(), nullptr, &started)) {
        startFailure_ = "CreateProcessW failed, error " + std::to_string(GetLastError());
        return false;
    }
    process_ = std::move(started.process);
    processId_ = started.id;
    return true;
}

bool SetupApp::Attach(DWORD processId)
{
    // SYNCHRONIZE is for the waits, PROCESS_QUERY_INFORMATION for the exit code, and
    // PROCESS_TERMINATE for End and the destructor, which ends an attached process as it does a
    // launched one.
    process_ =
        ObjectHandle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId));
    if (!process_.IsValid()) {
        startFailure_ = "OpenProcess failed, error " + std::to_string(GetLastError());
        return false;
    }
    processId_ = processId;
    return true;
}

bool SetupApp::WaitForStartUp()
{
    // The dialog exists before start-up runs; the program asks for input only
    // once start-up has finished and its message loop runs. A program that
    // ends first (it could not start, say) is not waited for.
    WaitUntil([this] { return FindDialog() || HasEnded(); });
    DWORD code = 0;
    // dialog_ is tested, not the result of the wait, because the wait also succeeds when the
    // process has ended.
    if (!dialog_) {
        startFailure_ = HasEnded() && GetExitCodeProcess(process_.Get(), &code)
                            ? "the program ended with code " + std::to_string(code) + " before its window showed"
                            : "no window after " + std::to_string(kDriverTimeoutMs) + " ms";
        return false;
    }
    // Gives 0 once the program waits for input, WAIT_TIMEOUT (258) or WAIT_FAILED otherwise.
    DWORD idle = WaitForInputIdle(process_.Get(), kDriverTimeoutMs);
    if (idle != 0) {
        startFailure_ = "WaitForInputIdle gave " + std::to_string(idle) + (HasEnded() ? ", the program has ended" : "");
        return false;
    }
    if (!Sync()) {
        startFailure_ = "the window does not answer";
        return false;
    }
    return true;
}

struct FindDialogSearch {
    DWORD processId;
    HWND found;
};

static BOOL CALLBACK FindDialogOfProcess(HWND hwnd, LPARAM param)
{
    auto *search = reinterpret_cast<FindDialogSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    WCHAR cls[64];
    // #32770 is the window class of every standard dialog, message boxes included; the log control
    // tells the main dialog from those.
    if (pid == search->processId && GetClassNameW(hwnd, cls, 64) && wcscmp(cls, L"#32770") == 0 &&
        GetDlgItem(hwnd, IDC_LOG)) {
        search->found = hwnd;
        // FALSE ends the enumeration, and EnumWindows then returns FALSE as well, so callers look
        // at `found` and not at its result.
        return FALSE;
    }
    return TRUE;
}

bool SetupApp::FindDialog()
{
    FindDialogSearch search = {processId_, nullptr};
    EnumWindows(FindDialogOfProcess, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return false;
    dialog_ = search.found;
    threadId_ = GetWindowThreadProcessId(dialog_, nullptr);
    return true;
}

struct VisibleWindowSearch {
    DWORD processId;
    size_t count;
};

static BOOL CALLBACK CountVisibleWindowsOfProcess(HWND hwnd, LPARAM param)
{
    auto *search = reinterpret_cast<VisibleWindowSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->processId && IsWindowVisible(hwnd))
        search->count++;
    return TRUE;
}

size_t SetupApp::VisibleWindowCount() const
{
    VisibleWindowSearch search = {processId_, 0};
    EnumWindows(CountVisibleWindowsOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// WM_NULL does nothing, so a reply shows only that the window's thread is handling messages. Sent
// messages are handled ahead of posted ones, so a reply does not prove that an earlier Click or
// PressKey has been dealt with.
bool SetupApp::Sync() const
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, kDriverTimeoutMs, &result) != 0;
}

bool SetupApp::WaitForLogEnding(const std::vector<std::wstring> &endings, DWORD timeoutMs) const
{
    return WaitUntil(
        [&] {
            std::wstring log = Text(IDC_LOG);
            for (const std::wstring &ending : endings) {
                // The size is checked first because the subtraction would wrap for a log shorter
                // than the ending.
                if (log.size() >= ending.size() && log.compare(log.size() - ending.size(), ending.size(), ending) == 0)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

std::wstring SetupApp::Caption() const
{
    WCHAR text[256] = {};
    GetWindowTextW(dialog_, text, 256);
    return text;
}

// Sends WM_GETTEXT itself because GetWindowTextW does not fetch the text of a control in another
// process. The system copies the buffer across for this message. Both lengths leave out the
// terminating null, hence the one extra character.
static std::wstring WindowText(HWND hwnd)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kDriverTimeoutMs, &length))
        return L"<no answer>";
    std::vector<WCHAR> text(length + 1);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                             kDriverTimeoutMs, &copied))
        return L"<no answer>";
    return std::wstring(text.data(), copied);
}

std::wstring SetupApp::Text(int id) const
{
    return WindowText(Control(id));
}

// Gives -1 when the control does not answer in time, which looks the same as a control's own reply
// of -1. Pointers in the parameters work only for messages that the system itself carries between
// processes.
LRESULT SetupApp::Send(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(Control(id), message, wParam, lParam, SMTO_NORMAL, kDriverTimeoutMs, &result))
        return -1;
    return LRESULT(result);
}

bool SetupApp::IsEnabled(int id) const
{
    return IsWindowEnabled(Control(id)) != 0;
}

int SetupApp::FocusId() const
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    // Focus in a window outside the main dialog, such as a message box, reads as 0, the same as no
    // focus.
    if (!GetGUIThreadInfo(threadId_, &info) || !info.hwndFocus || !IsChild(dialog_, info.hwndFocus))
        return 0;
    return GetDlgCtrlID(info.hwndFocus);
}

int SetupApp::DefaultId() const
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(dialog_, DM_GETDEFID, 0, 0, SMTO_NORMAL, kDriverTimeoutMs, &result))
        return 0;
    // The high word says whether there is a default button at all; only then is the low word its
    // id.
    return HIWORD(result) == DC_HASDEFID ? LOWORD(result) : 0;
}

bool SetupApp::PressKey(UINT vk) const
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(threadId_, &info))
        return false;
    HWND target = info.hwndFocus ? info.hwndFocus : dialog_;
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    // Bit 0 is a repeat count of 1 and the scan code starts at bit 16; for the release, bits 30
    // and 31 say that the key was down and is going up. Enter, scan code 0x1C, gives 0x001C0001
    // and then 0xC01C0001.
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    LPARAM up = down | (1u << 30) | (1u << 31);
    // Posted because a dialog's keyboard handling acts on messages its loop takes from the queue;
    // a sent key would bypass it.
    return PostMessageW(target, WM_KEYDOWN, vk, down) && PostMessageW(target, WM_KEYUP, vk, up);
}

// Posted, not sent: a click can open a message box, and a send would not return until that was
// closed or the time ran out. True means only that the click was queued.
bool SetupApp::Click(int id) const
{
    return PostMessageW(Control(id), BM_CLICK, 0, 0) != 0;
}

bool SetupApp::CloseFromCaption() const
{
    return PostMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
}

struct FindBoxSearch {
    DWORD processId;
    HWND mainDialog;
    HWND found;
};

static BOOL CALLBACK FindOtherDialog(HWND hwnd, LPARAM param)
{
    auto *search = reinterpret_cast<FindBoxSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    WCHAR cls[64];
    // The main dialog has the same class, so it is left out by handle; hidden dialogs do not count
    // as shown.
    if (pid == search->processId && hwnd != search->mainDialog && IsWindowVisible(hwnd) &&
        GetClassNameW(hwnd, cls, 64) && wcscmp(cls, L"#32770") == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK CollectStaticText(HWND hwnd, LPARAM param)
{
    WCHAR cls[64];
    if (GetClassNameW(hwnd, cls, 64) && _wcsicmp(cls, L"Static") == 0) {
        std::wstring text = WindowText(hwnd);
        if (!text.empty())
            reinterpret_cast<std::vector<std::wstring> *>(param)->push_back(text);
    }
    return TRUE;
}

HWND SetupApp::MessageBoxShown() const
{
    FindBoxSearch search = {processId_, dialog_, nullptr};
    EnumWindows(FindOtherDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool SetupApp::WaitForMessageBox(MessageBoxContent *content) const
{
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = MessageBoxShown()) != nullptr; }))
        return false;
    content->box = box;
    WCHAR caption[256] = {};
    GetWindowTextW(box, caption, 256);
    content->caption = caption;
    // The box shows its text in one static control (an icon would be another,
    // without text).
    std::vector<std::wstring> texts;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    content->text.clear();
    for (const std::wstring &t : texts)
        content->text += t;
    return true;
}

// On a timeout exitCode is left as it was.
bool SetupApp::WaitForExit(DWORD *exitCode, DWORD timeoutMs)
{
    if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(process_.Get(), exitCode) != 0;
}

bool SetupApp::WaitForExitWatchingWindows(DWORD *exitCode, bool *shown, DWORD timeoutMs)
{
    *shown = false;
    WaitUntil(
        [&] {
            *shown = *shown || ShowsAnyWindow();
            return HasEnded();
        },
        timeoutMs);
    // No time is left to wait here: either the process has ended and its code is read, or the
    // limit has passed and this gives false.
    return WaitForExit(exitCode, 0);
}

bool SetupApp::End(UINT exitCode)
{
    return TerminateProcess(process_.Get(), exitCode) && WaitForSingleObject(process_.Get(), kDriverTimeoutMs) == WAIT_OBJECT_0;
}
