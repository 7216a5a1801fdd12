#pragma once

#include "fake_user_interface.h"
#include "ini_settings.h"
#include "mainform.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "window_control.h"

#include <memory>
#include <string>
#include <vector>

namespace vd::test {

// Main windows with every outside effect caught: messages and questions go to a scripted fake,
// started programs, opened folders and the end of the program are recorded, settings live in a
// configuration folder of the test's own, and the job's clock says 19 June 2024, noon.
class MainformFixture {
public:
    MainformFixture();

    // A window made as the program makes it, from these arguments (the program first).
    std::unique_ptr<Tmainform> make(std::vector<std::string> args = {"vardock"});
    // make(), then shown as the program shows it.
    std::unique_ptr<Tmainform> open(std::vector<std::string> args = {"vardock"});

    // The settings file the windows use, and a store over it for checking.
    std::string iniFile() const;
    TIniSettings& ini() { return ini_; }

    TempDir dir;
    FakeUserInterface ui;
    std::vector<std::vector<std::string>> started;
    // What each started program had added to its environment.
    std::vector<std::vector<std::string>> startedEnvironments;
    std::vector<std::string> opened;
    // Not empty: starting a program and opening with the desktop fail with this text.
    std::string systemError;
    int quitRequests = 0;

private:
    ScopedEnv config_;
    TIniSettings ini_;
};

} // namespace vd::test
