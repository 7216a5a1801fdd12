#include "console_recovery.h"
#include "file_utils.h"
#include "hourglass.h"
#include "recovery_fixture.h"
#include "repair.h"
#include "state_record.h"
#include "verify.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace vd {
namespace {

namespace fs = std::filesystem;

// The files of a folder tree by relative name, with their contents.
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] =
                ReadFileToString(entry.path().string());
    return files;
}

// Each tool starts its work, says so by writing "started", and would go on for half a minute;
// the window's Cancel comes as soon as it has started. The tools are scripts on a PATH without
// programs, hence the full paths.
struct Case {
    const char* what;
    const char* archive;
    bool withPar2;
    bool withRecord;
    bool repair;
    const char* rar;        // the RAR program's work, or nullptr for none
    const char* par2Repair; // par2j's work when repairing
};

const Case cases[] = {
    {"RAR test", "data.rar", false, false, false, ": > started", nullptr},
    {"PAR2 verification", "data.zip", true, false, false, nullptr, nullptr},
    {"RAR repair", "data.rar", false, false, true,
     "printf half > \"${4}fixed.data.rar\"; : > started", nullptr},
    {"PAR2 repair of the archive", "data.zip", true, false, true, nullptr,
     "/bin/mv data.zip data.zip.1; printf half > data.zip; : > started"},
    {"PAR2 repair of the archive and its state record", "data.zip", true, true, true, nullptr,
     "/bin/mv data.zip data.zip.1; printf half > data.zip; /bin/mv data.zip.vdstate "
     "data.zip.vdstate.1; printf half > data.zip.vdstate; : > started"},
    {"PAR2 repair stopped before it renamed anything", "data.zip", true, false, true, nullptr,
     ": > started"},
};

class CancelTest : public test::RecoveryTest, public testing::WithParamInterface<Case> {};

TEST_P(CancelTest, StopsTheToolLeavesEverythingAsItWasAndSaysCancelled) {
    const Case& c = GetParam();
    const std::string work = dir.file("work/");
    // Not a ZIP archive: the repair cannot tell it intact and goes ahead.
    const std::string archive = dir.write(std::string("work/") + c.archive, "damaged archive");
    if (c.withPar2)
        dir.write(std::string("work/") + c.archive + ".par2", "par2");
    if (c.withRecord)
        dir.write("work/" + fs::path(StateRecordPath(c.archive)).string(), "record");
    const std::string started = work + "started";
    std::string rar;
    if (c.rar)
        rar = writeScript("bin/rar", "cd '" + work + "'\n" + c.rar + "\nexec /bin/sleep 30");
    // A repair finds the damage at once and takes its time mending it.
    const std::string slowly = "; exec /bin/sleep 30;;";
    writePar2j(1, 0,
               "cd '" + work + "'\ncase \"$1\" in v) " +
                   (c.repair ? "exit 1;;" : ": > started" + slowly) + " r) " +
                   (c.par2Repair ? c.par2Repair : "exit 0") + slowly + " esac");
    const auto before = treeOf(work);

    StopToken stop;
    ui.onProcessEvents = [&] {
        if (fs::exists(started))
            stop.Request();
    };
    const RecoveryInputs inputs{archive, rar, ""};
    if (c.repair)
        EXPECT_THROW(Repair(ui, inputs, nullptr, &stop), Cancelled);
    else
        EXPECT_THROW(Verify(
                         ui, inputs,
                         [](UserInterface&, const std::string&, const std::string&) {
                             return Verdict::Intact;
                         },
                         {}, &stop),
                     Cancelled);
    EXPECT_TRUE(stop.Requested()) << "the tool never started its work";
    EXPECT_EQ(Hourglass.Count(), 0);
    // No verdict, no question: the command that was cancelled says so itself.
    EXPECT_TRUE(ui.entries.empty()) << ui.last().title;
    fs::remove(started);
    EXPECT_EQ(treeOf(work), before);
}

INSTANTIATE_TEST_SUITE_P(Tools, CancelTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

using ConsoleRecoveryTest = test::RecoveryTest;

// The console answers by what is asked: after RAR's test failed, Yes to the PAR2 file, whose
// verdict is then the run's.
TEST_F(ConsoleRecoveryTest, AnswersTheQuestionByWhatItAsks) {
    const std::string archive = dir.write("data.rar", "rar");
    dir.write("data.rar.par2", "par2");
    const std::string rar = writeScript("bin/rar", "exit 3");
    // The console run finds its tools beside the running program or on the PATH.
    writeScript("nobin/par2", "printf '%s|' \"$@\" > '" + dir.file("par2.log") + "'");
    std::ostringstream err;
    EXPECT_EQ(RunRecoveryConsole({"ruvelin", "-console", "-verify", archive, "-rarexe", rar}, err),
              0);
    EXPECT_NE(err.str().find("Do you want to verify the RAR file using the PAR recovery record? "
                             "Yes\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(log("par2.log"), "verify|-q|-q|--|" + archive + ".par2|");
}

// A signal to the console run stops the running tool and ends the run with 128 plus the signal.
// Each run is a process of its own, since the signal handlers and the stop are the process's.
TEST_F(ConsoleRecoveryTest, ASignalStopsTheCommandWithItsExitCode) {
    const std::string archive = dir.write("data.rar", "rar");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string rar = writeScript("bin/rar", "kill -" + std::to_string(signal) +
                                                           " $PPID\nexec /bin/sleep 30");
        EXPECT_EXIT(std::exit(RunRecoveryConsole(
                        {"ruvelin", "-console", "-verify", archive, "-rarexe", rar}, std::cerr)),
                    testing::ExitedWithCode(128 + signal), "Cancelled");
    }
}

} // namespace
} // namespace vd
