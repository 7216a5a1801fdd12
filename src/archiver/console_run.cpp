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

std::string UsageText() {
    return R"(Usage: vardock [options]

Backs up a folder into a base archive (ZIP or RAR) and later into dated incremental archives that
hold only the files that are new or changed since the base. Without options the window opens with
the last profile; options replace the profile's values.

  -origarchive FILE     the base archive (.zip or .rar)
  -path FOLDER          the folder to back up
  -incremarchive FILE   the incremental archive to write (default: a dated name beside the base)
  -excludeext LIST      extensions to leave out, e.g. ".tmp .bak"
  -excludedir LIST      folders to leave out, comma-separated
  -pw PASSWORD          the archive password
  -rarexe FILE          the RAR program, for RAR archives
  -gdriveurl URL        the online-drive address
  -recursive            include subfolders
  -readshared           read files that are in use
  -recoveryrecord       add a recovery record (RAR) or PAR2 files (ZIP)
  -maxcompress          maximum compression
  -createbase           create the base archive when it does not exist yet
  -run                  start the job once the window has appeared
  -quit                 end once the job has written its archive
  -console              run the job without a window: messages go to standard error and
                        questions are answered by themselves (Yes only to creating a missing
                        output folder); -run -quit without a display does the same

Exit codes without a window: 0 when the archive was written or nothing was new or changed,
1 when a check stopped the job or no archive was written.
)";
}

} // namespace vd
