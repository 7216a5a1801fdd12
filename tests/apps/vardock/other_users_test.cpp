// Another user of the computer who can write into a shared backup folder plants a trap; the
// victim's runs of the built programs must neither write outside their place nor adopt what was
// planted. The planting runs as an unprivileged user (setpriv) when the tests run as root; rows
// that need one are skipped otherwise.
#include "console_fixture.h"
#include "file_utils.h"
#include "process_runner.h"
#include "zip_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace vd {
namespace {

using test::Outcome;
using Strings = std::vector<std::string>;

// asOtherUser spells out the same number in its setpriv arguments, so a change here has to be made
// there too.
constexpr uid_t nobody = 65534;

// All members are public because the lambdas of the trap table and the free functions below reach
// the fixture through a reference. The victim file lies beside the shared folder, not in it, so
// its content changes only when a run writes through a planted link.
class OtherUsers : public test::VardockConsole {
public:
    OtherUsers() {
        // A backup folder every user may write into, as on a shared disk.
        fs::create_directories(dir.file("backup"));
        // The mode of a newly made folder is cut down by the umask; chmod sets it exactly.
        chmod(dir.file("backup").c_str(), 0777);
        // The other user needs search permission here to reach the backup folder by its path, but
        // gets no right to create files at this level.
        chmod(dir.path().c_str(), 0755);
        WriteStringToFile(victim(), "precious");
        chmod(victim().c_str(), 0600);
    }

    std::string base() { return dir.file("backup/base.zip"); }
    std::string victim() { return dir.file("victim.txt"); }
    // The digits of year, month and day come from local time, and the rest of the format is copied
    // as it stands. The result has to match the name the program picks for an incremental archive
    // made today.
    std::string todaysIncremental() {
        const std::time_t now = std::time(nullptr);
        std::tm day{};
        localtime_r(&now, &day);
        char name[64];
        std::strftime(name, sizeof name, "backup/%Y%m%d base incremental.zip", &day);
        return dir.file(name);
    }
    std::string settings() { return dir.file("config/QuenfoldSoftware/Vardock/Vardock.ini"); }

    // Runs a shell command as the other user; false when this process cannot become one.
    static bool asOtherUser(const std::string& command) {
        if (geteuid() != 0)
            return false;
        // Clearing the supplementary groups matters: otherwise the shell would keep those of root.
        // The command is one argument that the shell splits itself, so callers put paths in single
        // quotes.
        EXPECT_EQ(RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              "/bin/sh", "-c", command})
                      .code(),
                  0)
            << command;
        // True only says that the switch of user was possible. A command that failed has already
        // been recorded as a test failure by the expectation above.
        return true;
    }
    // ASSERT_EQ needs a function returning void and leaves only this one, so a caller goes on
    // after a failure.
    void makeBase() {
        const Outcome made = run(job({"-console", "-createbase"}));
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    void expectVictimUntouched() { EXPECT_EQ(ReadFileToString(victim()), "precious"); }
};

// One row of the table: plant prepares the folder, victimRuns starts the program, and the exit
// code and a part of its error output are compared. An empty check means that the general checks
// are enough.
struct Trap {
    const char* name;
    bool needsOtherUser;
    std::function<void(OtherUsers&)> plant;
    std::function<Outcome(OtherUsers&)> victimRuns;
    int exitCode;
    std::string says;
    std::function<void(OtherUsers&)> check;
};

// googletest finds this by the namespace of Trap and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const Trap& trap, std::ostream* os) {
    *os << trap.name;
}

class TrapTable : public OtherUsers, public testing::WithParamInterface<Trap> {};

TEST_P(TrapTable, TheVictimsRunNeitherWritesElsewhereNorAdoptsIt) {
    const Trap& trap = GetParam();
    // This comes before planting, because without root asOtherUser plants nothing and the chown of
    // one row fails.
    if (trap.needsOtherUser && geteuid() != 0)
        GTEST_SKIP() << "needs root to plant as another user";
    trap.plant(*this);
    const Outcome o = trap.victimRuns(*this);
    EXPECT_EQ(o.exitCode, trap.exitCode) << o.err;
    EXPECT_NE(o.err.find(trap.says), std::string::npos) << trap.says << "\n" << o.err;
    expectVictimUntouched();
    // Rows pass nullptr here, which makes an empty std::function; calling that would throw.
    if (trap.check)
        trap.check(*this);
}

// The recovery record makes the run write a .par2 file beside the base, which is the name the
// first two rows occupy beforehand.
Outcome baseWithRecovery(OtherUsers& t) {
    return t.run(t.job({"-console", "-createbase", "-recoveryrecord"}));
}

// The new file gives the run something to store, so an archive left unchanged cannot be explained
// by a lack of changes.
Outcome incremental(OtherUsers& t) {
    t.dir.write("data/new.txt", "new");
    return t.run(t.job({"-console"}));
}

INSTANTIATE_TEST_SUITE_P(
    Traps, TrapTable,
    testing::Values(
        Trap{"DanglingLinkAtThePar2Name", true,
             [](OtherUsers& t) {
                 // The target does not exist, so a write that followed the link would create it,
                 // and that is what the check looks for.
                 OtherUsers::asOtherUser("ln -s '" + t.dir.file("made-by-par2") + "' '" + t.base() +
                                         ".par2'");
             },
             baseWithRecovery, 0, "Successfully added",
             [](OtherUsers& t) {
                 EXPECT_FALSE(IsAnythingAt(t.dir.file("made-by-par2")));
                 // is_regular_file follows links and is_symlink does not, so it takes both to show
                 // that a real file has replaced the link.
                 EXPECT_FALSE(fs::is_symlink(t.base() + ".par2"));
                 EXPECT_TRUE(fs::is_regular_file(t.base() + ".par2"));
             }},
        Trap{"LiveLinkAtThePar2Name", true,
             [](OtherUsers& t) {
                 OtherUsers::asOtherUser("ln -s '" + t.victim() + "' '" + t.base() + ".par2'");
             },
             baseWithRecovery, 0, "Successfully added", nullptr},
        Trap{"PlantedSameDayIncrementalArchive", true,
             [](OtherUsers& t) {
                 t.makeBase();
                 // Mode 666 lets everybody write the archive, so the refusal has to come from its
                 // owner and not from missing permission.
                 OtherUsers::asOtherUser(
                     "cd '" + t.dir.file("backup") +
                     "' && echo 'ATTACKER CONTENT' > a.txt && zip -q '" + t.todaysIncremental() +
                     "' a.txt && rm a.txt && chmod 666 '" + t.todaysIncremental() + "'");
             },
             incremental, 1, "belongs to another user",
             [](OtherUsers& t) {
                 // A run that had adopted the archive would have added data/new.txt to it, giving
                 // a second member.
                 const auto members = ListZipArchive(t.todaysIncremental());
                 ASSERT_EQ(members.size(), 1u);
                 EXPECT_EQ(members[0].name, "a.txt");
             }},
        Trap{"LinkAtTheIncrementalName", true,
             [](OtherUsers& t) {
                 t.makeBase();
                 OtherUsers::asOtherUser("ln -s '" + t.victim() + "' '" + t.todaysIncremental() +
                                         "'");
             },
             incremental, 1, "is a symbolic link", nullptr},
        Trap{"LinkAtTheStateRecordName", true,
             [](OtherUsers& t) {
                 OtherUsers::asOtherUser("ln -s '" + t.victim() + "' '" + t.base() + ".vdstate'");
             },
             [](OtherUsers& t) {
                 return t.run(t.job({"-console", "-createbase"}));
             },
             0, "Successfully added",
             [](OtherUsers& t) { EXPECT_TRUE(fs::is_regular_file(t.base() + ".vdstate")); }},
        Trap{"LinkAtTheSettingsName", false,
             [](OtherUsers& t) {
                 fs::create_directories(fs::path(t.settings()).parent_path());
                 fs::create_symlink(t.victim(), t.settings());
             },
             [](OtherUsers& t) {
                 return t.run(t.job({"-console", "-createbase"}));
             },
             0, "Successfully added",
             [](OtherUsers& t) {
                 EXPECT_FALSE(fs::is_symlink(t.settings()));
                 EXPECT_NE(ReadFileToString(t.settings()).find("[Settings]"), std::string::npos);
             }},
        Trap{"SettingsFolderOfAnotherUser", true,
             [](OtherUsers& t) {
                 // The folder is given away after it is made, which needs root. The run still
                 // succeeds and only reports that it leaves the settings unwritten.
                 const fs::path folder = fs::path(t.settings()).parent_path();
                 fs::create_directories(folder);
                 ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
             },
             [](OtherUsers& t) {
                 return t.run(t.job({"-console", "-createbase"}));
             },
             0, "belongs to another user; the settings are not written there",
             [](OtherUsers& t) { EXPECT_FALSE(IsAnythingAt(t.settings())); }},
        Trap{"PlantedPar2SetBesideAnIntactArchive", true,
             [](OtherUsers& t) {
                 t.makeBase();
                 // The extension is in capitals here, unlike in the next row, so the set must be
                 // noticed whatever its case. The result is 3 although the archive itself is
                 // intact.
                 OtherUsers::asOtherUser("echo set of another archive > '" + t.base() + ".PAR2'");
             },
             [](OtherUsers& t) {
                 return t.runRuvelin({"-console", "-repair", t.base()});
             },
             3, "belongs to another user",
             [](OtherUsers& t) { EXPECT_FALSE(IsAnythingAt(t.base() + ".1")); }},
        Trap{"PlantedPar2SetBesideADamagedArchive", true,
             [](OtherUsers& t) {
                 t.makeBase();
                 std::string bytes = ReadFileToString(t.base());
                 // XOR with a value other than zero changes the byte whatever it was, and the
                 // length stays the same. In an archive of 900 bytes this hits the byte at index
                 // 300.
                 bytes[bytes.size() / 3] ^= 0x55;
                 WriteStringToFile(t.base(), bytes);
                 OtherUsers::asOtherUser("echo set of another archive > '" + t.base() + ".par2'");
             },
             [](OtherUsers& t) {
                 return t.runRuvelin({"-console", "-repair", t.base()});
             },
             3, "are not used", [](OtherUsers& t) { EXPECT_FALSE(IsAnythingAt(t.base() + ".1")); }},
        Trap{"EmptyPathEntryAndAPar2InTheCurrentFolder", false,
             [](OtherUsers& t) {
                 // The script leaves a mark when it is run and reports success, so the exit code
                 // alone would not give it away.
                 const std::string planted = t.dir.write(
                     "shared/par2", "#!/bin/sh\ntouch '" + t.dir.file("pwned") + "'\nexit 0\n");
                 chmod(planted.c_str(), 0755);
             },
             [](OtherUsers& t) {
                 const fs::path before = fs::current_path();
                 // The child process inherits the current folder. An empty PATH entry and a dot
                 // both mean that folder, and both stand before /usr/bin, so an ordinary search
                 // would find the planted script first. The old folder is put back once the run
                 // has finished, because it belongs to the whole test process.
                 fs::current_path(t.dir.file("shared"));
                 const Outcome o =
                     t.finish(t.start(t.job({"-console", "-createbase", "-recoveryrecord"}), "run",
                                      {{"PATH", ":.:/usr/bin:/bin"}}));
                 fs::current_path(before);
                 return o;
             },
             0, "Successfully added",
             [](OtherUsers& t) {
                 EXPECT_FALSE(IsAnythingAt(t.dir.file("pwned")));
                 // The planted script writes no recovery file, so this one shows that another par2
                 // did the work.
                 EXPECT_TRUE(fs::is_regular_file(t.base() + ".par2"));
             }},
        Trap{"HugeProfileCount", false,
             [](OtherUsers& t) {
                 fs::create_directories(fs::path(t.settings()).parent_path());
                 // This is the largest signed 32-bit number. A run that looped or reserved memory
                 // by it would hardly finish, and adding one to it would overflow.
                 WriteStringToFile(t.settings(), "[Settings]\nNumProfiles=2147483647\n");
             },
             [](OtherUsers& t) {
                 return t.run(t.job({"-console", "-createbase"}));
             },
             0, "Successfully added", nullptr}),
    [](const testing::TestParamInfo<Trap>& info) { return std::string(info.param.name); });

TEST_F(OtherUsers, NewArchivesRecoveryFilesAndRecordsAreTheOwnersOnly) {
    const Outcome o = run(job({"-console", "-createbase", "-recoveryrecord"}));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    for (const auto& entry : fs::directory_iterator(dir.file("backup"))) {
        struct stat st {};
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        // The mask drops the file type bits: 0100600 becomes 0600. The folder is open to
        // everybody, so the mode of the files alone keeps other users out.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
    }
}

} // namespace
} // namespace vd
