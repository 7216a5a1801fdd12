/*
 * Saves, reads and deletes profiles in a temporary INI file and checks both the returned fields
 * and what is stored. Each profile has a section "Profile: " plus its name, while the list of
 * names, the last name used and the recovery percentage stand in "Settings" and are shared. The
 * caller's list in memory and the stored list are separate: a save writes the list it is given,
 * and a delete changes just the one in memory. Some tests read the raw file, because reading back
 * through the same class would hide key order and plain text.
 */
#include "crypt_password.h"
#include "file_utils.h"
#include "ini_settings.h"
#include "profile_printer.h"
#include "profiles.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vd {
namespace {

using Strings = std::vector<std::string>;

class Profiles : public testing::Test {
protected:
    // dir is declared before ini, so the folder exists when the path is set. No file is written
    // here, which leaves the missing-file case to test.
    Profiles() { ini.setIniFileName(dir.file("Vardock.ini")); }

    // The keys of a section in the order they stand in the file.
    Strings keysOf(const std::string& section) {
        // The text is read line by line instead of through ini, which would not show the order. A
        // header switches collecting on or off, and "NumProfiles=2" gives "NumProfiles". The
        // header must match exactly, including case.
        Strings keys;
        std::istringstream in(ReadFileToString(dir.file("Vardock.ini")));
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.front() == '[')
                inside = line == "[" + section + "]";
            else if (inside && line.find('=') != std::string::npos)
                keys.push_back(line.substr(0, line.find('=')));
        }
        return keys;
    }

    // Nearly every field differs from its default, so a field that was not saved shows up in a
    // comparison. The blanks around origarchive and inside pw must survive the round trip.
    ProfileFields sample() {
        ProfileFields f;
        f.rarexe = "/usr/bin/rar";
        f.origarchive = " /backup/base.zip ";
        f.path = "/home/me/data";
        f.incremarchivename = "/backup/out.zip";
        f.excludeext = ".tmp .bak";
        f.excludedirs = "/home/me/data/cache, /home/me/data/old";
        f.pw = "s3cret pass";
        f.onlinedrive = "https://example.org/drive";
        f.recursive = false;
        f.readshared = true;
        f.recovery = false;
        f.maxcompress = false;
        f.recovpercent = 7;
        return f;
    }

    // A profile without a section: the defaults, and the one percentage of all profiles.
    ProfileFields missingProfile() {
        ProfileFields f;
        // The percentage is kept in "Settings", so after sample() has been saved even an unknown
        // profile reads 7 instead of the default 5.
        f.recovpercent = sample().recovpercent;
        return f;
    }

    test::TempDir dir;
    TIniSettings ini;
};

TEST_F(Profiles, AMissingFileOrSectionGivesTheDefaults) {
    EXPECT_EQ(ReadProfileList(ini), Strings{});
    EXPECT_EQ(ReadLastProfileName(ini), "");
    const ProfileFields f = ReadProfile(ini, "");
    EXPECT_EQ(f, ProfileFields{});
    EXPECT_TRUE(f.recursive && f.readshared && f.recovery && f.maxcompress);
    EXPECT_EQ(f.recovpercent, 5);
}

TEST_F(Profiles, SavedFieldsReadBackWithThePasswordEncryptedInTheFile) {
    const ProfileFields f = sample();
    EXPECT_EQ(SaveProfile(ini, {"Work"}, "Work", f), "Work");
    EXPECT_EQ(ReadProfile(ini, "Work"), f);
    EXPECT_EQ(ReadProfileList(ini), Strings{"Work"});
    EXPECT_EQ(ReadLastProfileName(ini), "Work");

    const std::string stored = ini.readstring("Password", "", "Profile: Work");
    // Equality with a fresh encryption of the same text holds because CryptPassword gives the same
    // result for the same input.
    EXPECT_EQ(stored, CryptPassword("s3cret pass", true));
    EXPECT_EQ(ReadFileToString(dir.file("Vardock.ini")).find("s3cret"), std::string::npos);
}

TEST_F(Profiles, KeysAreWrittenInTheirFixedOrder) {
    SaveProfile(ini, {"A", "B"}, "B", sample());
    // RecoveryPercent stands here and not among the profile's own keys below, which is why all
    // profiles share it.
    EXPECT_EQ(keysOf("Settings"), (Strings{"NumProfiles", "ProfileName0", "ProfileName1",
                                           "LastProfileName", "RecoveryPercent"}));
    EXPECT_EQ(keysOf("Profile: B"),
              (Strings{"PathToRar", "BaseArchiveFile", "SearchPath", "OutArchiveFile",
                       "ExcludeExtensions", "ExcludeDir", "Password", "OnlineDriveURL", "Recursive",
                       "ReadShared", "Recovery", "MaxCompress", "ExcludeDirectories"}));
    // Flags are stored as 0 and 1.
    EXPECT_EQ(ini.readstring("Recursive", "", "Profile: B"), "0");
    EXPECT_EQ(ini.readstring("ReadShared", "", "Profile: B"), "1");
    // Only "ExcludeDirectories" is read back.
    ini.writestring("ExcludeDir", "ignored", "Profile: B");
    EXPECT_EQ(ReadProfile(ini, "B").excludedirs, sample().excludedirs);
}

TEST_F(Profiles, ABlankNameIsSavedAsUntitledAndBlanksAroundANameAreKept) {
    EXPECT_EQ(SaveProfile(ini, {}, "  ", sample()), "Untitled");
    EXPECT_EQ(ReadLastProfileName(ini), "Untitled");
    // The default of -1 tells a stored 0 from a missing key. SaveProfile writes the list as given
    // and does not add the saved name to it.
    EXPECT_EQ(ini.readinteger("NumProfiles", -1, "Settings"), 0);
    EXPECT_EQ(ReadProfile(ini, "Untitled"), sample());

    Strings list;
    EXPECT_EQ(SaveProfileAndList(ini, list, " Home ", sample()), " Home ");
    EXPECT_EQ(list, Strings{" Home "});
    EXPECT_EQ(ReadProfileList(ini), Strings{" Home "});
    EXPECT_EQ(ReadProfile(ini, " Home "), sample());
    // Names are not trimmed, so "Home" and " Home " are different profiles.
    EXPECT_EQ(ReadProfile(ini, "Home"), missingProfile());
}

TEST_F(Profiles, TheSaveButtonAddsANameOnceWhateverItsCase) {
    Strings list = {"Work"};
    SaveProfileAndList(ini, list, "work", sample());
    EXPECT_EQ(list, Strings{"Work"});
    // Section names match without regard to case: the one section holds the values.
    EXPECT_EQ(ReadProfile(ini, "Work"), sample());

    // An empty name is listed, saved as "Untitled", and skipped when the list is read back.
    SaveProfileAndList(ini, list, "", ProfileFields{});
    // The list takes the name as typed, while the section and the last name use "Untitled".
    EXPECT_EQ(list, (Strings{"Work", ""}));
    EXPECT_EQ(ReadProfileList(ini), Strings{"Work"});
    EXPECT_EQ(ReadLastProfileName(ini), "Untitled");
}

TEST_F(Profiles, TheListSkipsEmptyNamesAndLastProfileAndStopsAtNumProfiles) {
    // The names get the indexes 0 to 5 in this order, skipped ones included, so "C" is
    // ProfileName5. "LastProfile" is skipped in exactly this spelling; "lastprofile" is an
    // ordinary name.
    SaveProfile(ini, {"A", "LastProfile", "", "lastprofile", "B", "C"}, "A", sample());
    EXPECT_EQ(ReadProfileList(ini), (Strings{"A", "lastprofile", "B", "C"}));
    // A shorter list later leaves the older names in the file, unread.
    SaveProfile(ini, {"A"}, "A", sample());
    EXPECT_EQ(ini.readstring("ProfileName5", "", "Settings"), "C");
    EXPECT_EQ(ReadProfileList(ini), Strings{"A"});
    // More names announced than stored: only those that exist.
    ini.writeinteger("NumProfiles", 4, "Settings");
    // With a count of 4 the indexes 0 to 3 are read. The older names at 1 to 3 are removed so that
    // only "A" is left among them; "B" and "C" at 4 and 5 lie beyond the count.
    ini.iniFile().DeleteKey("Settings", "ProfileName1");
    ini.iniFile().DeleteKey("Settings", "ProfileName2");
    ini.iniFile().DeleteKey("Settings", "ProfileName3");
    EXPECT_EQ(ReadProfileList(ini), Strings{"A"});
}

TEST_F(Profiles, DeletingErasesTheSectionAndTheListEntry) {
    Strings list = {"Work", "Home"};
    SaveProfile(ini, list, "Work", sample());
    // An unknown name returns false and leaves the list as it was.
    EXPECT_FALSE(DeleteProfile(ini, list, "Elsewhere"));
    EXPECT_EQ(list.size(), 2u);
    // The name matches without regard to case, both in the list and for the section.
    EXPECT_TRUE(DeleteProfile(ini, list, "WORK"));
    EXPECT_EQ(list, Strings{"Home"});
    EXPECT_EQ(ReadProfile(ini, "Work"), missingProfile());
    // The stored list changes only with the next save.
    EXPECT_EQ(ReadProfileList(ini), (Strings{"Work", "Home"}));
}

TEST_F(Profiles, ThePercentageIsSharedAndBroughtIntoRangeOnlyOnRequest) {
    ProfileFields f = sample();
    f.recovpercent = 50;
    SaveProfile(ini, {}, "A", f);
    // 50 comes back unchanged, even for a profile never saved: neither saving nor reading limits
    // the value. ClampRecoveryPercent does so separately, to 1 through 10.
    EXPECT_EQ(ReadProfile(ini, "Other").recovpercent, 50);
    for (auto [in, out] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {10, 10}, {15, 10}})
        EXPECT_EQ(ClampRecoveryPercent(in), out) << in;
}

TEST_F(Profiles, AFileThatCannotBeWrittenStopsTheSave) {
    // A regular file stands where the folder should be, so the INI file cannot be created whatever
    // rights the test runs with.
    ini.setIniFileName(dir.write("blocker", "a file, not a folder") + "/Vardock.ini");
    EXPECT_THROW(SaveProfile(ini, {}, "A", sample()), SettingsError);
}

} // namespace
} // namespace vd
