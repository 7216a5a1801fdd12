#include "console_run.h"

#include "archive_job.h"
#include "archiver_text.h"
#include "arg_parser.h"
#include "automation.h"
#include "console_user_interface.h"
#include "ini_file.h"
#include "ini_settings.h"
#include "profiles.h"

#include <cstdlib>
#include <ctime>

namespace vd {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool DisplayAvailable() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

bool IsConsoleRun(const TCLArgParser& parser, bool displayAvailable) {
    return parser.IsArg("console") ||
           (!displayAvailable && parser.IsArg("run") && parser.IsArg("quit"));
}

int RunConsoleJob(const TCLArgParser& parser, std::ostream& err, JobServices services) {
    ConsoleUserInterface ui(err);
    TIniSettings ini;
    ini.setIniFileName("");
    ini.setProductName("Vardock");

    // What the window's start-up loads, then the command line over it.
    std::vector<std::string> profiles = ReadProfileList(ini);
    ProfileFields fields = ReadProfile(ini, ReadLastProfileName(ini));
    fields.recovpercent = ClampRecoveryPercent(fields.recovpercent);
    const std::time_t now = services.clock ? services.clock() : std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const Automation automation = ApplyCommandLine(parser, today, fields);
    fields.onlinedrive =
        OnlineDriveAddress(automation, fields.onlinedrive, ReadDefaultOnlineDriveURL(ini));
    ui.addSecret(fields.pw);
    ui.addSecret(Trim(fields.pw));

    ArchiveJob job(std::move(services));
    const JobResult result =
        job.Run(ui, DeferredRunMode(automation), JobSettingsOf(fields, true, true));
    if (!result.acceptedOutputName.empty())
        fields.incremarchivename = result.acceptedOutputName;

    try {
        SaveProfile(ini, profiles, "", fields);
    } catch (const SettingsError& e) {
        ui.MessageOK(e.what(), "The settings were not saved.");
    }
    return result.archiveWritten || result.nothingToAdd ? ConsoleExitSuccess : ConsoleExitFailure;
}

} // namespace vd
