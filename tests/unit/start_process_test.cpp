#include <gtest/gtest.h>
#include "common/start_process.h"
#include "test_support.h"

namespace {

std::wstring SlowDecoderExe()
{
    return TestBinDir() + L"\\slow_decoder.exe";
}

} // namespace

// The process starts as the caller asked: suspended here, in the current
// folder given, where the stand-in decoder finds its relative "delta"; its
// handles and id are the new process's.
TEST(StartProcessTest, StartsTheProgramAsTheCallerAsked)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"delta", "0 7\n"));
    std::wstring line = L"\"" + SlowDecoderExe() + L"\" -d -s source delta output";
    StartedProcess started;
    ASSERT_TRUE(StartProcess(SlowDecoderExe().c_str(), &line[0], Inherit::Nothing, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                             nullptr, dir.Path().c_str(), nullptr, &started))
        << GetLastError();
    EXPECT_EQ(started.id, GetProcessId(started.process.Get()));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(started.process.Get(), 100));
    EXPECT_EQ(1u, ResumeThread(started.thread.Get()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started.process.Get(), 30000));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.process.Get(), &code));
    EXPECT_EQ(7u, code);
}

// A program that is not there is no passing failure: the system's error is
// what the caller reads.
TEST(StartProcessTest, AMissingProgramFailsWithTheSystemsError)
{
    TempDir dir;
    const std::wstring missing = dir / L"missing.exe";
    std::wstring line = L"\"" + missing + L"\"";
    StartedProcess started;
    EXPECT_FALSE(StartProcess(missing.c_str(), &line[0], Inherit::Nothing, 0, nullptr, nullptr, nullptr, &started));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(started.process.IsValid());
    EXPECT_FALSE(started.thread.IsValid());
}
