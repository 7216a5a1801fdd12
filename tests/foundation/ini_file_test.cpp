/*
 * Checks the settings store at the level of its file: how sections and keys are found, which text
 * a value reads back as, and what is on disk after each kind of change. Most tests write through
 * IniFile and then compare the whole file, so spelling, order and blank lines are part of what is
 * fixed here. Changes replace the file instead of editing it in place, which is why inode,
 * permissions, links and leftover files are checked too. Failed writes are expected as
 * SettingsError with one fixed message.
 */
#include "file_utils.h"
#include "ini_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {
namespace {

namespace fs = std::filesystem;

// Sorted, because directory_iterator gives the entries in no particular order and the callers
// compare whole lists.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask keeps the set-user, set-group and sticky bits besides the permissions, so a stray one
// would show up in a comparison.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Case is ignored beyond ASCII too: MÜLLER finds Müller. Accents still count, so Muller is another
// section.
TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase) {
    test::TempDir dir;
    IniFile ini(dir.file("a.ini"));
    ini.WriteString("Settings", "NumProfiles", "2");
    ini.WriteString("Profile: Müller", "Path", "/data");
    EXPECT_EQ(ini.ReadString("SETTINGS", "numprofiles", "x"), "2");
    EXPECT_EQ(ini.ReadString("profile: MÜLLER", "PATH", "x"), "/data");
    // Writing with another spelling updates the same key and keeps the file's spelling.
    ini.WriteString("settings", "NUMPROFILES", "3");
    ini.WriteString("PROFILE: müller", "path", "/other");
    // The first spelling written stays in the file, and a new section is set off from the one
    // before it by a blank line.
    EXPECT_EQ(ReadFileToString(ini.FileName()),
              "[Settings]\nNumProfiles=3\n\n[Profile: Müller]\nPath=/other\n");
    EXPECT_EQ(ini.ReadString("Profile: Muller", "Path", "none"), "none");
}

TEST(IniFile, MissingFileSectionOrKeyGivesTheDefault) {
    test::TempDir dir;
    IniFile ini(dir.file("missing/a.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    test::TempDir other;
    IniFile present(other.write("a.ini", "[S]\nk=1\n"));
    EXPECT_EQ(present.ReadString("T", "k", "def"), "def");
    EXPECT_EQ(present.ReadString("S", "j", "def"), "def");
    EXPECT_EQ(present.ReadString("S", "k", "def"), "1");
}

TEST(IniFile, ValuesReadBackExactly) {
    test::TempDir dir;
    IniFile ini(dir.file("a.ini"));
    // Blanks at the ends, further equals signs, and a leading bracket or semicolon all belong to
    // the value, since everything after the first equals sign is taken as it stands.
    for (const std::string value : {"", "  blanks around  ", "a=b=c", "[not a section]", ";x",
                                    "quotes \"kept\"", "Ünïcödé €"}) {
        ini.WriteString("S", "k", value);
        EXPECT_EQ(ini.ReadString("S", "k", "default"), value);
    }
    // A line break cannot live in a value: it becomes a blank and cannot start a new section.
    ini.WriteString("S", "k", "one\n[Evil]\r\nx=1");
    // Each line break character turns into its own blank, so the \r\n pair leaves two of them
    // before x=1.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "one [Evil]  x=1");
    EXPECT_EQ(ini.ReadString("Evil", "x", "none"), "none");
}

TEST(IniFile, ValuesAreReadBackCutTo2047Characters) {
    test::TempDir dir;
    IniFile ini(dir.file("a.ini"));
    ini.WriteString("S", "exact", std::string(2047, 'x'));
    ini.WriteString("S", "long", std::string(3000, 'y'));
    EXPECT_EQ(ini.ReadString("S", "exact", ""), std::string(2047, 'x'));
    EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(2047, 'y'));
    // Characters, not bytes: a two-byte character is never cut in half.
    std::string umlauts;
    for (int i = 0; i < 2100; ++i)
        umlauts += "ä";
    ini.WriteString("S", "wide", umlauts);
    // The 2100 umlauts take 4200 bytes; the cut after 2047 characters leaves 4094. A cut after
    // 2047 bytes would have split the 1024th umlaut.
    EXPECT_EQ(ini.ReadString("S", "wide", ""), umlauts.substr(0, 2 * 2047));
}

TEST(IniFile, HandEditedFilesAreReadAndKeptAsTheyAre) {
    test::TempDir dir;
    std::string text = "; comment\r\n"
                       "[First]\r\n"
                       "  Key = spaced\r\n"
                       "\r\n"
                       "loose line\r\n"
                       "[first]\r\n"
                       "Key=second section with the same name\r\n"
                       "[Last]\r\n"
                       "a=1\r\n"
                       "a=2\r\n";
    IniFile ini(dir.write("a.ini", "\xEF\xBB\xBF" + text));
    // Blanks around the key are ignored but the one after the equals sign is kept. The first
    // section of that name answers, although [first] further down matches as well.
    EXPECT_EQ(ini.ReadString("first", "key", ""), " spaced");
    EXPECT_EQ(ini.ReadString("Last", "a", ""), "1");
    ini.WriteString("First", "New", "v");
    // A write drops the byte order mark and turns \r\n into \n, but keeps comments, loose lines
    // and duplicates. The new key goes right after the section's existing key, ahead of the blank
    // line.
    EXPECT_EQ(ReadFileToString(ini.FileName()), "; comment\n"
                                                "[First]\n"
                                                "  Key = spaced\n"
                                                "New=v\n"
                                                "\n"
                                                "loose line\n"
                                                "[first]\n"
                                                "Key=second section with the same name\n"
                                                "[Last]\n"
                                                "a=1\n"
                                                "a=2\n");
}

TEST(IniFile, DeleteKeyAndEraseSection) {
    test::TempDir dir;
    IniFile ini(dir.write("a.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nw=4\n"));
    ini.DeleteKey("a", "X");
    EXPECT_EQ(ini.ReadString("A", "x", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
    // Erasing takes out all sections that match, so [a] at the end goes together with [A].
    ini.EraseSection("A");
    EXPECT_EQ(ReadFileToString(ini.FileName()), "[B]\nz=3\n");
    // Nothing to remove: nothing is written, so even a read-only file raises no error.
    chmod(ini.FileName().c_str(), 0444);
    EXPECT_NO_THROW(ini.EraseSection("Missing"));
    EXPECT_NO_THROW(ini.DeleteKey("B", "missing"));
}

TEST(IniFile, WritesReplaceTheFileAtOnceWithoutLeavingTemporaryFiles) {
    test::TempDir dir;
    IniFile ini(dir.file("Vardock.ini"));
    ini.WriteString("S", "a", "1");
    EXPECT_EQ(modeOf(ini.FileName()), 0600u) << "a new settings file is the owner's only";
    // An existing file keeps its permissions.
    chmod(ini.FileName().c_str(), 0640);
    struct stat before {};
    stat(ini.FileName().c_str(), &before);
    ini.WriteString("S", "b", "2");
    struct stat after {};
    stat(ini.FileName().c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // A different inode shows that a new file took the place of the old one, so a reader that has
    // the old one open keeps its complete content.
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place instead of replaced";
    // Another reader sees every write at once.
    EXPECT_EQ(IniFile(ini.FileName()).ReadString("s", "B", ""), "2");
    // Writing the value the file already holds leaves the file alone.
    ini.WriteString("S", "b", "2");
    // before is read again here, while after still describes the file as the second write left it.
    // Equal inodes mean that the repeated value caused no replacement.
    stat(ini.FileName().c_str(), &before);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Vardock.ini"});
}

// A link planted at the settings file's name would let the settings (the stored password with
// them) be written over any file the user may write: the link is replaced, its target left alone.
TEST(IniFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
    test::TempDir dir;
    std::string real = dir.write("real/a.ini", "[S]\nk=old\n");
    std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    IniFile ini(link);
    ini.WriteString("S", "k", "new");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileToString(link), "[S]\nk=new\n");
    EXPECT_EQ(ReadFileToString(real), "[S]\nk=old\n");
    // The new file does not take over a mode through the link; it gets the owner-only mode of a
    // file that did not exist before.
    EXPECT_EQ(modeOf(link), 0600u);

    // Dangling: nothing is created where it points.
    std::string dangling = dir.file("dangling.ini");
    ASSERT_EQ(symlink(dir.file("elsewhere.ini").c_str(), dangling.c_str()), 0);
    IniFile(dangling).WriteString("S", "k", "v");
    EXPECT_FALSE(fs::exists(dir.file("elsewhere.ini")));
    EXPECT_EQ(ReadFileToString(dangling), "[S]\nk=v\n");
}

// Runs write and expects a SettingsError whose text names the file. An exception of another type
// is not caught here and fails the calling test.
void expectUnableToWrite(const std::function<void()>& write, const std::string& fileName) {
    try {
        write();
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + fileName).c_str());
    }
}

// Replacing a file needs write permission on the folder, not on the file itself, so the read-only
// mode holds only because the store checks for it.
TEST(IniFile, AReadOnlyFileIsNotWritten) {
    test::TempDir dir;
    IniFile ini(dir.write("a.ini", "[S]\nk=old\n"));
    chmod(ini.FileName().c_str(), 0444);
    expectUnableToWrite([&] { ini.WriteString("S", "k", "new"); }, ini.FileName());
    expectUnableToWrite([&] { ini.EraseSection("S"); }, ini.FileName());
    expectUnableToWrite([&] { ini.DeleteKey("S", "k"); }, ini.FileName());
    EXPECT_EQ(ReadFileToString(ini.FileName()), "[S]\nk=old\n");
    EXPECT_EQ(modeOf(ini.FileName()), 0444u);
}

TEST(IniFile, AVanishedFolderFailsTheWrite) {
    test::TempDir dir;
    IniFile ini(dir.file("gone/a.ini"));
    expectUnableToWrite([&] { ini.WriteString("S", "k", "v"); }, ini.FileName());
}

// Runs in a child process: the disk "fills up" after 50 bytes, so the write must fail. Exits 0
// when it failed with the settings error.
[[noreturn]] void writeOnAFullDisk(IniFile& ini) {
    // By default this signal would end the process at the limit; ignored, it lets the write call
    // fail with an error that the store can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered as well and an ordinary process cannot raise it again, so this
    // must not run in the test's own process.
    const rlimit limit{50, 50};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        ini.WriteString("S", "k", std::string(200, 'n'));
    } catch (const SettingsError& e) {
        // Exit code 2 means a settings error with the wrong text, and 1 below means that the write
        // went through. _Exit skips destructors and exit handlers, which belong to the parent
        // test.
        std::_Exit(std::string(e.what()) == "Unable to write to " + ini.FileName() ? 0 : 2);
    }
    std::_Exit(1);
}

TEST(IniFile, SomethingThatIsNotAFileIsNeitherReadNorReplaced) {
    test::TempDir dir;
    // This makes Vardock.ini a folder; the variable holds the path of the file inside it, which
    // must survive the attempted write.
    const std::string folder = dir.write("Vardock.ini/keep.txt", "x");
    IniFile ini(dir.file("Vardock.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    expectUnableToWrite([&] { ini.WriteString("S", "k", "v"); }, ini.FileName());
    EXPECT_EQ(ReadFileToString(folder), "x");
}

TEST(IniFile, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    test::TempDir dir;
    // The old file has 107 bytes and the new one would have 207, both beyond the limit of 50, so a
    // write in place would visibly damage the old content.
    const std::string old = "[S]\nk=" + std::string(100, 'o') + "\n";
    IniFile ini(dir.write("a.ini", old));
    EXPECT_EXIT(writeOnAFullDisk(ini), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileToString(ini.FileName()), old);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a.ini"});
}

} // namespace
} // namespace vd
