/*
 * Gives each test its own program folder and a search path that leads nowhere, and restores the
 * process-wide values afterwards. Tests then write the scripts they want to be found.
 */
#include "recovery_fixture.h"

#include "file_utils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vd::test {

void RecoveryTest::SetUp() {
    savedAppPath_ = AppPath;
    // The text is copied before setenv, which may make the pointer from getenv invalid.
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    savedPath_ = path ? path : "";
    app = dir.file("app/");
    std::filesystem::create_directories(app);
    AppPath = app;
    // This folder is not created here, so a search of PATH finds no installed program.
    setenv("PATH", dir.file("nobin").c_str(), 1);
}

void RecoveryTest::TearDown() {
    AppPath = savedAppPath_;
    // An unset PATH and an empty one are different states, so each is restored as it was.
    if (hadPath_)
        setenv("PATH", savedPath_.c_str(), 1);
    else
        unsetenv("PATH");
}

std::string RecoveryTest::writeScript(const std::string& relative, const std::string& body) const {
    std::string path = dir.write(relative, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

void RecoveryTest::writePar2j(int verifyCode, int repairCode,
                              const std::string& whileRunning) const {
    // printf repeats its format for each argument, so the arguments v and x are logged as "v|x|"
    // on one line. Runs are appended. Any command other than v or r exits with 99.
    writeScript("app/par2j", "printf '%s|' \"$@\" >> '" + dir.file("par2j.log") + "'\necho >> '" +
                                 dir.file("par2j.log") + "'\n" + whileRunning +
                                 "\ncase \"$1\" in v) exit " + std::to_string(verifyCode) +
                                 ";; r) exit " + std::to_string(repairCode) + ";; esac\nexit 99");
}

std::string RecoveryTest::log(const std::string& relative) const {
    // A missing file leaves the stream without content, and the result is an empty string.
    std::ifstream in(dir.file(relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace vd::test
