/*
 * These tests pin the RAR command lines, the names of the copies a repair leaves, and the meaning
 * of RAR's exit codes. They run no program and touch no files: they compare argument lists, paths
 * and texts built from plain values. An argument list holds one string per argument, so blanks and
 * quotes in a password need no escaping.
 */
#include "rar_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// Every command that names a password passes it as one switch, and "-p-" without one, so that
// RAR never stops to ask at a console nobody sees.
TEST(RarTool, EveryCommandLineCarriesOnePasswordSwitch) {
    struct Case {
        const char* what;
        std::string password;
        Strings test, repair, extract;
    };
    const Case cases[] = {
        {"no password",
         "",
         {"rar", "t", "-p-", "a.rar"},
         {"rar", "r", "-p-", "a.rar", "/out/"},
         {"rar", "x", "-o+", "-y", "-p-", "a.rar", "/out/"}},
        {"blanks and quotes stay one switch",
         "two words \"q\"",
         {"rar", "t", "-ptwo words \"q\"", "a.rar"},
         {"rar", "r", "-ptwo words \"q\"", "a.rar", "/out/"},
         {"rar", "x", "-o+", "-y", "-ptwo words \"q\"", "a.rar", "/out/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RarTestArgs("rar", "a.rar", c.password), c.test);
        EXPECT_EQ(RarRepairArgs("rar", "a.rar", c.password, "/out/"), c.repair);
        EXPECT_EQ(RarExtractArgs("rar", "a.rar", c.password, "/out/"), c.extract);
        RarCommandInput add;
        add.password = c.password;
        add.outputName = "o.rar";
        add.listFile = "l";
        // These arguments start with the command "a", while the lists above start with the
        // program. The switch comes from RarPasswordSwitch itself, so this checks its place in the
        // list; its exact text is fixed by the three expectations above.
        EXPECT_EQ(BuildRarCommand(add).arguments,
                  (Strings{"a", "-u", "-m3", "-ol", RarPasswordSwitch(c.password), "o.rar", "@l"}));
    }
}

// A leading hyphen would make RAR read a name as a switch, so "./" goes in front, which names the
// same file. This holds for the output folder as well as the archive, and "%" passes through
// unchanged.
TEST(RarTool, NamesThatLookLikeSwitchesStayNames) {
    EXPECT_EQ(RarTestArgs("rar", "-rr9%.rar", ""), (Strings{"rar", "t", "-p-", "./-rr9%.rar"}));
    EXPECT_EQ(RarRepairArgs("rar", "-x.rar", "pw", "-out/"),
              (Strings{"rar", "r", "-ppw", "./-x.rar", "./-out/"}));
    EXPECT_EQ(RarExtractArgs("rar", "-x.rar", "", "-into/"),
              (Strings{"rar", "x", "-o+", "-y", "-p-", "./-x.rar", "./-into/"}));
}

// For a bare name the folder is "./", yet the copies are plain "fixed.data.rar" and
// "rebuilt.data.rar", without that prefix. With a folder in the path, the copies carry it.
TEST(RarTool, RepairCopiesLieBesideTheArchive) {
    struct Case {
        const char* archive;
        RarRepairCopies copies;
    };
    const Case cases[] = {
        {"/a b/data.rar", {"/a b/", "data.rar", "/a b/fixed.data.rar", "/a b/rebuilt.data.rar"}},
        {"data.rar", {"./", "data.rar", "fixed.data.rar", "rebuilt.data.rar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const RarRepairCopies copies = RarRepairCopiesOf(c.archive);
        EXPECT_EQ(copies.folder, c.copies.folder);
        EXPECT_EQ(copies.name, c.copies.name);
        EXPECT_EQ(copies.fixed, c.copies.fixed);
        EXPECT_EQ(copies.rebuilt, c.copies.rebuilt);
    }
}

// An add counts as having written the archive for codes 0, 1 and 6, so a file that could not be
// opened does not by itself mean there is no archive. Codes outside the known set, such as 12, -1
// and 256, give an empty text and count as not written.
TEST(RarTool, ExitCodesHaveOneTextEachAndSayWhetherAnAddWroteTheArchive) {
    struct Case {
        int code;
        const char* text;
        bool written;
    };
    const Case cases[] = {
        {0, "Successful operation", true},
        {1, "Non fatal error(s) occurred.", true},
        {2, "A fatal error occurred.", false},
        {3, "Invalid checksum. Data is damaged.", false},
        {4, "Attempt to modify an archive locked by 'k' command.", false},
        {5, "Write error.", false},
        {6, "File open error.", true},
        {7, "Wrong command line option.", false},
        {8, "Not enough memory.", false},
        {9, "File create error", false},
        {10, "No files matching the specified mask and options were found.", false},
        {11, "Wrong password.", false},
        {255, "User stopped the process.", false},
        {12, "", false},
        {-1, "", false},
        {256, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RarExitText(c.code), c.text);
        EXPECT_EQ(RarArchiveWritten(c.code), c.written);
    }
    // Ties the enum's names to the numbers used in the table, which the loop passes as plain
    // integers.
    EXPECT_EQ(static_cast<int>(RarExit::OpenError), 6);
    EXPECT_EQ(static_cast<int>(RarExit::UserBreak), 255);
}

} // namespace
} // namespace vd
