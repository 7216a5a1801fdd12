// What a scheduled job sees of the built archiver: exit codes, the log's first and last lines,
// what is written and what is not, for each way an unattended run goes.
#include "console_fixture.h"
#include "file_utils.h"
#include "ini_settings.h"
#include "profiles.h"
#include "state_record.h"
#include "write_marker.h"
#include "zip_reader.h"
#include "zip_tester.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace vd {
namespace {

using test::Outcome;
using Strings = std::vector<std::string>;

// The names in a folder, sorted.
Strings namesIn(const std::string& folder) {
    Strings names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no guaranteed order, so the names are sorted here and can be
    // compared with a literal list. A missing folder throws, so callers expect the folder to
    // exist.
    std::sort(names.begin(), names.end());
    return names;
}

// The helpers are public because the rows' lambdas are not members and reach them through an
// UnattendedRuns reference.
class UnattendedRuns : public test::VardockConsole {
public:
    std::string base() { return dir.file("backup/base.zip"); }
    std::string settingsFile() { return dir.file("config/QuenfoldSoftware/Vardock/Vardock.ini"); }
    // The job without a password.
    Strings plainJob(Strings more) {
        // Without a password here, each caller chooses how one is supplied: by file, environment
        // or option, or not at all.
        Strings args = {"-origarchive", base(), "-path", dir.file("data"), "-recursive"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    void makeBase() {
        // ASSERT_EQ returns from this helper only. A setup that calls it goes on to its next line
        // even after a failed base job, with the failure recorded.
        const Outcome made = run(job({"-console", "-createbase"}));
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // No password is passed, so this counts the entries an archive lists and does not show that
    // their contents can be read.
    size_t members(const std::string& archive) { return ListZipArchive(archive).size(); }

    // A file of incompressible data, large enough that writing it takes a while.
    void writeNoise(const std::string& name, size_t bytes) {
        std::string noise(bytes, '\0');
        // The fixed seed gives the same bytes on each run. Unsigned arithmetic wraps at 32 bits,
        // and the top byte is taken because the low bits of such a generator repeat after short
        // periods. The first state is 3554416254, so the first byte is 211.
        uint32_t x = 12345;
        for (char& c : noise)
            c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        dir.write(name, noise);
    }

    // Starts a base job and sends it the signal as soon as it writes the archive. On a busy
    // machine the write may end before the signal lands; the run is then tried again. Returns
    // the outcome of the last try; whileWriting says whether the signal ended that one.
    Outcome signalWhileWriting(int signal, bool& whileWriting) {
        Outcome last;
        whileWriting = false;
        for (int attempt = 0; attempt < 5 && !whileWriting; ++attempt) {
            // An earlier try may have left a marker or a finished archive. A leftover marker would
            // end the wait below at once, and a leftover base would turn the job into an
            // incremental one.
            fs::remove_all(dir.file("backup"));
            const pid_t pid = start(job({"-console", "-createbase", "-maxcompress"}));
            // If the marker never appears, the wait ends after 30 seconds and the signal is sent
            // anyway, so a broken job fails the caller's check and does not hang here. The steady
            // clock is not moved by changes of the system time.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(WriteMarkerPath(base())) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kill(pid, signal);
            last = finish(pid);
            // Ended by the signal before the archive took its name.
            whileWriting = last.exitCode == 128 + signal && !fs::exists(base());
        }
        return last;
    }
};

// The empty default lets most rows give arguments only.
struct Invocation {
    Strings args;
    test::VardockConsole::Environment environment = {};
};

// The rows are built before a fixture object exists, so setup and check are functions that get the
// fixture later and can then use its temporary folder.
struct Row {
    // Also the last part of the test's name in GoogleTest, so it has to be unique and made of
    // letters, digits or underscores.
    const char* name;
    std::function<Invocation(UnattendedRuns&)> setup;
    int exitCode;
    std::string says;     // somewhere in standard error
    std::string lastLine; // what the last line of standard error ends with
    // May be null when the exit code and the log say enough.
    std::function<void(UnattendedRuns&, const Outcome&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it, a failing row would be shown as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class UnattendedRunTable : public UnattendedRuns, public testing::WithParamInterface<Row> {};

TEST_P(UnattendedRunTable, ExitCodeLogAndFiles) {
    const Row& row = GetParam();
    // The setup runs first because it writes the files, and sometimes the base archive, that the
    // call depends on.
    const Invocation call = row.setup(*this);
    const Outcome o = run(call.args, call.environment);
    EXPECT_EQ(o.exitCode, row.exitCode) << o.err;
    EXPECT_NE(o.err.find(row.says), std::string::npos) << row.says << "\n" << o.err;
    EXPECT_TRUE(o.lastLine().ends_with(row.lastLine)) << o.lastLine();
    // Every run that got as far as a job is framed by a dated first line.
    if (row.exitCode != 2) {
        // A date and time such as 2024-06-19 12:00:00 take 19 characters, so the program's name
        // has to follow directly at position 19.
        EXPECT_EQ(o.firstLine().find(" vardock v"), 19u) << o.firstLine();
        EXPECT_NE(o.firstLine().find(" job of \""), std::string::npos) << o.firstLine();
    }
    if (row.check)
        row.check(*this, o);
}

// Rows refused for their command line end with this sentence. The row about the missing display
// spells out its own ending, which has a lower-case "see".
const char* const usage = "See vardock --help.";

INSTANTIATE_TEST_SUITE_P(
    Rows, UnattendedRunTable,
    testing::Values(
        Row{"MisspelledOption",
            [](UnattendedRuns& t) {
                // One wrong option has to stop the whole run. The check makes sure that no base is
                // written from the options that were understood.
                return Invocation{t.job({"-console", "-createbase", "-recursiv"})};
            },
            2, "-recursiv: unknown option; did you mean -recursive?", usage,
            [](UnattendedRuns& t, const Outcome&) { EXPECT_FALSE(fs::exists(t.base())); }},
        Row{"StrayArgument",
            [](UnattendedRuns& t) {
                // This is an absolute path and begins with a slash, as options may too, but no
                // option precedes it that could take it as a value.
                return Invocation{t.job({"-console", "-createbase", t.dir.file("other")})};
            },
            2, "not an option", usage,
            [](UnattendedRuns& t, const Outcome&) { EXPECT_FALSE(fs::exists(t.base())); }},
        Row{"ValuesThatBeginWithASlash",
            [](UnattendedRuns& t) {
                // Options may also be written with a slash, so "/run" and "/quit" could pass for
                // -run and -quit. Placed after options that take a value, they have to be read as
                // folder and extension; both data files are then still archived.
                return Invocation{t.job(
                    {"-console", "-createbase", "-excludedir", "/run", "-excludeext", "/quit"})};
            },
            0, "creating a new base archive", "success (exit 0)",
            [](UnattendedRuns& t, const Outcome&) { EXPECT_EQ(t.members(t.base()), 2u); }},
        Row{"StoredProfileWithItsPassword",
            [](UnattendedRuns& t) {
                TIniSettings ini;
                ini.setProductName("Vardock");
                ProfileFields docs;
                docs.origarchive = t.base();
                docs.path = t.dir.file("data");
                docs.pw = "From the profile";
                docs.recovery = false;
                Strings list;
                SaveProfileAndList(ini, list, "Docs", docs);
                // Archive, folder and password all come from the profile. It was saved as "Docs"
                // and is asked for as "DOCS", so the lookup has to ignore case.
                return Invocation{{"-console", "-profile", "DOCS", "-createbase"}};
            },
            0, "creating a new base archive", "(exit 0)",
            [](UnattendedRuns& t, const Outcome&) {
                // Opening the archive with the profile's password proves that the stored one was
                // used to encrypt it.
                EXPECT_TRUE(TestZipArchive(t.base(), "From the profile").ok());
                // Running a stored profile must not add an entry called Untitled to the settings.
                EXPECT_EQ(ReadFileToString(t.settingsFile()).find("Untitled"), std::string::npos);
            }},
        Row{"UnknownProfile",
            [](UnattendedRuns&) {
                return Invocation{{"-console", "-profile", "Nope"}};
            },
            2, "-profile \"Nope\": no stored profile has that name", usage, nullptr},
        Row{"PasswordFileOthersCanRead",
            [](UnattendedRuns& t) {
                const std::string file = t.dir.write("pw", "secret\n");
                // Read permission for the group is enough to have the file refused. The mode is
                // set explicitly so that the umask of the test run has no say in it.
                chmod(file.c_str(), 0640);
                return Invocation{t.plainJob({"-console", "-createbase", "-pwfile", file})};
            },
            2, "may be read or written by other users", usage,
            [](UnattendedRuns& t, const Outcome&) { EXPECT_FALSE(fs::exists(t.base())); }},
        Row{"PrivatePasswordFile",
            [](UnattendedRuns& t) {
                // The line end is not part of the password: the check opens the archive with the
                // text before it.
                const std::string file = t.dir.write("pw", "From the file\n");
                chmod(file.c_str(), 0600);
                return Invocation{t.plainJob({"-console", "-createbase", "-pwfile", file})};
            },
            0, "Successfully added 2 files", "(exit 0)",
            [](UnattendedRuns& t, const Outcome&) {
                EXPECT_TRUE(TestZipArchive(t.base(), "From the file").ok());
            }},
        Row{"PasswordFromTheEnvironment",
            [](UnattendedRuns& t) {
                return Invocation{t.plainJob({"-console", "-createbase"}),
                                  {{"VARDOCK_PASSWORD", "From the environment"}}};
            },
            0, "Successfully added 2 files", "(exit 0)",
            [](UnattendedRuns& t, const Outcome& o) {
                EXPECT_TRUE(TestZipArchive(t.base(), "From the environment").ok());
                // The log may be kept or mailed, so the password must not appear in it.
                EXPECT_EQ(o.err.find("From the environment"), std::string::npos);
            }},
        Row{"EncryptedBaseWithoutPassword",
            [](UnattendedRuns& t) {
                t.makeBase();
                // The new file gives the incremental job something to add. With nothing changed, a
                // job can end with exit 0 and the missing password would not matter.
                t.dir.write("data/new.txt", "new");
                return Invocation{t.plainJob({"-console"})};
            },
            1, "give the password with -pwfile FILE", "failed: no archive written (exit 1)",
            [](UnattendedRuns& t, const Outcome&) {
                // Only the base and its record remain, so the failed job left neither a write
                // marker nor a temporary file.
                EXPECT_EQ(namesIn(t.dir.file("backup")), (Strings{"base.zip", "base.zip.vdstate"}));
            }},
        Row{"EncryptedBaseWithAnotherPassword",
            [](UnattendedRuns& t) {
                t.makeBase();
                t.dir.write("data/new.txt", "new");
                // A wrong password has to fail the job; otherwise the incremental archive would
                // need a different password from its base.
                return Invocation{t.plainJob({"-console", "-pw", "Other"})};
            },
            1, "The password does not open the base archive", "(exit 1)", nullptr},
        Row{"SomethingLeftOut",
            [](UnattendedRuns& t) {
                // Opening a FIFO for reading blocks until something writes to it, so an archiver
                // that treated it as a file would hang. It is left out, the two regular files are
                // archived, and exit code 3 tells that something is missing.
                mkfifo(t.dir.file("data/pipe").c_str(), 0600);
                return Invocation{t.job({"-console", "-createbase"})};
            },
            3, "a FIFO (named pipe), not a file", "(exit 3)",
            [](UnattendedRuns& t, const Outcome&) { EXPECT_EQ(t.members(t.base()), 2u); }},
        Row{"BaseWithNothingToArchive",
            [](UnattendedRuns& t) {
                // (An empty folder left by the exclusion would be archived as a folder.)
                fs::remove_all(t.dir.file("data/sub"));
                // Only a.txt is left and the exclusion drops it. A base job with nothing to store
                // fails with 1, while an incremental job with nothing to add succeeds.
                return Invocation{t.job({"-console", "-createbase", "-excludeext", ".txt"})};
            },
            1, "No new or changed files to add.", "failed: no archive written (exit 1)",
            [](UnattendedRuns& t, const Outcome&) { EXPECT_FALSE(fs::exists(t.base())); }},
        Row{"DryRun",
            [](UnattendedRuns& t) {
                t.makeBase();
                // The new text is 13 bytes long and c.txt is 1 byte, which gives the "2 items, 14
                // B" checked below. The unchanged a.txt is not counted.
                t.dir.write("data/sub/b.txt", "b, longer now");
                t.dir.write("data/c.txt", "c");
                return Invocation{t.job({"-console", "-dryrun"})};
            },
            0, "dry run of the incremental job", "(exit 0)",
            [](UnattendedRuns& t, const Outcome& o) {
                // The listing goes to standard output, apart from the log on standard error. The
                // column widths are part of what is compared.
                EXPECT_NE(
                    o.out.find("size changed              13  " + t.dir.file("data/sub/b.txt")),
                    std::string::npos)
                    << o.out;
                EXPECT_NE(o.out.find("new                        1  " + t.dir.file("data/c.txt")),
                          std::string::npos)
                    << o.out;
                EXPECT_NE(o.out.find("2 items, 14 B would be archived"), std::string::npos);
                // A dry run leaves the backup folder as the base job left it.
                EXPECT_EQ(namesIn(t.dir.file("backup")), (Strings{"base.zip", "base.zip.vdstate"}));
            }},
        Row{"StaleDisplayAndAWindowWanted",
            [](UnattendedRuns& t) {
                // Without -console or -run the program wants its window. The test relies on no
                // display server answering at :97.
                return Invocation{t.job({}), {{"DISPLAY", ":97"}}};
            },
            2, "no display to open the window on", "see vardock --help.", nullptr},
        Row{"StaleDisplayRunAndQuit",
            [](UnattendedRuns& t) {
                // The same display as in the row before, but -run with -quit needs no window, so
                // the job has to go on without one.
                return Invocation{t.job({"-createbase", "-run", "-quit"}), {{"DISPLAY", ":97"}}};
            },
            0, "creating a new base archive", "(exit 0)", nullptr},
        Row{"TempFolderSquattedByAnotherUser",
            [](UnattendedRuns& t) {
                // For user id 1000 this is tmp/vardock-1000, a name that another user could have
                // taken first.
                const std::string squatted = t.dir.file("tmp/vardock-" + std::to_string(getuid()));
                fs::create_directories(squatted);
                chmod(squatted.c_str(), 0700);
                // Only root may give a folder away, so this works in a root run; otherwise the
                // mode is lowered so that even its owner cannot write in it. Either way the job
                // has to find another place for its temporary files.
                if (chown(squatted.c_str(), 65534, 65534) != 0)
                    chmod(squatted.c_str(), 0500); // not root: at least one we cannot write in
                return Invocation{t.job({"-console", "-createbase"})};
            },
            0, "Successfully added 2 files", "(exit 0)",
            [](UnattendedRuns& t, const Outcome&) {
                // The job's own folder is gone again.
                EXPECT_EQ(namesIn(t.dir.file("tmp")),
                          Strings{"vardock-" + std::to_string(getuid())});
            }},
        Row{"RarCannotOpenAFile",
            [](UnattendedRuns& t) {
                // The script passes its arguments on unchanged, quoted so that names with spaces
                // survive, then prints two error lines and ends with 6 whatever the inner program
                // returned. The archive is therefore made although an error is reported.
                const std::string rar =
                    t.dir.write("bin/rar", std::string("#!/bin/sh\n\"") + RAR_STANDIN +
                                               "\" \"$@\"\necho 'Cannot open /gone/file.txt'\n"
                                               "echo 'No such file or directory'\nexit 6\n");
                // A file just written is not executable, and the job could not start the script
                // without this.
                chmod(rar.c_str(), 0755);
                return Invocation{{"-console", "-rarexe", rar, "-origarchive",
                                   t.dir.file("backup/base.rar"), "-path", t.dir.file("data"),
                                   "-recursive", "-createbase"}};
            },
            3, "Cannot open /gone/file.txt\nNo such file or directory", "(exit 3)",
            [](UnattendedRuns& t, const Outcome&) {
                // One unreadable file must not cost the archive of the others, hence exit code 3
                // and not 1.
                EXPECT_TRUE(fs::exists(t.dir.file("backup/base.rar")));
            }}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST_F(UnattendedRuns, TwoJobsOfOneUserAtOnceEachWriteTheirArchive) {
    // The 200 files keep the second job busy for a while, so that the two runs are likely to
    // overlap.
    for (int i = 0; i < 200; ++i)
        dir.write("other/f" + std::to_string(i) + ".txt", std::string(5000, 'x'));
    // Both jobs are started before either is waited for. Each finish call has to get the label of
    // its start call.
    const pid_t first = start(job({"-console", "-createbase"}), "first");
    const pid_t second = start({"-console", "-origarchive", dir.file("backup2/other.zip"), "-path",
                                dir.file("other"), "-createbase"},
                               "second");
    const Outcome a = finish(first, "first"), b = finish(second, "second");
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(members(base()), 2u);
    EXPECT_EQ(members(dir.file("backup2/other.zip")), 200u);
    // Each job has to remove its own temporary files without taking away those the other still
    // uses, which the two member counts would show.
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

TEST_F(UnattendedRuns, AKilledJobsUnfinishedArchiveGoesWithTheNextJob) {
    writeNoise("data/big.bin", 16 << 20);
    bool whileWriting = false;
    // SIGKILL cannot be caught, so the job has no chance to clean up and its leftovers stay for
    // the next one.
    signalWhileWriting(SIGKILL, whileWriting);
    // If every try missed the moment, there is no unfinished archive and the checks below would
    // mean nothing.
    ASSERT_TRUE(whileWriting);
    ASSERT_TRUE(fs::exists(WriteMarkerPath(base())));
    EXPECT_EQ(namesIn(dir.file("backup")).size(), 2u); // marker and temporary file

    // The folder is not emptied first: this run has to find the marker, remove what the killed job
    // left and still write its own base.
    const Outcome next = run(job({"-console", "-createbase"}));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(next.err.find("Removed an unfinished archive"), std::string::npos) << next.err;
    EXPECT_EQ(namesIn(dir.file("backup")), (Strings{"base.zip", "base.zip.vdstate"}));
}

// Ctrl+C, systemctl stop or a closed terminal while the archive is being written: the job stops,
// the new archive and its temporary file are gone, and the exit code tells the signal.
TEST_F(UnattendedRuns, ASignalStopsTheJobAndLeavesNothingBehind) {
    writeNoise("data/big.bin", 24 << 20);
    // The expected exit codes are 130, 143 and 129, in this order.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        bool whileWriting = false;
        const Outcome stopped = signalWhileWriting(signal, whileWriting);
        ASSERT_TRUE(whileWriting) << stopped.err;
        // The line breaks on both sides require "Cancelled" to be a line of its own.
        EXPECT_NE(stopped.err.find("\nCancelled\n"), std::string::npos) << stopped.err;
        EXPECT_TRUE(stopped.lastLine().ends_with("(exit " + std::to_string(128 + signal) + ")"))
            << stopped.lastLine();
        // The folder itself still has to exist, since listing a missing one throws.
        EXPECT_TRUE(namesIn(dir.file("backup")).empty());
        EXPECT_TRUE(namesIn(dir.file("tmp")).empty());
    }
}

// A signal that comes once the archive is complete, while par2 makes the recovery files, keeps
// the archive and its record and leaves no PAR2 file; the exit code still tells the signal.
TEST_F(UnattendedRuns, ASignalAfterTheArchiveIsWrittenKeepsItAndTellsTheSignal) {
    // These 48 MiB give par2 enough work for the signal to land while it runs.
    writeNoise("data/big.bin", 48 << 20);
    Outcome stopped;
    bool duringPar2 = false;
    for (int attempt = 0; attempt < 3 && !duringPar2; ++attempt) {
        // A recovery file from an earlier try would make this one look too late, and an earlier
        // state record would end the wait before the new archive exists.
        fs::remove_all(dir.file("backup"));
        const pid_t pid = start(job({"-console", "-createbase", "-recoveryrecord"}));
        // The record is written with the archive, before par2 starts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(StateRecordPath(base())) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, SIGTERM);
        stopped = finish(pid);
        // On a fast machine par2 may be done before the signal lands: then try again.
        duringPar2 = !fs::exists(base() + ".par2");
    }
    ASSERT_TRUE(duringPar2) << stopped.err;
    EXPECT_EQ(stopped.exitCode, 128 + SIGTERM) << stopped.err;
    // The whole closing sentence is compared because it tells a kept archive apart from a
    // cancelled one, which the exit code 143 does not.
    EXPECT_TRUE(stopped.lastLine().ends_with("stopped: the archive is kept, but something was "
                                             "left out or not made, see the messages above (exit " +
                                             std::to_string(128 + SIGTERM) + ")"))
        << stopped.lastLine();
    EXPECT_EQ(namesIn(dir.file("backup")), (Strings{"base.zip", "base.zip.vdstate"}));
    // The kept archive has to be complete and open with the password that the job was given.
    EXPECT_TRUE(TestZipArchive(base(), "Hush Hush").ok());
}

} // namespace
} // namespace vd
