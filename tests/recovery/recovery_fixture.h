#pragma once

#include "fake_user_interface.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace vd::test {

// A program folder and a PATH of the test's own, so that every run sees exactly the outside
// programs the test wrote (as small shell scripts using only built-in commands).
class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an executable /bin/sh script with the given body and returns its path.
    std::string writeScript(const std::string& relative, const std::string& body) const;
    // A par2j next to the program that logs its arguments to par2j.log, runs the shell commands
    // whileRunning, and exits with the given code for verification ("v") and for repair ("r").
    void writePar2j(int verifyCode, int repairCode, const std::string& whileRunning = {}) const;
    // The lines of a log file written by a script, or "" when it was not written.
    std::string log(const std::string& relative) const;

    TempDir dir;
    FakeUserInterface ui;
    std::string app; // the program folder, with its trailing separator

private:
    std::string savedAppPath_;
    std::string savedPath_;
    bool hadPath_ = false;
};

} // namespace vd::test
