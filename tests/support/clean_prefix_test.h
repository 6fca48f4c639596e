// The fixture of end-to-end tests that change the prefix's shared state.
#pragma once

#include "e2e.h"

#include <gtest/gtest.h>

// A test that starts from a clean prefix at 96 DPI and leaves it that way,
// ending the program it started if that is still running.
class CleanPrefixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ResetInstallState(), "");
        SetPrefixDpi(96);
    }
    void TearDown() override {
        KillProgram(process);
        SetPrefixDpi(96);
        ResetInstallState();
    }

    Process process;
};
