// The system's DLLs and the functions that only newer Windows versions have.
// The installer runs on Windows XP SP3 and later and imports only what XP
// has; everything newer is found here at run time, and a caller that gets
// null does without it.
#pragma once
#include <windows.h>

// Loads a DLL from the Windows system folder by its full path, so that a file
// of the same name beside the installer (in Downloads, say) is never used.
HMODULE LoadSystemDll(const WCHAR *name);

// The kernel32.dll functions of Windows Vista and later (the DLL search
// settings: Windows 7 with an update, and later), each null where the system
// lacks it.
struct NewerKernel32 {
    HANDLE(WINAPI *CreateMutexExW)(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access);
    BOOL(WINAPI *InitializeProcThreadAttributeList)(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags,
                                                    PSIZE_T size);
    BOOL(WINAPI *UpdateProcThreadAttribute)(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
                                            PVOID value, SIZE_T size, PVOID previous, PSIZE_T returned);
    VOID(WINAPI *DeleteProcThreadAttributeList)(LPPROC_THREAD_ATTRIBUTE_LIST list);
    BOOL(WINAPI *SetDefaultDllDirectories)(DWORD flags);
    BOOL(WINAPI *SetSearchPathMode)(DWORD flags);
    DWORD(WINAPI *GetTempPath2W)(DWORD chars, LPWSTR buffer);  // Windows 11
};

NewerKernel32 FindNewerKernel32();

// Their flags and structures, which the headers declare only for programs
// made for those versions.
constexpr DWORD kCreateMutexInitialOwner = 0x1;
constexpr DWORD_PTR kAttributeHandleList = 0x20002;  // PROC_THREAD_ATTRIBUTE_HANDLE_LIST
constexpr DWORD_PTR kAttributeJobList = 0x2000D;     // PROC_THREAD_ATTRIBUTE_JOB_LIST, Windows 10
struct StartupInfoEx {
    STARTUPINFOW StartupInfo;
    LPPROC_THREAD_ATTRIBUTE_LIST lpAttributeList;
};
