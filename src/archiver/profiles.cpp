/*
 * Keeps profiles in the settings file: a numbered list of names in the shared section, and one
 * section per profile for its fields. The list lives in memory between calls; SaveProfile writes
 * it out whole, and ReadProfileList builds it again. The password passes through CryptPassword in
 * both directions, so ProfileFields holds it in plain form. JobSettingsOf then carries the fields
 * over to an archive job.
 */
#include "profiles.h"

#include "archiver_text.h"
#include "crypt_password.h"
#include "ini_settings.h"
#include "text_case.h"

#include <algorithm>

namespace vd {

namespace {

// Left out of the list read back, although a profile of that name can be saved.
constexpr char reservedListName[] = "LastProfile";

} // namespace

std::string ProfileSection(const std::string& profilename) {
    return "Profile: " + profilename;
}

std::vector<std::string> ReadProfileList(TIniSettings& ini) {
    std::vector<std::string> list;
    // A damaged or hostile count must not keep the program reading for hours.
    const int count = std::min(ini.readinteger("NumProfiles", 0, SettingsSection), MaxProfiles);
    // A negative count runs no turn at all. Since skipped names leave no gap, a name's position in
    // the list can be lower than its number in the file.
    for (int i = 0; i < count; ++i) {
        std::string name = ini.readstring("ProfileName" + std::to_string(i), "", SettingsSection);
        if (!name.empty() && name != reservedListName)
            list.push_back(std::move(name));
    }
    return list;
}

std::string ReadLastProfileName(TIniSettings& ini) {
    return ini.readstring("LastProfileName", "", SettingsSection);
}

// Gives the first match when several names differ only in letter case.
int IndexOfProfile(const std::vector<std::string>& list, const std::string& profilename) {
    auto it = std::find_if(list.begin(), list.end(), [&](const std::string& name) {
        return SameTextIgnoringCase(name, profilename);
    });
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

ProfileFields ReadProfile(TIniSettings& ini, const std::string& profilename) {
    const std::string section = ProfileSection(profilename);
    ProfileFields f;
    f.rarexe = ini.readstring("PathToRar", "", section);
    f.origarchive = ini.readstring("BaseArchiveFile", "", section);
    f.path = ini.readstring("SearchPath", "", section);
    f.incremarchivename = ini.readstring("OutArchiveFile", "", section);
    f.excludeext = ini.readstring("ExcludeExtensions", "", section);
    // The false asks CryptPassword to decrypt; SaveProfile passes true to encrypt.
    f.pw = CryptPassword(ini.readstring("Password", "", section), false);
    f.onlinedrive = ini.readstring("OnlineDriveURL", "", section);
    f.recursive = ini.readbool("Recursive", true, section);
    f.readshared = ini.readbool("ReadShared", true, section);
    f.recovery = ini.readbool("Recovery", true, section);
    // Read from the shared section, not the profile's own, so saving any profile changes this
    // value for all of them.
    f.recovpercent = ini.readinteger("RecoveryPercent", 5, SettingsSection);
    f.maxcompress = ini.readbool("MaxCompress", true, section);
    f.excludedirs = ini.readstring("ExcludeDirectories", "", section);
    return f;
}

std::string SaveProfile(TIniSettings& ini, const std::vector<std::string>& list,
                        const std::string& profilename, const ProfileFields& f) {
    // Trim serves only the test for blankness: " Home " is saved with its spaces, while "   "
    // becomes "Untitled".
    const std::string name = Trim(profilename).empty() ? UntitledProfileName : profilename;
    // This count bounds what ReadProfileList reads, so ProfileName keys left over from a longer
    // list are ignored.
    ini.writeinteger("NumProfiles", static_cast<int32_t>(list.size()), SettingsSection);
    for (size_t i = 0; i < list.size(); ++i)
        ini.writestring("ProfileName" + std::to_string(i), list[i], SettingsSection);
    ini.writestring("LastProfileName", name, SettingsSection);

    const std::string section = ProfileSection(name);
    ini.writestring("PathToRar", f.rarexe, section);
    ini.writestring("BaseArchiveFile", f.origarchive, section);
    ini.writestring("SearchPath", f.path, section);
    ini.writestring("OutArchiveFile", f.incremarchivename, section);
    ini.writestring("ExcludeExtensions", f.excludeext, section);
    // Holds the same text as "ExcludeDirectories" below, which is the key ReadProfile reads; a
    // change to the one should go to the other too.
    ini.writestring("ExcludeDir", f.excludedirs, section);
    ini.writestring("Password", CryptPassword(f.pw, true), section);
    ini.writestring("OnlineDriveURL", f.onlinedrive, section);
    ini.writebool("Recursive", f.recursive, section);
    ini.writebool("ReadShared", f.readshared, section);
    ini.writebool("Recovery", f.recovery, section);
    ini.writeinteger("RecoveryPercent", f.recovpercent, SettingsSection);
    ini.writebool("MaxCompress", f.maxcompress, section);
    ini.writestring("ExcludeDirectories", f.excludedirs, section);
    return name;
}

std::string SaveProfileAndList(TIniSettings& ini, std::vector<std::string>& list,
                               const std::string& profilename, const ProfileFields& fields) {
    // A name that differs only in letter case counts as present, so the list keeps the spelling it
    // already has.
    if (IndexOfProfile(list, profilename) < 0)
        list.push_back(profilename);
    return SaveProfile(ini, list, profilename, fields);
}

bool DeleteProfile(TIniSettings& ini, std::vector<std::string>& list,
                   const std::string& profilename) {
    // Looked up before anything is touched, so an unknown name leaves both the file and the list
    // as they were.
    const int index = IndexOfProfile(list, profilename);
    if (index < 0)
        return false;
    ini.EraseSection(ProfileSection(profilename));
    // Changes only the caller's list; the names and the count in the file are rewritten by the
    // next SaveProfile.
    list.erase(list.begin() + index);
    return true;
}

// 0 gives 1, 7 stays 7 and 25 gives 10.
int ClampRecoveryPercent(int percent) {
    return std::clamp(percent, 1, 10);
}

// Copies the values as they are: the percentage is not clamped here, and the online drive address
// is not passed on.
JobSettings JobSettingsOf(const ProfileFields& f, bool runFlag, bool quitFlag) {
    JobSettings s;
    s.rarexe = f.rarexe;
    s.origarchive = f.origarchive;
    s.path = f.path;
    s.incremarchivename = f.incremarchivename;
    s.excludeext = f.excludeext;
    s.excludedirs = f.excludedirs;
    s.pw = f.pw;
    s.recursive = f.recursive;
    s.readshared = f.readshared;
    s.maxcompress = f.maxcompress;
    s.recovery = f.recovery;
    s.recovpercent = f.recovpercent;
    s.runFlag = runFlag;
    s.quitFlag = quitFlag;
    return s;
}

} // namespace vd
