// The process's entry point, in place of the MinGW C runtime's start-up. The
// installer uses none of what that start-up prepares (argv, stdio, atexit,
// thread-local storage, pseudo-relocations, signal handlers), and leaving it
// out makes the i686 setup.exe about 10 KB smaller. Functions of msvcrt.dll
// need no start-up of ours: the DLL initialises itself when it is loaded.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand);

// The initialisers of objects of static storage, between -1 and 0, which the
// linker's script puts there.
typedef void (*StaticInit)();
extern "C" StaticInit __CTOR_LIST__[];

// Skips the program's name, quoted or not, and the blanks after it, as the C
// runtime does for WinMain.
static PWSTR ArgumentsOf(PWSTR line)
{
    bool quoted = false;
    for (; *line > L' ' || (*line && quoted); line++)
        if (*line == L'"')
            quoted = !quoted;
    while (*line && *line <= L' ')
        line++;
    return line;
}

// Windows enters here with the stack aligned to 4 bytes on x86; code below
// may keep SSE values on it, which need 16.
extern "C"
#ifdef __i386__
__attribute__((force_align_arg_pointer))
#endif
void wWinMainCRTStartup()
{
    // Objects of static storage that need code to initialise them, last
    // first, as GCC's start-up runs them. None needs a destructor: the link
    // would import atexit, which tests/allowed-imports.txt does not list.
    StaticInit *last = __CTOR_LIST__ + 1;
    while (*last)
        last++;
    while (--last > __CTOR_LIST__)
        (*last)();

    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    int showCommand = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : SW_SHOWDEFAULT;
    ExitProcess(wWinMain(GetModuleHandleW(nullptr), nullptr, ArgumentsOf(GetCommandLineW()), showCommand));
}
