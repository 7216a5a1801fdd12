#pragma once

#include "archive_job.h"

#include <string>
#include <vector>

namespace vd {

class TIniSettings;

// The main window's settings as a profile holds them, texts exactly as typed. The defaults are
// those of a profile that is not in the settings file.
struct ProfileFields {
    std::string rarexe;            // rarexeed: "PathToRar"
    std::string origarchive;       // origarchivefileed: "BaseArchiveFile"
    std::string path;              // pathed: "SearchPath"
    std::string incremarchivename; // incremarchivenameed: "OutArchiveFile"
    std::string excludeext;        // excludeextensionsed: "ExcludeExtensions"
    std::string excludedirs;       // excludedirsed: "ExcludeDirectories" (and "ExcludeDir")
    std::string pw;                // pwed: "Password", stored encrypted
    std::string onlinedrive;       // onlinedriveedit: "OnlineDriveURL"
    bool recursive = true;         // recursivecb: "Recursive"
    bool readshared = true;        // readsharedcb: "ReadShared"
    bool recovery = true;          // recoverycb: "Recovery"
    bool maxcompress = true;       // maxcompresscb: "MaxCompress"
    int recovpercent = 5;          // "RecoveryPercent" in "Settings", one value for all profiles

    bool operator==(const ProfileFields&) const = default;
};

inline constexpr char SettingsSection[] = "Settings";
// The name a profile is saved under when the profile box is blank.
inline constexpr char UntitledProfileName[] = "Untitled";

// "Profile: " followed by the name exactly as given.
std::string ProfileSection(const std::string& profilename);

// The most profiles the list is read with.
inline constexpr int MaxProfiles = 1000;

// The profile list of "Settings" ("NumProfiles", at most MaxProfiles, "ProfileName0", ...),
// leaving out empty names and the name "LastProfile" (letter case counts).
std::vector<std::string> ReadProfileList(TIniSettings& ini);
// "LastProfileName" of "Settings"; empty on a first start.
std::string ReadLastProfileName(TIniSettings& ini);
// The position of the name in the list, letter case not counting; -1 when it is not there.
int IndexOfProfile(const std::vector<std::string>& list, const std::string& profilename);

// One profile with the defaults for anything missing; the password decrypted as it comes out,
// the percentage as stored (no range check).
ProfileFields ReadProfile(TIniSettings& ini, const std::string& profilename);
// Writes the whole list, then the profile: a name that is blank when trimmed becomes "Untitled".
// The name used becomes "LastProfileName" and is returned; the profile box shows it. Keys are
// written in their fixed order, texts untrimmed, the password encrypted. Throws SettingsError
// when the file cannot be written; the keys written before stay.
std::string SaveProfile(TIniSettings& ini, const std::vector<std::string>& list,
                        const std::string& profilename, const ProfileFields& fields);
// The Save button: a name not in the list (letter case not counting) is added at its end, even
// an empty one; then SaveProfile. Returns the name the profile box shows afterwards.
std::string SaveProfileAndList(TIniSettings& ini, std::vector<std::string>& list,
                               const std::string& profilename, const ProfileFields& fields);
// Erases the profile's section and takes the name out of the list; false, and nothing changed,
// when the name is not in the list (letter case not counting).
bool DeleteProfile(TIniSettings& ini, std::vector<std::string>& list,
                   const std::string& profilename);

// The recovery-record percentage brought into 1 to 10.
int ClampRecoveryPercent(int percent);

// The fields as the archive job reads them.
JobSettings JobSettingsOf(const ProfileFields& fields, bool runFlag, bool quitFlag);

} // namespace vd
