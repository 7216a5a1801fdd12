/*
 * Checks how command line options are laid over a set of profile fields, and what follows from
 * them: the output archive's name, the online drive address, and whether a base or an incremental
 * archive is made. Most tests start from loaded(), send arguments through apply(), and then look
 * at the changed fields, the returned Automation, or both. The date is fixed because it becomes
 * part of the generated output names.
 */
#include "automation.h"
#include "command_options.h"
#include "profile_printer.h"
#include "profiles.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// tm counts years from 1900 and months from 0, so month 5 is June. These fields give the 20240619
// and 06-19-24 in the expected names.
std::tm june19() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 19;
    t.tm_hour = 12;
    return t;
}

// A profile as loaded before the command line is applied.
ProfileFields loaded() {
    // Recognisable values, so that a field kept from the profile can be told from one that was
    // reset or filled by an option.
    ProfileFields f;
    f.rarexe = "/usr/bin/rar";
    f.origarchive = "/old/base.zip";
    f.path = "/old/data";
    f.incremarchivename = "/old/out.zip";
    f.excludeext = ".tmp";
    f.excludedirs = "/old/data/cache";
    f.pw = "old";
    f.onlinedrive = "https://example.org/mine";
    f.recovpercent = 8;
    return f;
}

// Puts a program name in front, as in a real argument list, and changes the fields in place. With
// overProfile false, options that are not given reset their fields; with true, those fields keep
// the profile's values.
Automation apply(const Strings& arguments, ProfileFields& fields, bool overProfile = false) {
    Strings args = {"/usr/bin/vardock"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return ApplyCommandLine(ParseCommandOptions(args), june19(), fields, overProfile);
}

TEST(CommandLine, AnUnknownParameterStillReplacesTheProfile) {
    ProfileFields f = loaded();
    const Automation a = apply({"-bogus"}, f);
    // Starts from default fields, not from loaded(): only the drive address and the recovery
    // percentage carry over from the old profile.
    ProfileFields expected;
    expected.onlinedrive = "https://example.org/mine";
    expected.recovpercent = 8;
    // A switch that is not given is off, whatever value the default fields hold.
    expected.recursive = expected.readshared = expected.recovery = expected.maxcompress = false;
    // Without a base archive there is no folder or name to build on, so the fallback is the bare
    // date, month first.
    expected.incremarchivename = "06-19-24 outfile.rar";
    EXPECT_EQ(f, expected);
    EXPECT_FALSE(a.run || a.createbase || a.quit);
}

TEST(CommandLine, EveryOptionFillsItsField) {
    ProfileFields f = loaded();
    // Option names match in any letter case and after either - or /, hence the mixed spellings.
    const Automation a = apply({"-rarexe",
                                "/opt/rar",
                                "-origarchive",
                                "/b/base.rar",
                                "-path",
                                "/home/me",
                                "-incremarchive",
                                "/b/inc.zip",
                                "-excludeext",
                                ".mpg .tmp",
                                "-excludedir",
                                "\"/home/me/a\",\"/home/me/b c\"",
                                "-gdriveurl",
                                "https://drive.example/x",
                                "-pw",
                                " pass word ",
                                "/RECURSIVE",
                                "-MaxCompress",
                                "-recoveryrecord",
                                "-readshared",
                                "/Run",
                                "-createbase",
                                "-QUIT"},
                               f);
    EXPECT_EQ(f.rarexe, "/opt/rar");
    EXPECT_EQ(f.origarchive, "/b/base.rar");
    EXPECT_EQ(f.path, "/home/me");
    EXPECT_EQ(f.incremarchivename, "/b/inc.zip");
    EXPECT_EQ(f.excludeext, ".mpg .tmp");
    // The quotes around each folder are dropped and the comma stays as the separator; the blank
    // inside "b c" belongs to the name.
    EXPECT_EQ(f.excludedirs, "/home/me/a,/home/me/b c");
    // A password is taken as typed, outer blanks included.
    EXPECT_EQ(f.pw, " pass word ");
    EXPECT_TRUE(f.recursive && f.maxcompress && f.recovery && f.readshared);
    EXPECT_TRUE(a.run && a.createbase && a.quit);
    // The base name is also handed back in the Automation, because DeferredRunMode decides from
    // there and does not see the profile fields.
    EXPECT_EQ(a.commandLineBase, "/b/base.rar");
    EXPECT_EQ(a.commandLineDrive, "https://drive.example/x");
    // The drive address is applied apart, after loading.
    EXPECT_EQ(f.onlinedrive, "https://example.org/mine");
}

// An argument after a value option belongs to that option, even if it spells a switch such as
// /run. Otherwise a folder named /run would start a job.
TEST(CommandLine, AValueBeginningWithASlashIsAValueNotAnOption) {
    ProfileFields f = loaded();
    const Automation a =
        apply({"-excludedir", "/run", "-excludeext", "/quit", "-path", "/recursive"}, f);
    EXPECT_EQ(f.excludedirs, "/run");
    EXPECT_EQ(f.excludeext, "/quit");
    EXPECT_EQ(f.path, "/recursive");
    EXPECT_FALSE(a.run || a.quit || f.recursive);
}

TEST(CommandLine, OverAStoredProfileOnlyTheOptionsGivenChangeItsFields) {
    ProfileFields f = loaded();
    // One switch is on and not given, the other off and given, so the test shows both that fields
    // are kept and that they are changed.
    f.recursive = true;
    f.maxcompress = false;
    apply({"-path", "/elsewhere", "-maxcompress"}, f, true);
    ProfileFields expected = loaded();
    expected.recursive = true;
    expected.maxcompress = true;
    expected.path = "/elsewhere";
    // The stored output name is an earlier day's: the dated name is made afresh.
    expected.incremarchivename = "/old/20240619 base incremental.zip";
    EXPECT_EQ(f, expected);
}

TEST(CommandLine, TheOutputNameIsGivenAutomaticOrTheDatedFallback) {
    // The automatic name takes folder, name and extension from the base: /backup/full.rar becomes
    // /backup/, the date, "full incremental" and .rar. An empty -incremarchive counts as not
    // given, and a blank base as no base, which leads to the dated fallback.
    struct Case {
        Strings args;
        const char* output;
    } cases[] = {
        {{"-origarchive", "/backup/full.rar"}, "/backup/20240619 full incremental.rar"},
        {{"-origarchive", "/backup/full.zip", "-incremarchive", ""},
         "/backup/20240619 full incremental.zip"},
        {{"-origarchive", "   "}, "06-19-24 outfile.rar"},
        {{"-run"}, "06-19-24 outfile.rar"},
        // A value option as the last parameter has no value.
        {{"-origarchive", "/b/x.zip", "-incremarchive"}, "/b/20240619 x incremental.zip"},
    };
    for (const auto& c : cases) {
        ProfileFields f = loaded();
        apply(c.args, f);
        EXPECT_EQ(f.incremarchivename, c.output) << c.args.front();
    }
}

// The first address that is not empty wins, in the order command line, loaded profile, default.
TEST(CommandLine, TheOnlineDriveComesFromTheCommandLineTheProfileOrTheDefault) {
    Automation withAddress;
    withAddress.commandLineDrive = "https://cmd";
    EXPECT_EQ(OnlineDriveAddress(withAddress, "https://loaded", "https://default"), "https://cmd");
    EXPECT_EQ(OnlineDriveAddress({}, "https://loaded", "https://default"), "https://loaded");
    EXPECT_EQ(OnlineDriveAddress({}, "", "https://default"), "https://default");
}

TEST(CommandLine, TheDeferredRunMakesTheBaseOnlyWhenAskedAndMissing) {
    test::TempDir dir;
    // Two bytes are no complete archive, so the file's presence is enough for the incremental
    // mode.
    const std::string base = dir.write("base.zip", "PK");
    struct Case {
        bool createbase;
        std::string name;
        JobMode mode;
    } cases[] = {
        {true, base, JobMode::Incremental},
        {true, dir.file("missing.zip"), JobMode::Base},
        {false, dir.file("missing.zip"), JobMode::Incremental},
        // Blanks inside the quotes: the test is for the name with the blanks.
        {true, " " + base, JobMode::Base},
        {true, "", JobMode::Base},
        {true, dir.path(), JobMode::Base},
    };
    // Base needs both the createbase flag and a name at which no regular file exists; an empty
    // name and a folder count as missing too. Without the flag even a missing base gives
    // Incremental.
    for (const auto& c : cases) {
        Automation a;
        a.createbase = c.createbase;
        a.commandLineBase = c.name;
        EXPECT_EQ(DeferredRunMode(a), c.mode) << c.name;
    }
}

} // namespace
} // namespace vd
