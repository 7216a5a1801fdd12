// Faults while the job writes: the disk fills up, or the program is killed, half-way through
// the ZIP archive or the settings file. The previous archive and settings stay whole and
// readable, nothing half-written takes an archive's name, and the user is told what failed.
#include "child_process.h"
#include "file_utils.h"
#include "ini_file.h"
#include "job_test_support.h"
#include "state_record.h"
#include "zip_tester.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// Every message the job showed, one line each: "title | text" with line breaks as "\n".
void ReportMessages(const test::FakeUserInterface& ui) {
    for (const auto& e : ui.entries) {
        std::string line = e.title + " | " + e.text;
        for (size_t p; (p = line.find('\n')) != std::string::npos;)
            line.replace(p, 1, "\\n");
        test::Report(line);
    }
}

void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

class WriteFaults : public testing::Test, public test::JobFixture {
protected:
    std::string base;
    std::string baseBytes;

    // A base archive of two small files, then eight incompressible 400 KB files beside them.
    void SetUp() override {
        dir.write("data/a.txt", "a");
        dir.write("data/b.txt", "bb");
        ASSERT_TRUE(run(JobMode::Base).archiveStepRun);
        ASSERT_EQ(ui.messageTitles(), Strings{});
        base = settings.origarchive;
        baseBytes = ReadFileToString(base);
        for (int i = 0; i < 8; ++i)
            dir.write("data/big" + std::to_string(i), test::Noise(400000, 7 + i));
        nextJob();
    }

    // The job in a child process, after prepare ran there.
    test::ChildOutcome runInChild(JobMode mode, const std::function<void()>& prepare) {
        if (mode == JobMode::Base)
            ui.answerYesNo(true); // re-create the base
        return test::RunInChild([&] {
            prepare();
            run(mode);
            ReportMessages(ui);
        });
    }

    void expectBaseIntact() {
        EXPECT_EQ(ReadFileToString(base), baseBytes);
        EXPECT_TRUE(TestZipArchive(base, "").ok());
    }
};

// The disk is full after 1 MB: the new archive cannot be written.
TEST_F(WriteFaults, AFullDiskKeepsTheOldBaseAndSaysSo) {
    const auto outcome = runInChild(JobMode::Base, [] { LimitFileSize(1 << 20); });
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    ASSERT_EQ(outcome.lines.size(), 3u);
    EXPECT_EQ(outcome.lines[0].rfind("Base archive already exists | ", 0), 0u);
    EXPECT_EQ(outcome.lines[1].rfind("Error in Add; Fatal DLL Exception in mainunit | Cannot "
                                     "write the ZIP archive \"" +
                                         base + "\": ",
                                     0),
              0u)
        << outcome.lines[1];
    EXPECT_EQ(outcome.lines[2], "Failed to add any files to the ZIP archive | ");
    expectBaseIntact();
    // The old base keeps its state record.
    EXPECT_EQ(test::FolderNames(dir.file("backup")), (Strings{"base.zip", "base.zip.vdstate"}));
}

TEST_F(WriteFaults, AFullDiskLeavesNoIncrementalArchive) {
    const auto outcome = runInChild(JobMode::Incremental, [] { LimitFileSize(1 << 20); });
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    ASSERT_EQ(outcome.lines.size(), 2u);
    EXPECT_EQ(outcome.lines[0].rfind("Error in Add; Fatal DLL Exception in mainunit | ", 0), 0u);
    EXPECT_EQ(outcome.lines[1], "Failed to add any files to the ZIP archive | ");
    expectBaseIntact();
    // The old base keeps its state record.
    EXPECT_EQ(test::FolderNames(dir.file("backup")), (Strings{"base.zip", "base.zip.vdstate"}));
}

// A real full disk: a 1 MB memory file system holds the archives. Making one needs root and a
// mount namespace of the child's own; where that is not allowed the test is skipped.
TEST_F(WriteFaults, ARealFullDiskKeepsTheOldBaseAndSaysSo) {
    const std::string backup = dir.file("backup");
    ui.answerYesNo(true); // re-create the base
    // Everything is looked at in the child: its file system goes with it.
    const auto outcome = test::RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("vdtest", backup.c_str(), "tmpfs", 0, "size=1m") != 0) {
            test::Report("no tmpfs");
            return;
        }
        WriteStringToFile(base, baseBytes);
        run(JobMode::Base);
        ReportMessages(ui);
        const bool intact = ReadFileToString(base) == baseBytes && TestZipArchive(base, "").ok();
        test::Report(intact ? "base intact" : "base damaged");
        std::string names;
        for (const std::string& name : test::FolderNames(backup))
            names += " " + name;
        test::Report("files:" + names);
    });
    if (outcome.lines == Strings{"no tmpfs"})
        GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    ASSERT_EQ(outcome.lines.size(), 5u);
    EXPECT_EQ(outcome.lines[0].rfind("Base archive already exists | ", 0), 0u);
    EXPECT_EQ(outcome.lines[1].rfind("Error in Add; Fatal DLL Exception in mainunit | ", 0), 0u);
    EXPECT_NE(outcome.lines[1].find("No space left on device"), std::string::npos)
        << outcome.lines[1];
    EXPECT_EQ(outcome.lines[2], "Failed to add any files to the ZIP archive | ");
    EXPECT_EQ(outcome.lines[3], "base intact");
    EXPECT_EQ(outcome.lines[4], "files: base.zip");
}

// Killed once half of the files are in the new archive.
void KillHalfWay(test::FakeUserInterface& ui) {
    ui.onProcessEvents = [&ui] {
        if (!ui.progress.empty() && ui.progress.back() >= 50)
            kill(getpid(), SIGKILL);
    };
}

// What a killed writer may leave: its temporary file beside the archive ("<name>.XXXXXX") and
// the marker that names it, never a file under the archive's own name. State records of earlier
// jobs stay as they were.
void ExpectOnlyTemporaryFilesBeside(const std::string& folder, const Strings& archives,
                                    const std::string& tempPrefix) {
    for (const std::string& name : test::FolderNames(folder)) {
        if (std::find(archives.begin(), archives.end(), name) != archives.end() ||
            name.ends_with(StateRecordSuffix) || // an earlier job's record of its archive
            name == tempPrefix + "vdwriting")
            continue;
        EXPECT_EQ(name.rfind(tempPrefix, 0), 0u) << name;
        EXPECT_EQ(name.size(), tempPrefix.size() + 6) << name;
    }
}

TEST_F(WriteFaults, AJobKilledWhileRecreatingTheBaseLeavesTheOldBase) {
    const auto outcome = runInChild(JobMode::Base, [this] { KillHalfWay(ui); });
    ASSERT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, SIGKILL);
    expectBaseIntact();
    ExpectOnlyTemporaryFilesBeside(dir.file("backup"), {"base.zip"}, "base.zip.");

    // The next job works on the same base as if nothing had happened.
    nextJob();
    const JobResult next = run(JobMode::Incremental);
    EXPECT_EQ(next.filesAdded, 8u);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_TRUE(TestZipArchive(dir.file("backup/out.zip"), "").ok());
}

TEST_F(WriteFaults, AJobKilledWhileWritingAnIncrementalArchiveLeavesNoneUnderItsName) {
    const auto outcome = runInChild(JobMode::Incremental, [this] { KillHalfWay(ui); });
    ASSERT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_FALSE(fs::exists(dir.file("backup/out.zip")));
    expectBaseIntact();
    ExpectOnlyTemporaryFilesBeside(dir.file("backup"), {"base.zip"}, "out.zip.");
}

TEST_F(WriteFaults, AJobKilledWhileAddingToAnExistingArchiveLeavesItAsItWas) {
    const std::string out = settings.incremarchivename;
    ASSERT_EQ(AddFilesToZip(out, {{dir.write("other/c.txt", "ccc"), "c.txt"}}, {}).added, 1u);
    const std::string outBytes = ReadFileToString(out);
    const auto outcome = runInChild(JobMode::Incremental, [this] { KillHalfWay(ui); });
    ASSERT_FALSE(outcome.exited);
    EXPECT_EQ(ReadFileToString(out), outBytes);
    EXPECT_TRUE(TestZipArchive(out, "").ok());
    expectBaseIntact();
    ExpectOnlyTemporaryFilesBeside(dir.file("backup"), {"base.zip", "out.zip"}, "out.zip.");

    // The next job on the archive removes the unfinished one, and only that.
    nextJob();
    const JobResult next = run(JobMode::Incremental);
    EXPECT_TRUE(next.archiveWritten);
    EXPECT_EQ(ui.messageTitles(), Strings{"Removed an unfinished archive"});
    for (const std::string& name : test::FolderNames(dir.file("backup")))
        EXPECT_TRUE(name == "base.zip" || name == "out.zip" || name.ends_with(StateRecordSuffix))
            << name;
}

// RAR's console program dies half-way: it has written part of the archive under its name and is
// killed. The job says the archive was not made, and leaves no part of one under its name: an
// old base comes back whole, a new incremental archive is gone.
class RarDying : public WriteFaults {
protected:
    void SetUp() override {
        WriteFaults::SetUp();
        settings.rarexe = dir.write("bin/rar", "#!/bin/sh\n"
                                               "out=\n"
                                               "for a in \"$@\"; do\n"
                                               "  case \"$a\" in a|-*) ;; *) [ -n \"$out\" ] || "
                                               "out=\"$a\" ;; esac\n"
                                               "done\n"
                                               "printf 'Rar!\\032\\007\\001\\000half' > \"$out\"\n"
                                               "kill -9 $$\n");
        fs::permissions(settings.rarexe, fs::perms::owner_all);
        services.rarBranch = test::QuickRarBranch();
        job.reset();
    }
};

TEST_F(RarDying, WhileWritingANewIncrementalArchive) {
    settings.incremarchivename = dir.file("backup/out.rar");
    const JobResult result = run(JobMode::Incremental);
    EXPECT_TRUE(result.archiveStepRun);
    EXPECT_FALSE(result.archiveWritten);
    EXPECT_EQ(ui.statuses.back(), " Problem encountered.  Output file not created.");
    EXPECT_FALSE(fs::exists(settings.incremarchivename));
    expectBaseIntact();
}

TEST_F(RarDying, WhileRecreatingARarBase) {
    const std::string rarBase = dir.file("backup/base.rar");
    const std::string rarBytes =
        ReadFileToString(std::string(VD_FIXTURES_DIR) + "/archives/rar5_stored.rar");
    WriteStringToFile(rarBase, rarBytes);
    settings.origarchive = rarBase;
    ui.answerYesNo(true);
    const JobResult result = run(JobMode::Base);
    EXPECT_TRUE(result.archiveStepRun);
    EXPECT_FALSE(result.archiveWritten);
    EXPECT_EQ(ui.statuses.back(), " Problem encountered.  Base archive not created.");
    EXPECT_EQ(ReadFileToString(rarBase), rarBytes);
    EXPECT_EQ(test::FolderNames(dir.file("backup")),
              (Strings{"base.rar", "base.zip", "base.zip.vdstate"}));
}

// The settings file of a program killed while writing it: a large file rewritten over and over
// by a child, killed as soon as a temporary file shows that a write is under way.
TEST(SettingsFileFaults, AKillWhileTheFileIsWrittenLeavesTheOldOrTheNewFileWhole) {
    test::TempDir dir;
    const std::string path = dir.file("Vardock.ini");
    std::string filler;
    for (int i = 0; i < 2000; ++i)
        filler += "Key" + std::to_string(i) + "=" + std::string(1000, 'v') + "\n";
    WriteStringToFile(path, "[Filler]\n" + filler + "[S]\ncounter=0\n");

    for (int round = 0; round < 3; ++round) {
        // Temporary files of earlier rounds' killed writes are still there.
        const Strings before = test::FolderNames(dir.path());
        const pid_t pid = fork();
        if (pid == 0) {
            IniFile ini(path);
            for (int i = 1;; ++i)
                ini.WriteString("S", "counter", std::to_string(i));
        }
        // Kill it half-way through a write (its temporary file is there, the rename not done),
        // the first write in the first round and later ones after.
        Strings seen;
        for (int polls = 0; seen.size() <= static_cast<size_t>(round) * 3 && polls < 600000;
             ++polls) {
            for (const std::string& name : test::FolderNames(dir.path()))
                if (name.rfind(".Vardock.ini.", 0) == 0 &&
                    std::find(before.begin(), before.end(), name) == before.end() &&
                    std::find(seen.begin(), seen.end(), name) == seen.end())
                    seen.push_back(name);
            std::this_thread::yield();
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_FALSE(seen.empty()) << "the writer never started a write";

        IniFile ini(path);
        const std::string counter = ini.ReadString("S", "counter", "");
        ASSERT_FALSE(counter.empty());
        const std::string whole = "[Filler]\n" + filler + "[S]\ncounter=" + counter + "\n";
        EXPECT_EQ(ReadFileToString(path), whole + (round == 0 ? "" : "after=kill\n"));
        // A write after the kill works as usual.
        ini.WriteString("S", "after", "kill");
        EXPECT_EQ(ini.ReadString("S", "after", ""), "kill");
    }
}

} // namespace
} // namespace vd
