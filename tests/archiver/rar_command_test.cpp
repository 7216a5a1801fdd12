/*
 * Pins how a RAR job's settings become a command, without running RAR. BuildRarCommand() returns
 * the same command twice: as one quoted text and as a list of unquoted arguments, so the tests
 * compare both where quoting matters. The last test covers the text file that names excluded
 * folders, from parsing the user's setting to the bytes written. Switch order is part of what is
 * checked, since the results are compared whole.
 */
#include "exclusions.h"
#include "file_utils.h"
#include "rar_command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vd {
namespace {

using Args = std::vector<std::string>;

TEST(BuildRarCommand, IncrementalJobWithEverySwitch) {
    RarCommandInput in;
    in.readShared = true;
    in.maxCompress = true;
    in.recovery = true;
    in.recoveryPercent = 5;
    // Each item goes behind "-x*" unchanged, so the dot has to be part of it and the case is kept.
    in.excludedExtensions = {".MPG", ".TMP"};
    in.outputName = "/backup/files incremental.rar";
    in.listFile = "/tmp/vardock-0/vardockfilelist.txt";
    in.searchPath = "/data"; // not used by an incremental job
    auto cmd = BuildRarCommand(in);
    // Two blanks stand before the list file in the text. The "@" stays outside the quotes here,
    // while the argument list has no quotes at all.
    EXPECT_EQ(cmd.commandLine, "a -dh -u -m5 -ol -x*.MPG -x*.TMP -p- -rr5% \"/backup/files "
                               "incremental.rar\"  @\"/tmp/vardock-0/vardockfilelist.txt\"");
    EXPECT_EQ(cmd.arguments,
              (Args{"a", "-dh", "-u", "-m5", "-ol", "-x*.MPG", "-x*.TMP", "-p-", "-rr5%",
                    "/backup/files incremental.rar", "@/tmp/vardock-0/vardockfilelist.txt"}));
}

// A base job has no -u and no list file: the folder plus "*.*" takes the list file's place at the
// end.
TEST(BuildRarCommand, BaseJobGivesRarTheFolderMask) {
    RarCommandInput in;
    in.baseMode = true;
    in.recursive = true;
    in.readShared = true;
    in.maxCompress = true;
    in.recovery = true;
    in.recoveryPercent = 3;
    in.outputName = "/backup/base.rar";
    in.searchPath = "/data";
    auto cmd = BuildRarCommand(in);
    EXPECT_EQ(cmd.commandLine, "a -r -dh -m5 -ol -p- -rr3% \"/backup/base.rar\" \"/data/*.*\"");
    EXPECT_EQ(cmd.arguments.back(), "/data/*.*");
    in.searchPath = "/data/"; // no second separator before the mask
    in.recursive = false;     // and no -r: RAR takes only the files in the folder
    EXPECT_EQ(BuildRarCommand(in).commandLine,
              "a -dh -m5 -ol -p- -rr3% \"/backup/base.rar\" \"/data/*.*\"");
}

// The defaults show here: -m3 without maxCompress, and -p- when no password is set.
TEST(BuildRarCommand, PlainIncrementalJob) {
    RarCommandInput in;
    in.outputName = "o.rar";
    in.listFile = "l.txt";
    EXPECT_EQ(BuildRarCommand(in).commandLine, "a -u -m3 -ol -p- \"o.rar\"  @\"l.txt\"");
}

TEST(BuildRarCommand, ExcludedExtensionsAreTheScansItems) {
    RarCommandInput in;
    in.outputName = "o.rar";
    in.listFile = "l";
    // Semicolon and blank both separate items. "mpg" without a dot becomes -x*mpg, which fits any
    // name ending in those letters, not just that extension.
    in.excludedExtensions = ParseExcludedExtensions(".MPG;.tar.gz mpg");
    EXPECT_EQ(BuildRarCommand(in).arguments, (Args{"a", "-u", "-m3", "-ol", "-x*.MPG", "-x*.tar.gz",
                                                   "-x*mpg", "-p-", "o.rar", "@l"}));
}

TEST(BuildRarCommand, APasswordStaysOneArgumentWhateverItHolds) {
    RarCommandInput in;
    in.outputName = "o.rar";
    in.listFile = "l";
    in.excludeListFile = "/t/vardockexcludelist.txt";
    in.excludedFiles = {"/b/base.rar.previous-abc"};
    // The blank, the quote and the switch-like tail would each break the argument up if it were
    // split again. With a password set, -p- is gone and -p plus the password takes its place.
    in.password = "se cret\" -x*";
    auto cmd = BuildRarCommand(in);
    EXPECT_EQ(cmd.arguments,
              (Args{"a", "-u", "-m3", "-ol", "-x@/t/vardockexcludelist.txt",
                    "-x/b/base.rar.previous-abc", "-pse cret\" -x*", "o.rar", "@l"}));
    // For exclusions the quotes start after -x or -x@, but for the password they enclose the whole
    // switch, and the inner quote becomes \".
    EXPECT_EQ(cmd.commandLine, "a -u -m3 -ol -x@\"/t/vardockexcludelist.txt\" "
                               "-x\"/b/base.rar.previous-abc\" \"-pse cret\\\" -x*\" \"o.rar\"  "
                               "@\"l\"");
    in.password = "plain";
    EXPECT_NE(BuildRarCommand(in).commandLine.find(" -pplain "), std::string::npos);
}

TEST(BuildRarCommand, AnOutputNameThatLooksLikeASwitchStaysAName) {
    RarCommandInput in;
    in.outputName = "-rr9%.rar";
    in.listFile = "l";
    auto cmd = BuildRarCommand(in);
    // The "./" in front names the same file but no longer starts with a dash, so the name cannot
    // be read as a switch.
    EXPECT_EQ(cmd.arguments, (Args{"a", "-u", "-m3", "-ol", "-p-", "./-rr9%.rar", "@l"}));
    EXPECT_EQ(cmd.commandLine, "a -u -m3 -ol -p- \"./-rr9%.rar\"  @\"l\"");
}

TEST(RarExcludeList, OneFolderPerLineWithATrailingSeparator) {
    test::TempDir dir;
    const std::string path = dir.file("vardockexcludelist.txt");
    // Commas separate the folders, blanks around them go, the blank third item is dropped and
    // backslashes become slashes.
    auto folders = ParseExcludeDirs(" /data/Temp,\\srv\\Scratch, ,/x ", "/data");
    EXPECT_EQ(folders, (std::vector<std::string>{"/data/Temp", "/srv/Scratch", "/x"}));
    EXPECT_EQ(WriteExcludeListFile(path, folders), ExcludeListResult::Written);
    EXPECT_EQ(ReadFileToString(path), "/data/Temp/\n/srv/Scratch/\n/x/\n");

    // A setting of blanks gives an empty list, and then no file may be left behind.
    EXPECT_EQ(WriteExcludeListFile(dir.file("other.txt"), ParseExcludeDirs("  ", "/")),
              ExcludeListResult::NotNeeded);
    EXPECT_FALSE(std::ifstream(dir.file("other.txt")).good());
    // The missing parent folder is not created; the failure has its own result, distinct from
    // NotNeeded.
    EXPECT_EQ(WriteExcludeListFile(dir.file("no/such/folder.txt"), folders),
              ExcludeListResult::CannotCreate);
}

} // namespace
} // namespace vd
