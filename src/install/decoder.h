// The package's decoder, xdelta3.exe, run to rebuild files from their deltas.
#pragma once
#include <windows.h>
#include "checks/package.h"
#include "common/handles.h"

struct StartedProcess;

// The 14 characters of `-d -s "" "" ""`, three paths and the terminator.
constexpr size_t kDecoderArgChars = 14 + 3 * (kPathChars - 1) + 1;
static_assert(kDecoderArgChars == 792, "room for three whole paths");

// The decoder's command line: its own path in quotes, a space, the arguments.
constexpr size_t kDecoderCommandChars = kPathChars + 2 + 1 + kDecoderArgChars;

// A decoder that has not finished by then never will: it is ended, and
// counts as failed. The largest file takes seconds.
constexpr DWORD kDecoderTimeoutMinutes = 10;

// How a decoder is started: detached, without a console, so that the system
// starts no console host beside each decode.
constexpr DWORD kDecoderFlags = DETACHED_PROCESS;

// The exit codes from here on are the system's (an access violation, DLLs
// that could not be initialised), not the decoder's.
constexpr DWORD kSystemExitCodes = 0xC0000000;

// The decoder's own words on a failure, as the log quotes them.
constexpr size_t kDecoderMessageChars = 200 + 1;

// Why a decoder failed, for the log. A decoder that was refused its start
// by the installer itself (a change that failed, a path too long) has no
// cause of its own: the failed change tells it.
struct DecoderFailure {
    enum Kind { None, Refused, StartFailed, Ended, TimedOut } kind = None;
    DWORD code = 0;  // StartFailed: the system's error; Ended: the exit code
    WCHAR message[kDecoderMessageChars] = {};  // Ended: its last line of error output, or empty
};

// Decoders started side by side, no more of them at a time than there are
// processors. They run in a job object, so that they end with the installer
// however it ends: a decoder left running would write into a target that the
// next start is putting back. Where the system cannot put them in a job of
// the installer's (inside another job, before Windows 8), they run without,
// and the installer ends any still running itself.
//
// A start can fail for a passing reason: a virus scanner still reading the
// decoder, or under Wine a process whose memory layout came out wrong. Such
// a start, and a decoder that the system ended before it wrote anything, is
// tried again, up to kDecoderAttempts in all.
class DecoderBatch {
public:
    DecoderBatch();
    ~DecoderBatch();
    DecoderBatch(const DecoderBatch &) = delete;
    DecoderBatch &operator=(const DecoderBatch &) = delete;

    // Readies a run of `decoder` writing `output` from `source` and `delta`,
    // hidden, inheriting only the file its error output goes to; it starts
    // when a slot is free, the runs in the order they were queued. Its index
    // is the count of runs queued before it. False, queuing nothing, when it
    // cannot run; Failure() then tells, at that index, that it was refused.
    bool Queue(const WCHAR *decoder, const WCHAR *source, const WCHAR *delta, const WCHAR *output);

    // Starts the runs queued for which a slot is free, after collecting
    // those that have ended; never waits for one. `spare` processors are
    // left to other work, as long as one decoder can run.
    void StartQueued(size_t spare);

    // Queues a run and starts every run queued, waiting for the oldest
    // decoder while every slot is busy. False when this one could not be
    // started.
    bool Start(const WCHAR *decoder, const WCHAR *source, const WCHAR *delta, const WCHAR *output);

    // Starts and waits for every run queued. False when one failed, ran out
    // of time or could not be started; Failure() tells which.
    bool WaitAll();

    // Ends every decoder still running and waits for it; the runs not yet
    // started never are.
    void EndAll();

    // Why the decoder of run `index` failed.
    const DecoderFailure &Failure(size_t index) const { return runs_[index].failure; }

private:
    struct Run {
        ObjectHandle process;
        ObjectHandle errors;  // its error output, a file that goes when closed
        unsigned attempts = 0;
        WCHAR commandLine[kDecoderCommandChars];
        WCHAR output[kPathChars];
        DecoderFailure failure;
    };
    void StartNext();
    bool Launch(Run &run);
    bool LaunchOnce(Run &run);
    bool Create(Run &run, DWORD flags, bool offerJob, StartedProcess *process, bool *inJob);
    void WaitOldest();

    ObjectHandle job_;
    WCHAR decoder_[kPathChars] = {};
    Run runs_[kManagedFileCount];
    // Runs [finished_, started_) are running, [started_, queued_) wait for a slot.
    size_t queued_ = 0, started_ = 0, finished_ = 0, slots_ = 1;
    // Whether a new process can be put in the job as it is created, and
    // whether decoders leave the job the installer runs in.
    bool jobAttribute_ = true;
    DWORD breakaway_ = 0;
};
