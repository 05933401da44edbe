#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "common/faults.h"
#include "install/decoder.h"
#include "test_support.h"

// The decoder batch's queue, run with a stand-in decoder (slow_decoder.exe)
// whose "delta" says how long it takes and how it ends.
namespace {

const wchar_t kStandInName[] = L"slow_decoder.exe";
const char kRebuilt[] = "rebuilt";

std::wstring StandIn()
{
    return TestBinDir() + L"\\" + kStandInName;
}

size_t StandInsRunning()
{
    return ProcessesNamed(kStandInName).size();
}

DWORD Processors()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
}

// A test build's fault setting while the object lives.
class Fault {
public:
    Fault(const wchar_t *name, unsigned value) : name_(name) { Set(std::to_wstring(value).c_str()); }
    ~Fault() { Set(nullptr); }
    Fault(const Fault &) = delete;
    Fault &operator=(const Fault &) = delete;

private:
    void Set(const wchar_t *value)
    {
        SetEnvironmentVariableW(name_, value);
        ResetChangeCount();
    }
    const wchar_t *name_;
};

// What one run's stand-in does: it sleeps `ms`, then ends with `code`,
// writing kRebuilt to its output when that is 0.
struct StandInRun {
    DWORD ms;
    int code;
};

bool WaitFor(bool (*done)(const std::wstring &), const std::wstring &path, DWORD timeoutMs)
{
    for (DWORD start = GetTickCount(); !done(path);) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

bool Present(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DecoderBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.IsValid());
        ResetChangeCount();
    }
    void TearDown() override { EXPECT_EQ(0u, StandInsRunning()) << "a decoder outlived its batch"; }

    std::wstring Output(size_t index) const { return dir_ / (L"out" + std::to_wstring(index)); }

    // Queues the run with index `index` in `batch`, run by `decoder`.
    bool Queue(DecoderBatch &batch, size_t index, StandInRun run, const std::wstring &decoder = StandIn())
    {
        const std::wstring delta = dir_ / (L"delta" + std::to_wstring(index));
        const std::wstring source = dir_ / L"source";
        return WriteBytes(delta, std::to_string(run.ms) + " " + std::to_string(run.code) + "\n" + kRebuilt) &&
               batch.Queue(decoder.c_str(), source.c_str(), delta.c_str(), Output(index).c_str());
    }

    TempDir dir_;
};

} // namespace

// Every run queued is run, whatever befalls the others, and each tells for
// itself how it ended: WaitAll fails when any one did.
TEST_F(DecoderBatchTest, EveryRunQueuedRunsAndTellsHowItEnded)
{
    using Kind = DecoderFailure::Kind;
    struct Expected {
        Kind kind;
        DWORD code;
    };
    const struct Case {
        const char *name;
        std::vector<std::pair<const wchar_t *, unsigned>> faults;
        std::vector<StandInRun> runs;
        bool all;  // what WaitAll returns
        std::vector<Expected> ends;
    } cases[] = {
        {"every decoder succeeds", {}, {{0, 0}, {100, 0}, {0, 0}}, true,
         {{Kind::None, 0}, {Kind::None, 0}, {Kind::None, 0}}},
        {"one fails, the ones after it still run", {}, {{0, 0}, {0, 7}, {200, 0}}, false,
         {{Kind::None, 0}, {Kind::Ended, 7}, {Kind::None, 0}}},
        {"the first fails", {}, {{0, 9}, {0, 0}}, false, {{Kind::Ended, 9}, {Kind::None, 0}}},
        {"one runs out of time and is ended", {{L"SIBRU_DECODER_TIMEOUT_MS", 2000}}, {{0, 0}, {60000, 0}, {0, 0}},
         false, {{Kind::None, 0}, {Kind::TimedOut, 0}, {Kind::None, 0}}},
        {"a decoder the system ends as it starts is started again", {{L"SIBRU_START_ABORTS", 1}},
         {{0, 0}, {0, 0}}, true, {{Kind::None, 0}, {Kind::None, 0}}},
        {"a start that fails is made again", {{L"SIBRU_START_FAILS", 1}}, {{0, 0}, {0, 0}}, true,
         {{Kind::None, 0}, {Kind::None, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Fault>> faults;
        for (const auto &fault : c.faults)
            faults.push_back(std::make_unique<Fault>(fault.first, fault.second));
        DecoderBatch batch;
        for (size_t i = 0; i < c.runs.size(); i++)
            ASSERT_TRUE(Queue(batch, i, c.runs[i]));
        EXPECT_EQ(c.all, batch.WaitAll());
        for (size_t i = 0; i < c.runs.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.ends[i].kind, batch.Failure(i).kind);
            EXPECT_EQ(c.ends[i].code, batch.Failure(i).code);
            EXPECT_EQ(c.ends[i].kind == Kind::None ? kRebuilt : "", ReadBytesOrEmpty(Output(i)));
            DeleteFileW(Output(i).c_str());
        }
        EXPECT_EQ(0u, StandInsRunning());
    }
}

// StartQueued never starts more decoders than there are processors less the
// spare ones, and one at the least; the runs beyond wait for a slot.
TEST_F(DecoderBatchTest, NoMoreDecodersRunAtATimeThanThereAreSlots)
{
    const DWORD processors = Processors();
    // Two slots where the machine has two processors or more.
    const size_t two = processors < 2 ? processors : 2;
    const struct Case {
        const char *name;
        size_t spare;
        size_t running;
    } cases[] = {
        {"two processors left to the decoders", processors - two, two},
        {"every processor spared: one decoder all the same", processors, 1},
        {"more spared than there are", processors + 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecoderBatch batch;
        for (size_t i = 0; i < 3; i++)
            ASSERT_TRUE(Queue(batch, i, {1500, 0}));
        batch.StartQueued(c.spare);
        EXPECT_EQ(c.running, StandInsRunning());
        // Asked again while they run, it starts none beside them.
        batch.StartQueued(c.spare);
        EXPECT_EQ(c.running, StandInsRunning());
        EXPECT_TRUE(batch.WaitAll());
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(kRebuilt, ReadBytesOrEmpty(Output(i))) << i;
            DeleteFileW(Output(i).c_str());
        }
    }
}

// The runs start in the order they were queued, each once a slot is free and
// the batch is asked to start runs; a run that has ended frees its slot.
TEST_F(DecoderBatchTest, RunsStartInTheOrderQueued)
{
    const size_t oneSlot = Processors();
    DecoderBatch batch;
    ASSERT_TRUE(Queue(batch, 0, {0, 0}));
    ASSERT_TRUE(Queue(batch, 1, {0, 0}));
    batch.StartQueued(oneSlot);
    EXPECT_TRUE(WaitFor(Present, Output(0), 30000));
    Sleep(500);
    EXPECT_FALSE(Present(Output(1))) << "the second run started unasked";
    batch.StartQueued(oneSlot);
    EXPECT_TRUE(WaitFor(Present, Output(1), 30000));
    EXPECT_TRUE(batch.WaitAll());
}

// A run that cannot be queued is refused at the index the next run takes,
// and the runs queued still run. The queue holds a run for each managed file.
TEST_F(DecoderBatchTest, ARunThatCannotBeQueuedIsRefused)
{
    DecoderBatch batch;
    ASSERT_TRUE(Queue(batch, 0, {0, 0}));
    const std::wstring tooLong = dir_ / std::wstring(kPathChars, L'x');
    EXPECT_FALSE(batch.Queue(StandIn().c_str(), tooLong.c_str(), tooLong.c_str(), tooLong.c_str()));
    EXPECT_EQ(DecoderFailure::Refused, batch.Failure(1).kind);
    for (size_t i = 1; i < kManagedFileCount; i++)
        ASSERT_TRUE(Queue(batch, i, {0, 0})) << i;
    EXPECT_FALSE(Queue(batch, kManagedFileCount, {0, 0}));
    EXPECT_TRUE(batch.WaitAll());
    for (size_t i = 0; i < kManagedFileCount; i++)
        EXPECT_EQ(kRebuilt, ReadBytesOrEmpty(Output(i))) << i;
}

// A decoder that cannot be started is tried again and then counts as failed
// with the system's error: Start says so for the run it queued.
TEST_F(DecoderBatchTest, ADecoderThatCannotStartFailsWithTheSystemsError)
{
    DecoderBatch batch;
    EXPECT_FALSE(batch.Start((dir_ / L"missing.exe").c_str(), (dir_ / L"source").c_str(), (dir_ / L"delta").c_str(),
                             Output(0).c_str()));
    EXPECT_EQ(DecoderFailure::StartFailed, batch.Failure(0).kind);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), batch.Failure(0).code);
    EXPECT_FALSE(batch.WaitAll());
}

// Ended, or gone out of scope, the batch leaves no decoder running, and
// starts none of the runs still waiting.
TEST_F(DecoderBatchTest, EndingTheBatchLeavesNoDecoderRunning)
{
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "EndAll");
        {
            DecoderBatch batch;
            ASSERT_TRUE(Queue(batch, 0, {60000, 0}));
            ASSERT_TRUE(Queue(batch, 1, {0, 0}));
            batch.StartQueued(Processors());
            EXPECT_EQ(1u, StandInsRunning());
            if (!destroyed) {
                batch.EndAll();
                EXPECT_EQ(0u, StandInsRunning());
                batch.StartQueued(Processors());
            }
        }
        EXPECT_EQ(0u, StandInsRunning());
        Sleep(500);
        EXPECT_FALSE(Present(Output(1)));
    }
}
