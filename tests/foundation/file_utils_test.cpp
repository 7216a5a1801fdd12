/*
 * Pins down the helpers for paths, folders, whole files, number texts and waiting, mostly with
 * small tables of inputs and results. Tests that create files work inside their own TempDir, and
 * those that depend on the environment set it through ScopedEnv for the length of a scope.
 * Failures come back in three ways: whole-file reads and writes throw FileError,
 * MakePrivateTempFolder returns an empty string and fills its error argument, and
 * UntrustedFileReason returns its objection as text, empty when it has none.
 */
#include "fake_user_interface.h"
#include "file_utils.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "text_case.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {
namespace {

// An empty folder gets no slash, or joining it with a.txt would turn a relative name into one at
// the root. A leading slash in the second part is kept as it is, which gives the double slash in
// the last case.
TEST(Paths, AddBackslashAndJoinPath) {
    EXPECT_EQ(AddBackslash("/data"), "/data/");
    EXPECT_EQ(AddBackslash("/data/"), "/data/");
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(JoinPath("", "a.txt"), "a.txt");
    EXPECT_EQ(JoinPath("/home", "a.txt"), "/home/a.txt");
    EXPECT_EQ(JoinPath("/home/", "/a.txt"), "/home//a.txt");
}

TEST(UpperCaseAscii, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(UpperCaseAscii("abz.Mp3 /\xc3\xa9"), "ABZ.MP3 /\xc3\xa9");
}

// The folder keeps its final slash, so folder and name put together give the path again. A dot
// counts only within the name: /a.b/file has no extension, while .hidden is all extension.
TEST(ExtractFileParts, SplitAtTheLastSeparatorAndDot) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/backup/files.rar", "/backup/", "files.rar", ".rar"},
        {"files.tar.gz", "", "files.tar.gz", ".gz"},
        {"/a.b/file", "/a.b/", "file", ""},
        {"/a/.hidden", "/a/", ".hidden", ".hidden"},
        {"/a/", "/a/", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}

TEST(Paths, ExistingFileAndFolder) {
    test::TempDir dir;
    dir.write("f.txt", "x");
    ASSERT_EQ(symlink(dir.file("f.txt").c_str(), dir.file("link").c_str()), 0);
    // A link is judged by its target, so one that points nowhere is neither a file nor a folder.
    ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool file, folder;
    } cases[] = {
        {dir.file("f.txt"), true, false},    {dir.file("link"), true, false},
        {dir.path(), false, true},           {dir.file("dangling"), false, false},
        {dir.file("missing"), false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsExistingFile(c.path), c.file) << c.path;
        EXPECT_EQ(IsExistingFolder(c.path), c.folder) << c.path;
    }
}

TEST(Paths, AppPathIsTheFolderOfTheRunningProgram) {
    SetAppPath();
    ASSERT_FALSE(AppPath.empty());
    EXPECT_EQ(AppPath.back(), '/');
    struct stat st {};
    EXPECT_EQ(stat(AppPath.c_str(), &st), 0);
}

using test::ScopedEnv;

TEST(Folders, AppDataFollowsXdgConfigHomeElseHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(GetAppDataFolder(), "/x/config");
    }
    // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks, and the result
    // falls back to .config under HOME.
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/is/ignored");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(GetAppDataFolder(), "/home/someone/.config");
}

TEST(Folders, EachTempFolderIsNewAndPrivate) {
    test::TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    // Another user's folder under the old fixed name changes nothing.
    ASSERT_EQ(mkdir(dir.file("vardock-" + std::to_string(getuid())).c_str(), 0777), 0);
    std::string error;
    const std::string first = MakePrivateTempFolder(error);
    const std::string second = MakePrivateTempFolder(error);
    ASSERT_TRUE(first.starts_with(dir.path() + "/vardock-")) << error;
    EXPECT_TRUE(first.ends_with("/"));
    EXPECT_NE(first, second);
    struct stat st {};
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ScopedEnv gone("TMPDIR", dir.file("no/such").c_str());
    EXPECT_EQ(MakePrivateTempFolder(error), "");
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A file another user could have planted or changed is not relied on; the user's own group may
// write it, as every file made under a umask of 002 allows.
TEST(Files, OnlyTheUsersOwnFilesAreTrusted) {
    test::TempDir dir;
    const std::string file = dir.write("own", "x");
    struct Case {
        mode_t mode;
        bool trusted;
    } cases[] = {{0600, true}, {0644, true}, {0664, true}, {0646, false}, {0666, false}};
    for (const Case& c : cases) {
        chmod(file.c_str(), c.mode);
        EXPECT_EQ(UntrustedFileReason(file).empty(), c.trusted) << std::oct << c.mode;
    }
    // The table leaves the file at 0666, which is refused for its mode. With 0600 the checks below
    // can fail only for their own reasons.
    chmod(file.c_str(), 0600);
    symlink(file.c_str(), dir.file("link").c_str());
    EXPECT_EQ(UntrustedFileReason(dir.file("link")), "is a symbolic link, not the file itself");
    EXPECT_EQ(UntrustedFileReason(dir.path()), "is not a regular file");
    // Giving a file away takes root, so under an ordinary account this case is left out.
    if (geteuid() == 0 && chown(file.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(UntrustedFileReason(file), "belongs to another user");
    }
}

TEST(WholeFiles, RoundTripEmptyAndMissing) {
    test::TempDir dir;
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after the a.
    std::string bytes("a\0b\xff", 4);
    std::string f = dir.file("x.bin");
    EXPECT_TRUE(WriteStringToFile(f, bytes));
    EXPECT_EQ(ReadFileToString(f), bytes);
    EXPECT_TRUE(WriteStringToFile(f, ""));
    EXPECT_EQ(ReadFileToString(f), "");
    try {
        ReadFileToString(dir.file("missing.txt"));
        FAIL() << "no error for a missing file";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    EXPECT_THROW(WriteStringToFile(dir.file("no/such/folder/x"), "x"), FileError);
}

// A locale with English-style punctuation that needs no installed locale data.
struct EnglishPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    char do_decimal_point() const override { return '.'; }
    // Group sizes are raw byte values, not digits: a byte of 3 means groups of three, and the last
    // size given repeats.
    std::string do_grouping() const override { return "\3"; }
};
struct IndianPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // Three digits at the right, then groups of two, so 12345678 becomes 1,23,45,678.
    std::string do_grouping() const override { return "\3\2"; }
};

TEST(Formatting, FormatNumber) {
    // The locale takes ownership of the facet and deletes it with its last copy, so no delete
    // belongs here.
    std::locale en(std::locale::classic(), new EnglishPunct);
    struct Case {
        int decimals;
        double value;
        const char* expected;
    } cases[] = {
        {0, 0, "0"},
        {0, 1, "1"},
        {0, 999, "999"},
        {0, 1000, "1,000"},
        {0, 1234, "1,234"},
        {0, 1234567, "1,234,567"},
        {2, 1234.5, "1,234.50"},
        {0, -1234, "-1,234"},
        {0, 0.4, "0"},
        {0, 999999.6, "1,000,000"},
    };
    // Rounding comes before grouping: 999999.6 first becomes 1000000 and then gets its separators
    // as 1,000,000.
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.decimals, c.value, en), c.expected) << c.value;
    EXPECT_EQ(FormatNumber(0, 1234567, std::locale::classic()), "1234567");
    EXPECT_EQ(FormatNumber(0, 12345678, std::locale(std::locale::classic(), new IndianPunct)),
              "1,23,45,678");
}

// A plural of s is added to the singular, while the full word children replaces child. Zero takes
// the plural form.
TEST(Formatting, Plural) {
    struct Case {
        int64_t count;
        const char* singular;
        const char* plural;
        const char* expected;
    } cases[] = {
        {1, "", "s", ""},
        {0, "", "s", "s"},
        {2, "", "s", "s"},
        {2, "file", "s", "files"},
        {1, "file", "s", "file"},
        {2, "child", "children", "children"},
        {1, "child", "children", "child"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plural(c.count, c.singular, c.plural), c.expected)
            << c.count << " " << c.singular;
}

TEST(Delay, ProcessesEventsAtLeastOnceEvenForZero) {
    test::FakeUserInterface ui;
    Delay(ui, 0);
    EXPECT_EQ(ui.eventsProcessed, 1);
    // The count carries on from the 1 above, so this wait has to process events at least twice.
    Delay(ui, 50);
    EXPECT_GE(ui.eventsProcessed, 3);
}

// A stop asked for before or during the wait ends it: the job waiting for RAR's archive to show
// must not hold a Ctrl+C for the rest of the wait. (Were the stop ignored, this would take a day.)
TEST(Delay, AStopRequestEndsTheWait) {
    test::FakeUserInterface ui;
    StopToken stop;
    stop.Request();
    Delay(ui, 86400000, &stop);
    EXPECT_EQ(ui.eventsProcessed, 1);
    stop.Reset();
    // The stop now arrives from inside the first round of events. That round raises the count from
    // 1 to 2, and the wait must end before another one.
    ui.onProcessEvents = [&] { stop.Request(); };
    Delay(ui, 86400000, &stop);
    EXPECT_EQ(ui.eventsProcessed, 2);
}

} // namespace
} // namespace vd
