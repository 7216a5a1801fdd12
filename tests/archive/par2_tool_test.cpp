/*
 * Checks which PAR2 program is picked, the argument lists built for it, and how the PAR2 files of
 * an archive are found by name. A Par2Tool carries a path and a kind: the path becomes the first
 * argument and the kind decides the switches and their order. The search, the block size and the
 * file names depend on what is on disk, so those tests set up real files in temporary folders. The
 * tests themselves start no PAR2 program; they compare paths and argument lists.
 */
#include "par2_tool.h"
#include "temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vd {
namespace {

// The mode is set with chmod after writing, so the umask has no say in it. It is what makes the
// file count as a program or not.
std::string writeProgram(const test::TempDir& dir, const std::string& relative,
                         mode_t mode = 0755) {
    std::string path = dir.write(relative, "#!/bin/sh\nexit 0\n");
    chmod(path.c_str(), mode);
    return path;
}

// The steps share one folder and go from the least to the most preferred place, so each new
// program must win over those already there. Changing their order would change what the later
// steps prove.
TEST(FindPar2Tool, PrefersPar2jThenPar2NextToTheProgramThenPar2OnThePath) {
    test::TempDir dir;
    const std::string app = dir.file("app/");
    // The first folder of the search path is never created, so the search has to go on past it to
    // reach bin.
    const std::string searchPath = dir.file("empty") + ":" + dir.file("bin");
    std::filesystem::create_directories(app);

    EXPECT_FALSE(FindPar2Tool(app, searchPath));
    EXPECT_FALSE(FindPar2Tool(app, ""));

    const std::string onPath = writeProgram(dir, "bin/par2");
    auto tool = FindPar2Tool(app, searchPath);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->path, onPath);
    EXPECT_EQ(tool->kind, Par2ToolKind::Par2cmdline);

    // Files that cannot be run, and folders, are passed over.
    writeProgram(dir, "app/par2j", 0644);
    // A folder usually has its execute bits set, so a check of permissions alone would take this
    // one for a program.
    std::filesystem::create_directories(dir.file("app/par2"));
    EXPECT_EQ(FindPar2Tool(app, searchPath)->path, onPath);

    // The folder has to go first, as the program takes the same name.
    std::filesystem::remove(dir.file("app/par2"));
    const std::string beside = writeProgram(dir, "app/par2");
    EXPECT_EQ(FindPar2Tool(app, searchPath)->path, beside);

    // This replaces the par2j that could not be run with one that can, and it now wins over the
    // par2 beside it.
    const std::string par2j = writeProgram(dir, "app/par2j");
    tool = FindPar2Tool(app, searchPath);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->path, par2j);
    EXPECT_EQ(tool->kind, Par2ToolKind::Par2j);
    EXPECT_EQ(tool->displayName(), "par2j");
}

TEST(Par2ToolArgs, EachKindGetsItsOwnCommandLines) {
    // The space in the path shows that arguments stay separate strings; nothing is quoted or
    // joined into one command line.
    const Par2Tool par2j{"/opt/my apps/par2j", Par2ToolKind::Par2j};
    const Par2Tool par2{"/usr/bin/par2", Par2ToolKind::Par2cmdline};
    using Args = std::vector<std::string>;

    EXPECT_EQ(Par2CreateArgs(par2j, "/b/data.zip"),
              (Args{"/opt/my apps/par2j", "c", "/rr5", "/b/data.zip"}));
    EXPECT_EQ(Par2VerifyArgs(par2j, "/b/data.zip.PAR2"),
              (Args{"/opt/my apps/par2j", "v", "/b/data.zip.PAR2"}));
    // For a repair, par2j gets the folder of the PAR2 file, /b, as an argument of its own before
    // the file. par2cmdline gets the file alone.
    EXPECT_EQ(Par2RepairArgs(par2j, "/b/data.zip.PAR2"),
              (Args{"/opt/my apps/par2j", "r", "/b", "/b/data.zip.PAR2"}));

    // Nothing to size at /b: par2cmdline chooses the blocks itself.
    EXPECT_EQ(Par2CreateArgs(par2, "/b/data.zip"), (Args{"/usr/bin/par2", "create", "-q", "-r5",
                                                         "--", "/b/data.zip.par2", "/b/data.zip"}));
    EXPECT_EQ(Par2VerifyArgs(par2, "/b/data.zip.par2"),
              (Args{"/usr/bin/par2", "verify", "-q", "-q", "--", "/b/data.zip.par2"}));
    EXPECT_EQ(Par2RepairArgs(par2, "/b/data.zip.par2"),
              (Args{"/usr/bin/par2", "repair", "-q", "-q", "--", "/b/data.zip.par2"}));
    EXPECT_EQ(par2.displayName(), "par2");

    // A name that looks like a switch stays a name for both tools.
    EXPECT_EQ(Par2CreateArgs(par2j, "-r9.zip").back(), "./-r9.zip");
    // par2cmdline needs no "./" in front, because "--" ends its switches and both names come after
    // it.
    EXPECT_EQ(Par2CreateArgs(par2, "-r9.zip"),
              (Args{"/usr/bin/par2", "create", "-q", "-r5", "--", "-r9.zip.par2", "-r9.zip"}));
}

// Blocks of a 150th of the files, at least 4 bytes and at most 4 KiB, until par2cmdline's own
// 2000 blocks are as large: from there its command line is the one a user would type.
TEST(Par2ToolArgs, TheBlockSizeFollowsTheSizeOfTheArchiveAndItsCompanions) {
    struct Case {
        uintmax_t archive;
        uintmax_t companion;     // 0: none
        const char* blockSwitch; // "" for none
    };
    // 600 / 150 is exactly 4. 5162 / 150 is about 34.4 and goes up to 36, the next multiple of 4.
    // 5000 + 1000 gives 6000 / 150 = 40, so companions count. 614400 / 150 reaches the cap of
    // 4096. The switch goes away at 2000 * 4096 = 8192000 bytes, and one byte less still has it.
    const Case cases[] = {
        {600, 0, "-s4"},        {5162, 0, "-s36"}, {5000, 1000, "-s40"}, {614400, 0, "-s4096"},
        {8191999, 0, "-s4096"}, {8192000, 0, ""},  {8191000, 1000, ""},  {51620000, 0, ""},
    };
    const Par2Tool par2{"/usr/bin/par2", Par2ToolKind::Par2cmdline};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.archive) + " + " + std::to_string(c.companion));
        test::TempDir dir;
        const std::string archive = dir.write("data.zip", "");
        // Only the size matters here, so the file is stretched to it without writing megabytes of
        // content.
        std::filesystem::resize_file(archive, c.archive);
        std::vector<std::string> companions;
        if (c.companion > 0) {
            companions.push_back(dir.write("data.zip.vdstate", ""));
            std::filesystem::resize_file(companions.back(), c.companion);
        }
        std::vector<std::string> expected{par2.path, "create", "-q", "-r5"};
        // Without a block size the switch is left out altogether; an empty string would be an
        // argument of its own.
        if (*c.blockSwitch)
            expected.emplace_back(c.blockSwitch);
        // The PAR2 file to create comes first after "--", then the archive, then its companions in
        // the order given.
        expected.insert(expected.end(), {"--", archive + ".par2", archive});
        expected.insert(expected.end(), companions.begin(), companions.end());
        EXPECT_EQ(Par2CreateArgs(par2, archive, companions), expected);
    }
}

TEST(Par2FileName, FindsThePar2FileWhateverTheCaseOfItsSuffix) {
    struct Case {
        const char* present; // file beside data.zip, or "" for none
        const char* expected;
    };
    // With no PAR2 file present the answer is the name ending in .PAR2. Only the suffix may vary
    // in case; the archive's own name must match exactly, and nothing may follow the suffix.
    const Case cases[] = {
        {"", "data.zip.PAR2"},
        {"data.zip.PAR2", "data.zip.PAR2"},
        {"data.zip.par2", "data.zip.par2"},
        {"data.zip.Par2", "data.zip.Par2"},
        // Another archive's PAR2 file does not count, although Windows would not tell them apart.
        {"DATA.ZIP.par2", "data.zip.PAR2"},
        {"data.zip.par2.bak", "data.zip.PAR2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        test::TempDir dir;
        dir.write("data.zip", "zip");
        if (*c.present)
            dir.write(c.present, "par2");
        EXPECT_EQ(Par2FileName(dir.file("data.zip")), dir.file(c.expected));
    }

    test::TempDir dir;
    // A folder with a fitting name is not a PAR2 file, so the result is the same as when nothing
    // is there.
    std::filesystem::create_directories(dir.file("data.zip.par2"));
    EXPECT_EQ(Par2FileName(dir.file("data.zip")), dir.file("data.zip.PAR2"));

    // The name par2 writes comes before any other spelling planted beside it; a link counts, so
    // that the trust check can refuse it rather than another spelling being taken.
    test::TempDir both;
    both.write("data.zip.PAR2", "planted");
    // The link points to nothing, so a check that follows links would report it as missing and the
    // planted file would be taken.
    std::filesystem::create_symlink(both.file("nowhere"), both.file("data.zip.par2"));
    EXPECT_EQ(Par2FileName(both.file("data.zip")), both.file("data.zip.par2"));
}

TEST(ExistingPar2Set, TheMainFileAndTheRecoveryVolumesOfThatArchiveOnly) {
    test::TempDir dir;
    const std::string archive = dir.write("my data.zip", "zip");
    // A volume is named by "vol", digits, a plus sign and digits again. The case of "vol" and of
    // the suffix does not matter.
    const std::vector<std::string> set = {"my data.zip.par2", "my data.zip.vol00+01.par2",
                                          "my data.zip.vol63+33.PAR2", "my data.zip.VOL1+2.Par2"};
    for (const std::string& name : set)
        dir.write(name, "par2");
    // Each of these misses by one thing: text after the suffix, a missing or non-numeric volume
    // number, another word in place of the volume, or an archive name that differs in case or is
    // only the end of this one.
    for (const char* other :
         {"my data.zip.par2.bak", "my data.zip.vol.par2", "my data.zip.vol1+.par2",
          "my data.zip.volx+1.par2", "my data.zip.notes.par2", "MY DATA.ZIP.par2", "data.zip.par2"})
        dir.write(other, "not of this set");
    // The name would fit a recovery volume, but a folder must not be counted as one.
    std::filesystem::create_directories(dir.file("my data.zip.vol02+03.par2"));

    std::vector<std::string> found = ExistingPar2Set(archive);
    // A directory may be read in any order, so both lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const std::string& name : set)
        expected.push_back(dir.file(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace vd
