/*
 * Turns the parsed command line into profile fields and a small record of what to do unattended. A
 * stored profile has to be in the fields before ApplyCommandLine runs, because over one it
 * replaces only what was given. The Automation it returns is then read by OnlineDriveAddress and
 * DeferredRunMode.
 */
#include "automation.h"

#include "archiver_text.h"
#include "command_options.h"
#include "file_utils.h"
#include "incremental_name.h"
#include "ini_settings.h"
#include "profiles.h"

#include <algorithm>

namespace vd {

std::string ReadDefaultOnlineDriveURL(TIniSettings& ini) {
    return ini.readstring("DefaultOnlineDriveURL", DefaultOnlineDriveURL, SettingsSection);
}

std::string FallbackOutputName(const std::tm& today) {
    char date[64];
    // strftime returns 0 when the date does not fit, which leaves just " outfile.rar". In the C
    // locale, 14 March 2025 gives "03/14/25" and so "03-14-25 outfile.rar".
    const size_t length = std::strftime(date, sizeof date, "%x", &today);
    std::string name(date, length);
    std::replace(name.begin(), name.end(), PathDelim, '-');
    return name + " outfile.rar";
}

Automation ApplyCommandLine(const CommandOptions& options, const std::tm& today,
                            ProfileFields& fields, bool overStoredProfile) {
    // Without a stored profile the field takes Value's result even for an absent option, so
    // nothing it held before survives.
    auto text = [&](std::string& field, std::string_view name) {
        if (!overStoredProfile || options.Has(name))
            field = options.Value(name);
    };
    auto check = [&](bool& field, std::string_view name) {
        if (!overStoredProfile || options.Has(name))
            field = options.Has(name);
    };
    text(fields.rarexe, "rarexe");
    text(fields.origarchive, "origarchive");
    text(fields.path, "path");
    text(fields.excludeext, "excludeext");
    if (!overStoredProfile || options.Has("excludedir")) {
        std::string excludedirs = options.Value("excludedir");
        std::erase(excludedirs, '"');
        fields.excludedirs = excludedirs;
    }
    text(fields.pw, "pw");

    // A stored output name is the one of an earlier day: the dated name is made afresh.
    fields.incremarchivename = options.Value("incremarchive");
    if (fields.incremarchivename.empty()) {
        // Needs origarchive already settled above: over a stored profile without -origarchive, the
        // name is made from the stored base.
        const std::string automatic = MakeIncrementalName(fields.origarchive, today);
        fields.incremarchivename = !Trim(fields.origarchive).empty() && !automatic.empty()
                                       ? automatic
                                       : FallbackOutputName(today);
    }

    check(fields.recursive, "recursive");
    check(fields.maxcompress, "maxcompress");
    check(fields.recovery, "recoveryrecord");
    check(fields.readshared, "readshared");

    Automation automation;
    automation.run = options.Has("run");
    automation.createbase = options.Has("createbase");
    automation.quit = options.Has("quit");
    // Copied from the field, not from the option, so over a stored profile without -origarchive
    // this is the stored base.
    automation.commandLineBase = fields.origarchive;
    automation.commandLineDrive = options.Value("gdriveurl");
    return automation;
}

std::string OnlineDriveAddress(const Automation& automation, const std::string& loaded,
                               const std::string& defaultAddress) {
    if (!automation.commandLineDrive.empty())
        return automation.commandLineDrive;
    return loaded.empty() ? defaultAddress : loaded;
}

JobMode DeferredRunMode(const Automation& automation) {
    // The disk is asked at the time of the call, so a base that appeared after the options were
    // read makes the job incremental.
    const bool baseExists = IsExistingFile(automation.commandLineBase);
    return automation.createbase && !baseExists ? JobMode::Base : JobMode::Incremental;
}

} // namespace vd
