#include "install/decoder.h"
#include "common/busy.h"
#include "common/changes.h"
#include "common/paths.h"

namespace {

// The 14 characters of `-d -s "" "" ""`, three paths and the terminator.
constexpr size_t kDecoderArgChars = 14 + 3 * (kPathChars - 1) + 1;
static_assert(kDecoderArgChars == 792, "room for three whole paths");

// The decoder's command line: its own path in quotes, a space, the arguments.
constexpr size_t kDecoderCommandChars = kPathChars + 2 + 1 + kDecoderArgChars;

// A decoder that has not finished by then never will: it is ended, and
// counts as failed. The largest file takes seconds.
constexpr DWORD kDecoderTimeoutMs = 10 * 60 * 1000;

#ifndef PROC_THREAD_ATTRIBUTE_JOB_LIST
#define PROC_THREAD_ATTRIBUTE_JOB_LIST ProcThreadAttributeValue(13, FALSE, TRUE, FALSE)
#endif

// The attribute that puts a new process in a job as it is created, where
// the system knows it (Windows 10 and later).
class JobAttribute {
public:
    explicit JobAttribute(HANDLE job) : job_(job)
    {
        SIZE_T size = sizeof(buffer_);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_);
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof(job_), nullptr,
                                       nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~JobAttribute()
    {
        if (list_)
            DeleteProcThreadAttributeList(list_);
    }
    JobAttribute(const JobAttribute &) = delete;
    JobAttribute &operator=(const JobAttribute &) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    HANDLE job_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_;
    alignas(void *) BYTE buffer_[128];
};

} // namespace

DecoderBatch::DecoderBatch()
{
    job_ = ObjectHandle(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_.IsValid() &&
        !SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        job_.Close();
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    slots_ = system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
}

bool DecoderBatch::Start(const WCHAR *decoder, const WCHAR *source, const WCHAR *delta, const WCHAR *output)
{
    if (started_ == kManagedFileCount)
        return false;
    if (started_ - finished_ == slots_)
        WaitOldest();
    size_t index = started_++;
    failed_[index] = true;
    WCHAR arguments[kDecoderArgChars];
    WCHAR commandLine[kDecoderCommandChars];
    // Without the job no decoder is started: none may outlive the installer.
    if (!job_.IsValid() || !ComposePath(arguments, L"-d -s \"%s\" \"%s\" \"%s\"", source, delta, output) ||
        !ComposePath(commandLine, L"\"%s\" %s", decoder, arguments))
        return false;
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    // The decoder is in the job from its first instant where the system can
    // put it there as it creates it. Elsewhere it starts suspended and joins
    // the job before it runs; an installer ended in between would leave it
    // behind, suspended.
    JobAttribute inJob(job_.Get());
    startup.lpAttributeList = inJob.Get();
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | (inJob.Get() ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION process = {};
    // No search for the program: the one in the package runs or none does.
    if (!ChangeByProgram() ||
        !CreateProcessW(decoder, commandLine, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup.StartupInfo,
                        &process))
        return false;
    ObjectHandle thread(process.hThread);
    processes_[index] = ObjectHandle(process.hProcess);
    if ((!inJob.Get() && !AssignProcessToJobObject(job_.Get(), process.hProcess)) ||
        ResumeThread(process.hThread) == (DWORD)-1) {
        TerminateProcess(process.hProcess, 1);
        return false;
    }
    failed_[index] = false;
    return true;
}

void DecoderBatch::WaitOldest()
{
    size_t index = finished_++;
    ObjectHandle &process = processes_[index];
    if (!process.IsValid())
        return;
    HANDLE handle = process.Get();
    DWORD exitCode = 1;
    if (WaitResponsive(&handle, 1, kDecoderTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(handle, 1);
        WaitForSingleObject(handle, INFINITE);
        failed_[index] = true;
    } else if (!GetExitCodeProcess(handle, &exitCode) || exitCode != 0) {
        failed_[index] = true;
    }
    process.Close();
}

bool DecoderBatch::WaitAll(size_t *firstFailed)
{
    while (finished_ < started_)
        WaitOldest();
    for (size_t i = 0; i < started_; i++) {
        if (failed_[i]) {
            *firstFailed = i;
            return false;
        }
    }
    return true;
}
