// Safety: links planted in the private temporary folder are not written through, the password
// shows up in nothing the job reports, and names and passwords full of shell characters reach
// RAR and the PAR2 tool as exactly one argument each, never as a switch.
#include "change_scan.h"
#include "child_process.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "rar_command.h"
#include "rar_lister.h"
#include "scoped_env.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The arguments of each stand-in run, from its log.
std::vector<Strings> standInRuns(const std::string& log) {
    std::vector<Strings> runs(1);
    const std::string text = ReadFileToString(log);
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.empty())
            runs.emplace_back();
        else
            runs.back().push_back(line);
        start = end + 1;
    }
    runs.pop_back();
    return runs;
}

class Safety : public testing::Test, public test::JobFixture {
protected:
    std::string standInLog = dir.file("rar.log");
    test::ScopedEnv logEnv{"RAR_STANDIN_LOG", standInLog.c_str()};

    // RAR output through the stand-in, run with the job's argument vector.
    void useStandInRar() {
        settings.rarexe = RAR_STANDIN;
        services.rarBranch = [](UserInterface& ui, const RarBranchRequest& request) {
            Strings argv{request.rarProgram};
            argv.insert(argv.end(), request.command.arguments.begin(),
                        request.command.arguments.end());
            const int code = RunProgram(argv, {.ui = &ui}).code();
            return RarBranchOutcome{true, code == 0 && fs::exists(request.outputName)};
        };
        job.reset();
    }
};

// Somebody who can write into our private folder (another process of ours, or root) planted
// links where the list file and the exclude list go. The job writes neither through them.
TEST_F(Safety, LinksPlantedForTheListFilesAreNotWrittenThrough) {
    test::TempDir tmp;
    services.tempFolder = tmp.path() + "/";
    const std::string listVictim = dir.write("victim/list", "precious list");
    const std::string excludeVictim = dir.write("victim/exclude", "precious exclude");
    const std::string listFile = services.tempFolder + "vardockfilelist.txt";
    const std::string excludeFile = services.tempFolder + "vardockexcludelist.txt";
    ASSERT_EQ(symlink(listVictim.c_str(), listFile.c_str()), 0);
    ASSERT_EQ(symlink(excludeVictim.c_str(), excludeFile.c_str()), 0);

    dir.write("data/old.txt", "old");
    ASSERT_TRUE(run(JobMode::Base).archiveStepRun);
    nextJob();
    dir.write("data/new.txt", "new");
    dir.write("data/skip/s.txt", "skipped");
    settings.excludedirs = dir.file("data/skip");
    settings.incremarchivename = dir.file("backup/out.rar");
    useStandInRar();
    services.rarBranch = [&, run = services.rarBranch](UserInterface& ui,
                                                       const RarBranchRequest& request) {
        EXPECT_TRUE(isRegularFile(listFile));
        EXPECT_TRUE(isRegularFile(excludeFile));
        EXPECT_EQ(ReadFileToString(listFile), dir.file("data/new.txt") + "\n");
        EXPECT_EQ(ReadFileToString(excludeFile), dir.file("data/skip") + "/\n");
        return run(ui, request);
    };
    job.reset();
    const JobResult result = run(JobMode::Incremental);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(result.filesAdded, 1u);
    EXPECT_EQ(ReadFileToString(listVictim), "precious list");
    EXPECT_EQ(ReadFileToString(excludeVictim), "precious exclude");
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(ListRarArchive(settings.incremarchivename, entries));
    EXPECT_EQ(entries.size(), 1u);
}

const std::string hostile = "-x \"q\" 'a' $(touch pwned); `id` | & >";

// A password and file names full of shell characters: RAR gets each as one argument, the
// archive is written under its name and holds the files under theirs.
TEST_F(Safety, HostileNamesAndPasswordsReachRarAsOneArgumentEach) {
    dir.write("data/old.txt", "old");
    ASSERT_TRUE(run(JobMode::Base).archiveStepRun);
    nextJob();
    const std::string file = dir.write("data/" + hostile + ".txt", "new");
    settings.incremarchivename = dir.file("backup/" + hostile + ".rar");
    settings.pw = hostile;
    useStandInRar();
    const JobResult result = run(JobMode::Incremental);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(result.filesAdded, 1u);
    const auto runs = standInRuns(standInLog);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (Strings{"a", "-u", "-m3", "-ol", "-p" + hostile, settings.incremarchivename,
                                "@" + job->ListFilePath()}));
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(ListRarArchive(settings.incremarchivename, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, RelativeName(file));
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
    EXPECT_FALSE(fs::exists("pwned"));
}

// Relative names that begin with '-' stay names: RAR writes the archive under that name.
TEST_F(Safety, NamesThatLookLikeSwitchesStayNamesForRar) {
    dir.write("-data/a.txt", "a");
    RarCommandInput in;
    in.baseMode = true;
    in.recursive = true;
    in.outputName = "-x.rar";
    in.searchPath = "-data";
    const RarCommand command = BuildRarCommand(in);
    EXPECT_EQ(command.arguments,
              (Strings{"a", "-r", "-m3", "-ol", "-p-", "./-x.rar", "./-data/*.*"}));
    Strings argv{RAR_STANDIN};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    const ProgramRun run = RunProgram(argv, {.ui = &ui, .directory = dir.path()});
    EXPECT_EQ(run.code(), 0) << run.startError;
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(ListRarArchive(dir.file("-x.rar"), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "-data/a.txt");
}

// par2cmdline makes and checks the recovery files of archives with such names, given relative
// to the folder it runs in, so that a leading '-' is not hidden by a leading '/'.
TEST(Par2Safety, ArchiveNamesFullOfShellCharactersAreOneArgument) {
    const auto tool = FindPar2Tool("", std::getenv("PATH") ? std::getenv("PATH") : "");
    ASSERT_TRUE(tool) << "par2 is not installed";
    for (const std::string& name : {std::string("-r50.zip"), hostile + ".zip"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        ASSERT_EQ(
            AddFilesToZip(dir.file(name), {{dir.write("src/a", test::Noise(20000, 1)), "a"}}, {})
                .added,
            1u);
        fs::remove_all(dir.file("src"));
        test::FakeUserInterface ui;
        const ProgramRun create =
            RunProgram(Par2CreateArgs(*tool, name), {.ui = &ui, .directory = dir.path()});
        EXPECT_EQ(create.code(), 0) << create.startError;
        EXPECT_EQ(Par2FileName(dir.file(name)), dir.file(name + ".par2"));
        const std::string par2File = name + ".par2";
        EXPECT_EQ(RunProgram(Par2VerifyArgs(*tool, par2File), {.ui = &ui, .directory = dir.path()})
                      .code(),
                  0);
        for (const std::string& made : test::FolderNames(dir.path()))
            EXPECT_EQ(made.rfind(name, 0), 0u) << "stray file " << made;
    }
}

// Whatever happens in a ZIP job, no message or status text shows the password.
TEST_F(Safety, ThePasswordAppearsInNoMessageOrStatus) {
    const std::string password = "Pa55-w0rd secret";
    settings.pw = password;
    dir.write("data/a.txt", "a");
    auto expectNoPassword = [&] {
        for (const auto& e : ui.entries)
            EXPECT_EQ((e.title + e.text + e.caption).find("secret"), std::string::npos)
                << e.title << " " << e.text;
        for (const std::string& s : ui.statuses)
            EXPECT_EQ(s.find("secret"), std::string::npos) << s;
    };
    ASSERT_TRUE(run(JobMode::Base).archiveStepRun);
    expectNoPassword();

    // A file that vanished, then an output that is no ZIP archive.
    nextJob();
    dir.write("data/b.txt", "b");
    ui.onProcessEvents = [&] { fs::remove(dir.file("data/b.txt")); };
    run(JobMode::Incremental);
    EXPECT_EQ(ui.messageTitles().size(), 2u);
    expectNoPassword();
    nextJob();
    dir.write("data/c.txt", "c");
    dir.write("backup/out.zip", "not a zip archive");
    run(JobMode::Incremental);
    EXPECT_EQ(ui.messageTitles().size(), 2u);
    expectNoPassword();
}

} // namespace
} // namespace vd
