// A fresh, empty target folder that the program points at, for the tests
// of the journal and of what reads it: the journal checks its names against
// the target folder, and the backup lies in it.
#pragma once
#include <gtest/gtest.h>
#include "common/state.h"
#include "temp_dir.h"
#include "test_support.h"

class TargetFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ASSERT_TRUE(target_.IsValid());
        ASSERT_TRUE(SetTargetDir(target_.Path().c_str()));
    }
    void TearDown() override { ResetProgramState(); }

    TempDir target_;
};
