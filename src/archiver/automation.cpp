#include "automation.h"

#include "archiver_text.h"
#include "arg_parser.h"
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
    const size_t length = std::strftime(date, sizeof date, "%x", &today);
    std::string name(date, length);
    std::replace(name.begin(), name.end(), PathDelim, '-');
    return name + " outfile.rar";
}

Automation ApplyCommandLine(const TCLArgParser& parser, const std::tm& today,
                            ProfileFields& fields) {
    fields.rarexe = parser.GetArg("rarexe");
    fields.origarchive = parser.GetArg("origarchive");
    fields.path = parser.GetArg("path");
    fields.excludeext = parser.GetArg("excludeext");
    std::string excludedirs = parser.GetArg("excludedir");
    std::erase(excludedirs, '"');
    fields.excludedirs = excludedirs;
    fields.pw = parser.GetArg("pw");

    fields.incremarchivename = parser.GetArg("incremarchive");
    if (fields.incremarchivename.empty()) {
        const std::string automatic = MakeIncrementalName(fields.origarchive, today);
        fields.incremarchivename = !Trim(fields.origarchive).empty() && !automatic.empty()
                                       ? automatic
                                       : FallbackOutputName(today);
    }

    fields.recursive = parser.IsArg("recursive");
    fields.maxcompress = parser.IsArg("maxcompress");
    fields.recovery = parser.IsArg("recoveryrecord");
    fields.readshared = parser.IsArg("readshared");

    Automation automation;
    automation.run = parser.IsArg("run");
    automation.createbase = parser.IsArg("createbase");
    automation.quit = parser.IsArg("quit");
    automation.commandLineBase = fields.origarchive;
    automation.commandLineDrive = parser.GetArg("gdriveurl");
    return automation;
}

std::string OnlineDriveAddress(const Automation& automation, const std::string& loaded,
                               const std::string& defaultAddress) {
    if (!automation.commandLineDrive.empty())
        return automation.commandLineDrive;
    return loaded.empty() ? defaultAddress : loaded;
}

JobMode DeferredRunMode(const Automation& automation) {
    const bool baseExists = IsExistingFile(automation.commandLineBase);
    return automation.createbase && !baseExists ? JobMode::Base : JobMode::Incremental;
}

} // namespace vd
