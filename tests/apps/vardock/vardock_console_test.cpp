// The program as a scheduled job starts it: no display, options only, messages on standard error.
#include "console_fixture.h"
#include "file_utils.h"
#include "state_record.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace vd {
namespace {

using test::Outcome;
using test::VardockConsole;
using Strings = std::vector<std::string>;

// The fixture's data folder starts with two files, a.txt and sub/b.txt. The three runs share one
// folder and build on each other: the first makes the base, the second finds nothing to do, and
// the third picks up one change.
TEST_F(VardockConsole, BackupThenIncrementalWithExitCodeZero) {
    Outcome base = run(job({"-console", "-createbase"}));
    EXPECT_EQ(base.exitCode, 0) << base.err;
    EXPECT_EQ(base.out, "");
    // The backup folder is not there yet. That is reported, but the job goes on and still ends
    // with 0.
    EXPECT_NE(base.err.find("Output folder does not exist."), std::string::npos);
    EXPECT_NE(base.err.find("Successfully added 2 files to ZIP archive"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("backup/base.zip")));

    Outcome nothing = run(job({"-console"}));
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_NE(nothing.err.find("No new or changed files to add."), std::string::npos);

    // The new text is longer than the old "b", so the file's size differs even if both writes fall
    // within one clock tick.
    dir.write("data/sub/b.txt", "b, changed and longer");
    // -createbase is given again although base.zip exists. One added file instead of two shows
    // that the job then makes an incremental archive and not a second base.
    Outcome incremental = run(job({"-console", "-createbase"}));
    EXPECT_EQ(incremental.exitCode, 0) << incremental.err;
    EXPECT_NE(incremental.err.find("Successfully added 1 file to ZIP archive"), std::string::npos)
        << incremental.err;

    // "Hush" is the start of the job's password, which must not appear on either stream, whatever
    // the outcome of the run.
    for (const Outcome* o : {&base, &incremental, &nothing})
        EXPECT_EQ((o->out + o->err).find("Hush"), std::string::npos);
}

TEST_F(VardockConsole, RunQuitWithoutADisplayStopsAtAFailedCheckWithoutWaiting) {
    // With the output folder in place, the missing base archive is the check that fails, not the
    // missing folder.
    fs::create_directories(dir.file("backup"));
    Outcome o = run(job({"-run", "-quit"}));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    // The line breaks are part of the comparison, so the title, the quoted path and the question
    // must each keep their own lines.
    EXPECT_NE(o.err.find("\nBase archive file not found\n\"" + dir.file("backup/base.zip") +
                         "\"\n\nHave you created the base archive?\n"),
              std::string::npos)
        << o.err;
}

TEST_F(VardockConsole, HelpGoesToStandardOutput) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.exitCode, 0);
    // Each option must begin a line, indented by two spaces and followed by a space. A mention
    // inside running text does not count as its description.
    for (const char* option :
         {"-console", "-restore", "-to", "-at", "-only", "-list", "-overwrite"})
        EXPECT_NE(o.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    EXPECT_NE(o.out.find("Exit codes of -restore"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

// Gives the day in the local zone in the form -at takes and -list prints, so the tests can compare
// days as plain text.
std::string localDay(std::time_t t) {
    std::tm day{};
    localtime_r(&t, &day);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &day);
    return text;
}

// A backup set of two points: the base, made (as its record says) two days ago, with a.txt,
// keep.txt and sub/b.txt; then today's incremental job after a.txt was deleted, sub/b.txt changed
// and c.txt added.
class VardockRestore : public VardockConsole {
protected:
    using Tree = std::map<std::string, std::string>;

    // The order matters: the base is made first, its record is then backdated, and only after that
    // do the files change and the incremental job run. A constructor cannot use ASSERT_*, so both
    // outcomes are kept for the tests to check.
    VardockRestore() {
        dir.write("data/keep.txt", "kept");
        base = run(job({"-console", "-createbase"}));
        // The record's job time is what orders the points and what -at compares.
        StateRecord record = ReadStateRecordFile(StateRecordPath(dir.file("backup/base.zip")));
        // Two days are 172800 seconds. They leave a day without a backup between the points: with
        // a job on the 10th the base counts as made on the 8th, and the 9th has no point of its
        // own.
        record.jobTime -= 2 * 86400;
        baseDay = localDay(static_cast<std::time_t>(record.jobTime));
        WriteStringToFile(StateRecordPath(dir.file("backup/base.zip")), EncodeStateRecord(record));
        fs::remove(dir.file("data/a.txt"));
        dir.write("data/sub/b.txt", "b, changed and longer");
        dir.write("data/c.txt", "c");
        incremental = run(job({"-console"}));
    }

    // The job's password is given again: one given on a command line is never stored.
    Strings restore(const std::string& target, Strings more) {
        // The caller's options go last. An option without its value can thus end the command line,
        // and a second -pw comes after the right one, which the wrong password case relies on.
        Strings args = {"-console", "-restore",       "-origarchive", dir.file("backup/base.zip"),
                        "-to",      dir.file(target), "-pw",          "Hush Hush"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The regular files restored below a target, by their names below the backed-up folder.
    Tree restored(const std::string& target) {
        Tree tree;
        // A restore rebuilds the whole absolute path below its target, so /tmp/x/into0 holds
        // /tmp/x/into0/tmp/x/data. The strings are joined with + because the path operator / would
        // drop the left side when the right one is absolute.
        const fs::path data = dir.file(target) + dir.file("data");
        // A restore that wrote nothing gives an empty tree; the directory iterator would throw on
        // a missing folder.
        if (!fs::exists(data))
            return tree;
        for (const auto& entry : fs::recursive_directory_iterator(data))
            if (entry.is_regular_file())
                tree[fs::relative(entry.path(), data).string()] =
                    ReadFileToString(entry.path().string());
        return tree;
    }

    // The absolute path without its leading slash: /tmp/x/data/sub becomes tmp/x/data/sub.
    std::string stored(const std::string& relative) {
        return dir.file("data/" + relative).substr(1);
    }

    Outcome base, incremental;
    std::string baseDay;
};

TEST_F(VardockRestore, PointsAndSelectionsComeBackExactly) {
    ASSERT_EQ(base.exitCode, 0) << base.err;
    ASSERT_EQ(incremental.exitCode, 0) << incremental.err;
    // keep.txt did not change after the base, so the newest point has to fetch it from there.
    // a.txt is in the base too but must stay away, as it was deleted before the second job.
    const Tree newest = {
        {"c.txt", "c"}, {"keep.txt", "kept"}, {"sub/b.txt", "b, changed and longer"}};
    const Tree first = {{"a.txt", "a"}, {"keep.txt", "kept"}, {"sub/b.txt", "b"}};
    const std::string today = localDay(std::time(nullptr));
    struct Case {
        std::string name;
        Strings options;
        Tree expected;
    };
    // -at takes the newest point made on or before the day, so yesterday, which has none, gives
    // the base. The spellings -AT and /only and the slash after a file's name are deliberate
    // variations that must work as well.
    const Case cases[] = {
        {"newest", {}, newest},
        {"on the base's day", {"-at", baseDay}, first},
        {"the day after the base", {"-AT", localDay(std::time(nullptr) - 86400)}, first},
        {"today", {"-at", today}, newest},
        {"one folder, as stored",
         {"-only", stored("sub")},
         {{"sub/b.txt", "b, changed and longer"}}},
        {"repeated, absolute and stored",
         {"-only", dir.file("data/c.txt"), "/only", stored("keep.txt") + "/"},
         {{"c.txt", "c"}, {"keep.txt", "kept"}}},
        {"a file deleted since, at its day",
         {"-at", baseDay, "-only", dir.file("data/a.txt")},
         {{"a.txt", "a"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a fresh folder, because files left by an earlier one would show up in the
        // tree or be taken as already in place.
        const std::string target = "into" + std::to_string(n++);
        Outcome o = run(restore(target, c.options));
        EXPECT_EQ(o.exitCode, 0) << c.name << "\n" << o.err;
        EXPECT_EQ(o.out, "") << c.name;
        // Whole trees are compared, so a file too many fails the case just as a missing one does.
        EXPECT_EQ(restored(target), c.expected) << c.name << "\n" << o.err;
        EXPECT_EQ(o.err.find("Hush"), std::string::npos) << c.name;
    }
}

TEST_F(VardockRestore, ListPrintsEachPointOldestFirst) {
    // Neither -to nor -pw is given: listing needs no target and no password.
    Outcome o = run({"-console", "-restore", "-origarchive", dir.file("backup/base.zip"), "-list"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string today = localDay(std::time(nullptr));
    // The archive's name starts with the day without its dashes: 2024-06-19 gives "20240619 base
    // incremental.zip".
    const std::string incrementalName =
        today.substr(0, 4) + today.substr(5, 2) + today.substr(8, 2) + " base incremental.zip";
    const size_t newline = o.out.find('\n');
    ASSERT_NE(newline, std::string::npos) << o.out;
    // The second part keeps everything after the first line break, so text printed after the
    // incremental's line fails the ends_with check below.
    const std::string first = o.out.substr(0, newline), second = o.out.substr(newline + 1);
    EXPECT_TRUE(first.starts_with(baseDay + " ")) << first;
    EXPECT_NE(first.find(" 3 files "), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with(" base.zip")) << first;
    EXPECT_TRUE(second.starts_with(today + " ")) << second;
    // The count is of the files that existed at that point, c.txt, keep.txt and sub/b.txt,
    // although just two of them were new or changed.
    EXPECT_NE(second.find(" 3 files "), std::string::npos) << second;
    EXPECT_TRUE(second.ends_with(" " + incrementalName + "\n")) << second;
    EXPECT_FALSE(fs::exists(dir.file("into")));
}

TEST_F(VardockRestore, ExistingFilesThatDifferAreKeptUnlessOverwriteIsGiven) {
    ASSERT_EQ(run(restore("into", {})).exitCode, 0);
    const std::string b = dir.file("into") + dir.file("data/sub/b.txt");
    WriteStringToFile(b, "edited after the restore");

    // keep.txt and c.txt are still as restored and only sub/b.txt differs. One skipped file is
    // enough for exit code 3.
    Outcome kept = run(restore("into", {}));
    EXPECT_EQ(kept.exitCode, 3) << kept.err;
    EXPECT_NE(kept.err.find("Skipped"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find(stored("sub/b.txt")), std::string::npos) << kept.err;
    EXPECT_EQ(ReadFileToString(b), "edited after the restore");

    Outcome replaced = run(restore("into", {"-overwrite"}));
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(ReadFileToString(b), "b, changed and longer");

    // Every file kept as it was: nothing restored, yet no "nothing to restore from" either.
    for (const auto& e : fs::recursive_directory_iterator(dir.file("into")))
        if (e.is_regular_file())
            WriteStringToFile(e.path().string(), "edited after the restore");
    // Now all three files differ from the backup, so the count of files already in place is 0 too.
    Outcome allKept = run(restore("into", {}));
    EXPECT_EQ(allKept.exitCode, 3) << allKept.err;
    EXPECT_NE(allKept.err.find("Restored: 0, already in place: 0"), std::string::npos)
        << allKept.err;
}

// Code 2 stands for a command line that cannot be carried out as given, 1 for a restore that
// brought nothing back, and 3 for one that did so in part.
TEST_F(VardockRestore, UsageErrorsAndFailuresHaveTheirExitCodes) {
    const std::string baseArchive = dir.file("backup/base.zip");
    struct Case {
        Strings args;
        int exitCode;
        std::string says;
    };
    // 2024-02-30 has the right form but is no day of the calendar, so checking the pattern alone
    // would not do. A selection that matches nothing gives 1 by itself and 3 beside one that
    // matches.
    const Case cases[] = {
        {{"-console", "-restore", "-origarchive", baseArchive}, 2, "-to FOLDER"},
        {{"-console", "-restore", "-to", dir.file("into")}, 2, "-origarchive FILE"},
        {restore("into", {"-at", "2024-02-30"}), 2, "YYYY-MM-DD"},
        {restore("into", {"-at", "19.06.2024"}), 2, "YYYY-MM-DD"},
        {restore("into", {"-only"}), 2, "-only: needs a value"},
        {restore("into", {"-only", "/"}), 2, "-only needs a file or folder"},
        {{"-console", "-restore", "-origarchive", dir.file("backup/none.zip"), "-to",
          dir.file("into")},
         1,
         "none.zip"},
        {restore("into", {"-at", "2001-01-01"}), 1, "No backup was made on or before 2001-01-01."},
        {restore("into", {"-only", "not/there"}), 1, "not/there"},
        {restore("into", {"-only", "not/there", "-only", stored("c.txt")}), 3, "not/there"},
        // Every file fails: nothing is restored.
        {restore("into", {"-pw", "wrong"}), 1, "Wrong password"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.says << "\n" << o.err;
        EXPECT_EQ(o.out, "");
        // The cases share one target. The case ending with 3 leaves c.txt there, and the wrong
        // password case after it must not find that file in place.
        fs::remove_all(dir.file("into"));
    }
}

} // namespace
} // namespace vd
