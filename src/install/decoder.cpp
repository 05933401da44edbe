#include "install/decoder.h"
#include <string.h>
#include <utility>
#include "common/busy.h"
#include "common/changes.h"
#include "common/faults.h"
#include "common/paths.h"
#include "common/start_process.h"
#include "common/system_dll.h"

namespace {

constexpr DWORD kDecoderTimeoutMs = kDecoderTimeoutMinutes * 60 * 1000;

// Three tries, a second apart, outlast a scanner reading a new program.
constexpr unsigned kDecoderAttempts = 3;
constexpr DWORD kDecoderRetryMs = 1000;

// The attributes of a decoder's creation, where the system knows them: the
// one handle it inherits (Vista and later), and the job it is put in as it
// is created (Windows 10 and later).
class StartAttributes {
public:
    StartAttributes(HANDLE inherited, HANDLE job) : kernel_(FindNewerKernel32()), inherited_(inherited), job_(job)
    {
        SIZE_T size = sizeof(buffer_);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_);
        if (!kernel_.InitializeProcThreadAttributeList || !kernel_.UpdateProcThreadAttribute ||
            !kernel_.DeleteProcThreadAttributeList || !kernel_.InitializeProcThreadAttributeList(list_, 2, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (inherited_)
            kernel_.UpdateProcThreadAttribute(list_, 0, kAttributeHandleList, &inherited_, sizeof(inherited_), nullptr,
                                              nullptr);
        hasJob_ = job_ && kernel_.UpdateProcThreadAttribute(list_, 0, kAttributeJobList, &job_, sizeof(job_),
                                                            nullptr, nullptr);
    }
    ~StartAttributes()
    {
        if (list_)
            kernel_.DeleteProcThreadAttributeList(list_);
    }
    StartAttributes(const StartAttributes &) = delete;
    StartAttributes &operator=(const StartAttributes &) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }
    bool HasJob() const { return hasJob_; }

private:
    NewerKernel32 kernel_;
    HANDLE inherited_, job_;
    bool hasJob_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_;
    alignas(void *) BYTE buffer_[192];
};

// Whether the job the installer runs in, if any, lets the processes it
// starts leave it.
bool BreakawayAllowed()
{
    JOBOBJECT_BASIC_LIMIT_INFORMATION limits = {};
    return QueryInformationJobObject(nullptr, JobObjectBasicLimitInformation, &limits, sizeof(limits), nullptr) &&
           (limits.LimitFlags & JOB_OBJECT_LIMIT_BREAKAWAY_OK);
}

// Whether a decoder wrote nothing of its output: then it never got going.
bool NothingWritten(const WCHAR *output)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return !GetFileAttributesExW(output, GetFileExInfoStandard, &data) ||
           (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0);
}

// The last line of the error output that is not empty, without the name the
// decoder puts before each of its messages; empty when there is none.
void LastErrorLine(HANDLE errors, WCHAR (&line)[kDecoderMessageChars])
{
    line[0] = 0;
    char tail[1024];
    WCHAR wide[COUNTOF(tail)];
    LARGE_INTEGER size, from;
    DWORD read = 0;
    if (!GetFileSizeEx(errors, &size))
        return;
    from.QuadPart = size.QuadPart > (LONGLONG)sizeof(tail) ? size.QuadPart - sizeof(tail) : 0;
    if (!SetFilePointerEx(errors, from, nullptr, FILE_BEGIN) || !ReadFile(errors, tail, sizeof(tail), &read, nullptr))
        return;
    while (read > 0 && (tail[read - 1] == '\r' || tail[read - 1] == '\n' || tail[read - 1] == ' '))
        read--;
    DWORD begin = read;
    while (begin > 0 && tail[begin - 1] != '\n')
        begin--;
    static const char kName[] = "xdelta3: ";
    if (read - begin >= sizeof(kName) - 1 && !memcmp(tail + begin, kName, sizeof(kName) - 1))
        begin += sizeof(kName) - 1;
    int chars = read > begin ? MultiByteToWideChar(CP_ACP, 0, tail + begin, read - begin, wide, COUNTOF(wide)) : 0;
    if (chars > (int)kDecoderMessageChars - 1)
        chars = kDecoderMessageChars - 1;
    memcpy(line, wide, chars * sizeof(WCHAR));
    line[chars] = 0;
}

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

// A decoder outside the job is not ended by it: whatever the way out of the
// batch, none is left running.
DecoderBatch::~DecoderBatch()
{
    EndAll();
}

void DecoderBatch::EndAll()
{
    queued_ = started_;
    for (Run &run : runs_) {
        if (run.process.IsValid() && TerminateProcess(run.process.Get(), 1))
            WaitForSingleObject(run.process.Get(), INFINITE);
        // Its error output goes with its handle: nothing of it is left in
        // the work folder, which is removed next.
        run.errors.Close();
    }
}

bool DecoderBatch::Queue(const WCHAR *decoder, const WCHAR *source, const WCHAR *delta, const WCHAR *output)
{
    if (queued_ == kManagedFileCount)
        return false;
    Run &run = runs_[queued_];
    run.failure.kind = DecoderFailure::Refused;
    WCHAR arguments[kDecoderArgChars], errors[kPathChars];
    // Without the job no decoder is started: none may outlive the installer.
    if (!job_.IsValid() || !ComposePath(decoder_, L"%s", decoder) ||
        !ComposePath(arguments, L"-d -s \"%s\" \"%s\" \"%s\"", source, delta, output) ||
        !ComposePath(run.commandLine, L"\"%s\" %s", decoder, arguments) || !ComposePath(run.output, L"%s", output) ||
        !ComposePath(errors, L"%s.err", output) || !ChangeByProgram())
        return false;
    // The error output goes to a file that vanishes with its last handle, so
    // that nothing of it outlives the installer or its decoder. Without it
    // the decoder runs all the same, and a failure has no message.
    run.errors = ObjectHandle(CreateFileW(errors, GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                          nullptr));
    queued_++;
    return true;
}

// Starts the oldest run queued; one that could not be started keeps its
// failure.
void DecoderBatch::StartNext()
{
    Run &run = runs_[started_++];
    if (Launch(run))
        run.failure.kind = DecoderFailure::None;
}

void DecoderBatch::StartQueued(size_t spare)
{
    const size_t slots = slots_ > spare ? slots_ - spare : 1;
    while (finished_ < started_) {
        const ObjectHandle &oldest = runs_[finished_].process;
        if (oldest.IsValid() && WaitForSingleObject(oldest.Get(), 0) != WAIT_OBJECT_0)
            break;
        WaitOldest();
    }
    while (started_ < queued_ && started_ - finished_ < slots)
        StartNext();
}

bool DecoderBatch::Start(const WCHAR *decoder, const WCHAR *source, const WCHAR *delta, const WCHAR *output)
{
    bool queued = Queue(decoder, source, delta, output);
    while (started_ < queued_) {
        if (started_ - finished_ == slots_)
            WaitOldest();
        StartNext();
    }
    return queued && runs_[queued_ - 1].failure.kind == DecoderFailure::None;
}

// Attempts the run's decoder until it starts or its attempts are spent;
// then it counts as failed with the last attempt's error.
bool DecoderBatch::Launch(Run &run)
{
    while (!LaunchOnce(run)) {
        if (run.attempts >= kDecoderAttempts) {
            run.failure.kind = DecoderFailure::StartFailed;
            run.failure.code = GetLastError();
            return false;
        }
        PauseResponsive(kDecoderRetryMs);
    }
    return true;
}

// Creates the decoder suspended, offering the job as an attribute of its
// creation when `offerJob`; `*inJob` tells whether it was taken.
bool DecoderBatch::Create(Run &run, DWORD flags, bool offerJob, StartedProcess *process, bool *inJob)
{
    StartupInfoEx startup = {};
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    HANDLE errors = run.errors.IsValid() ? run.errors.Get() : nullptr;
    if (errors) {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdError = errors;
    }
    StartAttributes attributes(errors, offerJob ? job_.Get() : nullptr);
    startup.lpAttributeList = attributes.Get();
    startup.StartupInfo.cb = attributes.Get() ? sizeof(startup) : sizeof(startup.StartupInfo);
    *inJob = attributes.HasJob();
    // No search for the program: the one in the package runs or none does.
    flags |= kDecoderFlags | CREATE_SUSPENDED | (attributes.Get() ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // Where the system cannot be given the one handle to pass on (Windows
    // XP), the decoder inherits every inheritable handle: its error output
    // is inheritable only while it is created, so that no other decoder
    // keeps it open.
    if (errors)
        SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    bool created = StartProcess(decoder_, run.commandLine, errors ? Inherit::InheritableHandles : Inherit::Nothing,
                                flags, nullptr, nullptr, &startup.StartupInfo, process);
    DWORD error = GetLastError();
    if (errors)
        SetHandleInformation(errors, HANDLE_FLAG_INHERIT, 0);
    SetLastError(error);
    return created;
}

// One attempt at starting the run's decoder. False, with the system's error,
// when it did not start.
bool DecoderBatch::LaunchOnce(Run &run)
{
    run.attempts++;
    DWORD error = 0;
    if (StartFails(&error)) {
        SetLastError(error);
        return false;
    }
    StartedProcess process;
    bool inJob = false;
    for (;;) {
        // The decoder is in the job from its first instant where the system
        // can put it there as it creates it. Elsewhere it starts suspended
        // and joins the job before it runs; an installer ended in between
        // would leave it behind, suspended.
        bool offerJob = jobAttribute_ && !JobRefused();
        if (!Create(run, breakaway_, offerJob, &process, &inJob)) {
            // A system that cannot put it in the job may refuse it the
            // attribute: then it joins the job after its creation, as before
            // Windows 10.
            if (!offerJob || !Create(run, breakaway_, false, &process, &inJob))
                return false;
            jobAttribute_ = false;
        }
        if (inJob || (!JobRefused() && AssignProcessToJobObject(job_.Get(), process.process.Get())))
            break;
        // Before Windows 8 a process in a job cannot join a second one. The
        // decoder leaves the installer's outer job where that job lets it,
        // and otherwise runs in it, ended by the installer itself.
        if (breakaway_ || !BreakawayAllowed())
            break;
        TerminateProcess(process.process.Get(), 1);
        process = StartedProcess();
        breakaway_ = CREATE_BREAKAWAY_FROM_JOB;
    }
    run.process = std::move(process.process);
    // A test build's decoder that fails as one whose DLLs could not be
    // initialised: it ends before it runs.
    if (StartAborts()) {
        TerminateProcess(run.process.Get(), 0xC0000142);
        return true;
    }
    if (StartStalls())
        return true;
    if (ResumeThread(process.thread.Get()) == (DWORD)-1) {
        error = GetLastError();
        TerminateProcess(run.process.Get(), 1);
        WaitForSingleObject(run.process.Get(), INFINITE);
        run.process.Close();
        SetLastError(error);
        return false;
    }
    return true;
}

void DecoderBatch::WaitOldest()
{
    Run &run = runs_[finished_++];
    while (run.process.IsValid()) {
        HANDLE handle = run.process.Get();
        DWORD exitCode = 1;
        if (WaitResponsive(&handle, 1, DecoderTimeoutMs(kDecoderTimeoutMs)) != WAIT_OBJECT_0) {
            TerminateProcess(handle, 1);
            WaitForSingleObject(handle, INFINITE);
            run.failure.kind = DecoderFailure::TimedOut;
            break;
        }
        if (!GetExitCodeProcess(handle, &exitCode)) {
            run.failure.kind = DecoderFailure::Refused;
            break;
        }
        run.process.Close();
        if (exitCode == 0)
            break;
        // Ended by the system before it wrote anything: the start failed.
        if (exitCode >= kSystemExitCodes && run.attempts < kDecoderAttempts && NothingWritten(run.output)) {
            DeleteFileW(run.output);
            if (run.errors.IsValid()) {
                LARGE_INTEGER start = {};
                SetFilePointerEx(run.errors.Get(), start, nullptr, FILE_BEGIN);
                SetEndOfFile(run.errors.Get());
            }
            PauseResponsive(kDecoderRetryMs);
            Launch(run);
            continue;
        }
        run.failure.kind = DecoderFailure::Ended;
        run.failure.code = exitCode;
        if (run.errors.IsValid())
            LastErrorLine(run.errors.Get(), run.failure.message);
    }
    run.process.Close();
    run.errors.Close();
}

bool DecoderBatch::WaitAll()
{
    while (finished_ < queued_) {
        if (started_ < queued_ && started_ - finished_ < slots_)
            StartNext();
        else
            WaitOldest();
    }
    for (size_t i = 0; i < queued_; i++) {
        if (runs_[i].failure.kind != DecoderFailure::None)
            return false;
    }
    return true;
}
