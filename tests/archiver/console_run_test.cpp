/*
 * Runs whole backup jobs without a window and checks their exit codes, messages and files.
 * ConsoleUserInterface stands in for the window: it writes messages to a stream and answers
 * questions itself, so that nothing waits for a user. The ConsoleRun fixture keeps archives, data
 * and settings below one temporary folder, and runs within a test build on what earlier ones left
 * there. The last test covers when console mode is chosen at all.
 */
#include "change_scan.h"
#include "command_options.h"
#include "console_run.h"
#include "console_user_interface.h"
#include "crypt_password.h"
#include "file_utils.h"
#include "ini_settings.h"
#include "job_test_support.h"
#include "profiles.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

TEST(ConsoleUserInterface, WritesTitlesTextsAndTheAnswersItGives) {
    std::ostringstream out;
    ConsoleUserInterface ui(out);
    ui.MessageOK("Path not found", "/nowhere");
    // With an empty text only the title is written, without a blank line after it.
    ui.MessageOK("No new or changed files to add.", "");
    EXPECT_TRUE(ui.Ask(Question::CreateOutputFolder, "Output folder does not exist.",
                       "Do you want to create it?\n\n/b"));
    // Answered by what is asked, not by the wording.
    EXPECT_FALSE(ui.QueryYesNo("Output folder does not exist.", "Any other question"));
    // Has the same title as the question answered with Yes, so the answer must come from the
    // Question value.
    EXPECT_FALSE(ui.Ask(Question::RecreateBase, "Output folder does not exist.", "Reworded"));
    EXPECT_FALSE(ui.QueryYesNo("Base archive already exists", "Are you sure?"));
    // The answer is No rather than Cancel, so the profile is not saved but the job is not called
    // off either.
    EXPECT_EQ(ui.QueryYesNoCancel("New profile name has been detected", "Save?"), mrNo);
    EXPECT_EQ(out.str(), "Path not found\n/nowhere\n"
                         "No new or changed files to add.\n"
                         "Output folder does not exist.\nDo you want to create it?\n\n/b\n"
                         "Answered Yes\n"
                         "Output folder does not exist.\nAny other question\nAnswered No\n"
                         "Output folder does not exist.\nReworded\nAnswered No\n"
                         "Base archive already exists\nAre you sure?\nAnswered No\n"
                         "New profile name has been detected\nSave?\nAnswered No\n");
}

TEST(ConsoleUserInterface, WritesEachNewStatusOnceTrimmed) {
    std::ostringstream out;
    ConsoleUserInterface ui(out);
    // The second text repeats the first and is not written. The empty status writes nothing
    // either, but it ends the repetition, so the same text after it appears again: three lines in
    // all.
    for (const char* s : {" Creating file list . . .", " Creating file list . . .", "",
                          " Creating file list . . .", " Successfully added 2 files"})
        ui.setStatus(s);
    // Progress leaves no trace in the output, as the expected text below shows.
    ui.setProgressVisible(true);
    ui.setProgress(50);
    EXPECT_EQ(out.str(), "Creating file list . . .\nCreating file list . . .\n"
                         "Successfully added 2 files\n");
}

// Console runs over the job fixture's folders, with the settings in a folder of their own.
class ConsoleRun : public testing::Test, public test::JobFixture {
protected:
    // The base class JobFixture is constructed before config_, so dir is ready here. The variable
    // is set before any run and keeps the settings out of the user's own folder.
    ConsoleRun() : config_("XDG_CONFIG_HOME", dir.file("config").c_str()) {
        dir.write("data/a.txt", "a");
        dir.write("data/sub/b.txt", "b");
    }

    int runConsole(const Strings& options) {
        Strings args = {"vardock", "-console"};
        args.insert(args.end(), options.begin(), options.end());
        // Both streams are emptied first, so afterwards they hold the output of the latest run
        // only.
        err.str("");
        out.str("");
        return RunConsoleJob({args, "vardock test", std::nullopt}, out, err, services);
    }
    // The messages between the log's first and last line.
    std::string messages() const {
        const std::string all = err.str();
        const size_t first = all.find('\n');
        // The last character is a newline, so the search starts just before it and finds the end
        // of the line before the last. For "start\nA\nB\nend\n" that is 9 and first is 5, which
        // leaves "A\nB\n". With an empty log, size() - 2 wraps round to a huge position, and the
        // check on first then gives an empty text.
        const size_t last = all.rfind('\n', all.size() - 2);
        return first == std::string::npos || last <= first ? std::string()
                                                           : all.substr(first + 1, last - first);
    }
    Strings baseOptions() {
        // Tests replace the archive name at index 1 and the folder at index 3, so these positions
        // must stay.
        return {"-origarchive", dir.file("backup/base.zip"),
                "-path",        dir.file("data"),
                "-recursive",   "-pw",
                "Top Secret"};
    }
    std::string iniFile() { return dir.file("config/QuenfoldSoftware/Vardock/Vardock.ini"); }

    std::ostringstream out, err;

private:
    test::ScopedEnv config_;
};

TEST_F(ConsoleRun, BaseThenIncrementalWithoutAWindow) {
    Strings base = baseOptions();
    base.push_back("-createbase");
    // No base exists yet, so -createbase makes one. The same options give an incremental job
    // further down, once it exists.
    EXPECT_EQ(runConsole(base), ConsoleExitSuccess);
    EXPECT_NE(err.str().find("Successfully added 2 files to ZIP archive"), std::string::npos)
        << err.str();
    EXPECT_EQ(test::UnzipNames(dir.file("backup/base.zip")).size(), 2u);

    // -createbase with the base present: the incremental job, named automatically.
    dir.write("data/sub/c.txt", "new");
    EXPECT_EQ(runConsole(base), ConsoleExitSuccess);
    // Folder, name and extension come from the base. The name holds on any day only because the
    // job's date is fixed.
    const std::string inc = dir.file("backup/20240619 base incremental.zip");
    // The two older files are in the base and unchanged, so only the new one is archived.
    EXPECT_EQ(test::UnzipNames(inc), Strings{RelativeName(dir.file("data/sub/c.txt"))});
    EXPECT_NE(err.str().find("Successfully added 1 file to ZIP archive"), std::string::npos);
    // The password must not show up in the log of the run.
    EXPECT_EQ(err.str().find("Top Secret"), std::string::npos);

    // Settings are saved as after a window run: the profile "Untitled", password encrypted.
    TIniSettings ini;
    ini.setProductName("Vardock");
    EXPECT_EQ(ini.GetFullIniFilename(), iniFile());
    EXPECT_EQ(ReadLastProfileName(ini), "Untitled");
    const ProfileFields saved = ReadProfile(ini, "Untitled");
    // A password given for one run is not stored.
    EXPECT_EQ(saved.pw, "");
    EXPECT_EQ(saved.incremarchivename, inc);
    EXPECT_EQ(saved.onlinedrive, "https://drive.google.com/drive/my-drive");
    // Searches the raw file too, so the password would be noticed in plain text under any key, not
    // just in the field read above.
    EXPECT_EQ(ReadFileToString(iniFile()).find("Top Secret"), std::string::npos);
}

TEST_F(ConsoleRun, NothingNewIsNoFailure) {
    Strings base = baseOptions();
    base.push_back("-createbase");
    ASSERT_EQ(runConsole(base), ConsoleExitSuccess);
    // Without -createbase the job is incremental, and nothing has changed since the base was made.
    // The run still counts as a success.
    EXPECT_EQ(runConsole(baseOptions()), ConsoleExitSuccess);
    EXPECT_EQ(messages(), "Reading base archive file info . . .\n"
                          "Searching for changed or new files . . .\n"
                          "No new or changed files to add.\n");
}

TEST_F(ConsoleRun, AFailedCheckEndsWithItsMessageAndExitCodeOne) {
    // No base and no -createbase: the incremental job stops at once, nothing waits.
    EXPECT_EQ(runConsole(baseOptions()), ConsoleExitFailure);
    EXPECT_EQ(messages(), "Base archive file not found\n\"" + dir.file("backup/base.zip") +
                              "\"\n\nHave you created the base archive?\n");

    // With no base archive given, the check of its extension fails before any file is looked for.
    EXPECT_EQ(runConsole({"-path", dir.file("data")}), ConsoleExitFailure);
    EXPECT_EQ(messages(),
              "The base archive file name must have an extension of either .RAR or .ZIP\n");

    Strings missingPath = baseOptions();
    missingPath[3] = dir.file("gone");
    missingPath.push_back("-createbase");
    EXPECT_EQ(runConsole(missingPath), ConsoleExitFailure);
    // The notice about the new base comes before the check of the search path, so the log holds
    // both.
    EXPECT_EQ(messages(), "No base archive found at \"" + dir.file("backup/base.zip") +
                              "\": creating a new base archive.\nPath not found\n" +
                              dir.file("gone") + "\n");
}

TEST_F(ConsoleRun, AMissingOutputFolderIsCreated) {
    Strings options = baseOptions();
    // Two folder levels are missing, and both have to be created before the archive can be
    // written.
    options[1] = dir.file("new/folder/base.zip");
    options.push_back("-createbase");
    EXPECT_EQ(runConsole(options), ConsoleExitSuccess);
    EXPECT_TRUE(fs::exists(dir.file("new/folder/base.zip")));
    EXPECT_NE(messages().find("Output folder does not exist.\nDo you want to create it?"),
              std::string::npos);
    EXPECT_NE(err.str().find("Answered Yes"), std::string::npos);
}

TEST_F(ConsoleRun, AnArchiveThatCannotBeWrittenIsAFailure) {
    Strings options = baseOptions();
    options.push_back("-createbase");
    // Puts a folder where the archive belongs. A folder does not count as an existing base, so the
    // job sets out to create one and fails at this name.
    fs::create_directories(dir.file("backup/base.zip/inside"));
    EXPECT_EQ(runConsole(options), ConsoleExitFailure);
    EXPECT_NE(err.str().find("backup/base.zip\" is not a regular file"), std::string::npos)
        << err.str();
}

TEST(ConsoleMode, ChosenByTheSwitchOrByRunAndQuitWithoutADisplay) {
    // -console is enough by itself. -run with -quit leads to console mode only without a display,
    // and -run alone does not, even when there is none.
    struct Case {
        Strings args;
        bool display;
        bool console;
    } cases[] = {
        {{"vardock", "-console"}, true, true},       {{"vardock", "/CONSOLE"}, false, true},
        {{"vardock", "-run", "-quit"}, false, true}, {{"vardock", "-run", "-quit"}, true, false},
        {{"vardock", "-run"}, false, false},         {{"vardock"}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsConsoleRun(ParseCommandOptions(c.args), c.display), c.console) << c.args.back();
}

} // namespace
} // namespace vd
