#include "file_utils.h"
#include "hourglass.h"
#include "recovery_fixture.h"
#include "repair.h"
#include "verify.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace vd {
namespace {

// Sends this process's standard output and error to a file for the length of a scope, to catch
// what the tools it starts print there.
class ConsoleToFile {
public:
    explicit ConsoleToFile(const std::string& file) {
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << file;
        for (int i : {0, 1}) {
            saved_[i] = dup(i + 1);
            dup2(fd, i + 1);
        }
        close(fd);
    }
    ~ConsoleToFile() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i : {0, 1}) {
            dup2(saved_[i], i + 1);
            close(saved_[i]);
        }
    }
    ConsoleToFile(const ConsoleToFile&) = delete;
    ConsoleToFile& operator=(const ConsoleToFile&) = delete;

private:
    int saved_[2] = {-1, -1};
};

// What an outside tool does while the window waits for it: chatters on both outputs the way a
// PAR2 tool reports progress, takes its time, and fails when it could wait for an answer.
const std::string busyTool = "[ /proc/$$/fd/0 -ef /dev/null ] || exit 97\n"
                             "i=0\n"
                             "while [ $i -lt 200 ]; do echo \"Verifying: $i%\"; i=$((i+1)); done\n"
                             "echo 'Loading: 50%' >&2\n"
                             "/bin/sleep 0.3";

using ToolRunTest = test::RecoveryTest;

TEST_F(ToolRunTest, WhileAToolRunsTheWindowHandlesEventsShowsItIsBusyAndTheConsoleStaysQuiet) {
    const std::string zip = dir.write("data.zip", "zip");
    dir.write("data.zip.PAR2", "p");
    const std::string rarArchive = dir.write("data.rar", "rar");
    const std::string rar = writeScript("bin/rar", busyTool + "\nexit 0");
    struct Case {
        const char* name;
        int verifyCode;
        int repairCode;
        std::function<void()> command;
        std::vector<std::string> messages;
        int toolRuns;
    };
    const Case cases[] = {
        {"PAR2 verification, intact",
         0,
         0,
         [&] {
             Verify(ui, {zip, "", ""}, nullptr);
         },
         {"Verification successful using the PAR Recovery record."},
         1},
        {"PAR2 verification, damaged",
         132,
         0,
         [&] {
             Verify(ui, {zip, "", ""}, nullptr);
         },
         {"Verification failed.\r\rRepair is possible"},
         1},
        {"PAR2 repair",
         132,
         0,
         [&] {
             Repair(ui, {zip, "", ""});
         },
         {"File was successfully repaired."},
         2},
        {"PAR2 repair, nothing to mend",
         0,
         0,
         [&] {
             Repair(ui, {zip, "", ""});
         },
         {"No need to repair.  Archive verifies OK."},
         1},
        {"RAR test",
         0,
         0,
         [&] {
             Verify(ui, {rarArchive, rar, ""}, nullptr);
         },
         {"Archive file verifies OK"},
         1},
        {"RAR repair",
         0,
         0,
         [&] {
             EXPECT_TRUE(Repair(ui, {rarArchive, rar, ""}));
         },
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePar2j(c.verifyCode, c.repairCode, busyTool);
        ui = test::FakeUserInterface();
        int leastBusy = 1;
        ui.onProcessEvents = [&] { leastBusy = std::min(leastBusy, Hourglass.Count()); };
        {
            const ConsoleToFile console(dir.file("console.txt"));
            c.command();
        }
        EXPECT_EQ(ui.messageTitles(), c.messages);
        // Each run of at least 0.3 s lets the window handle its events at least once.
        EXPECT_GE(ui.eventsProcessed, c.toolRuns);
        EXPECT_EQ(leastBusy, 1) << "the busy cursor was off while a tool ran";
        EXPECT_EQ(Hourglass.Count(), 0);
        const std::string console = ReadFileToString(dir.file("console.txt"));
        EXPECT_TRUE(console.empty()) << console.substr(0, 100);
    }
}

} // namespace
} // namespace vd
