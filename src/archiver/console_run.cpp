/*
 * Runs one archive job without a window, from the command line's words to an exit code.
 * RunConsoleJob turns down an unusable command line, password choice or profile name first, then
 * lays the command line over a profile's fields and hands the resulting settings to an ArchiveJob.
 * The log goes to err and the dry run's list to out, so a script can read the list alone. The
 * signal number kept by console_signals is read after the job and shapes both the exit code and
 * the closing words.
 */
#include "console_run.h"

#include "archive_job.h"
#include "archiver_text.h"
#include "automation.h"
#include "command_options.h"
#include "console_signals.h"
#include "console_user_interface.h"
#include "file_utils.h"
#include "ini_file.h"
#include "ini_settings.h"
#include "password_source.h"
#include "printable_text.h"
#include "profiles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vd {

namespace {

// Gives 19 characters for a four-digit year, such as "2024-06-19 08:05:00", so the buffer has room
// to spare. localtime_r fills the local struct instead of one shared by the whole process.
std::string localDateTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// New leaves the switch and shares the last return, so the function has a text to return whatever
// value comes in.
const char* reasonText(ChangeReason reason) {
    switch (reason) {
    case ChangeReason::SizeChanged:
        return "size changed";
    case ChangeReason::TimeChanged:
        return "time changed";
    case ChangeReason::New:
        break;
    }
    return "new";
}

// A file that cannot be looked up counts as 0 bytes: the size is only told in the log's last line
// and must not fail a finished run.
uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// wouldWrite stands in for archiveWritten in a dry run. With nothingToAdd set and nothing left
// out, an incremental job gives 0 and a base job gives 1.
int exitCodeOf(const JobResult& result, JobMode mode) {
    if (result.archiveWritten || result.wouldWrite)
        return result.partial() ? ConsoleExitPartial : ConsoleExitSuccess;
    // Nothing new is a good night; a base job that finds nothing to archive wrote no base.
    if (result.nothingToAdd && mode == JobMode::Incremental)
        return result.partial() ? ConsoleExitPartial : ConsoleExitSuccess;
    return ConsoleExitFailure;
}

// The tests before the switch look at the result, not the code: a code other than success or
// partial ends in the default text, which would deny an archive that was written and kept.
std::string outcomeText(int code, const JobResult& result) {
    if (result.cancelled)
        return "cancelled: no archive written, an existing one as it was";
    // A stop that came once the archive was complete keeps it; the run still did not end by
    // itself.
    if (StopSignal() != 0 && result.archiveWritten)
        return result.partial() ? "stopped: the archive is kept, but something was left out or "
                                  "not made, see the messages above"
                                : "stopped: the archive is complete and kept";
    switch (code) {
    case ConsoleExitSuccess:
        return result.nothingToAdd ? "nothing new" : "success";
    case ConsoleExitPartial:
        return "partial: something was left out or not made, see the messages above";
    default:
        return "failed: no archive written";
    }
}

// The files the dry run found, one a line: why, size in bytes, path; then the totals.
void listDryRun(std::ostream& out, const std::vector<ScanItem>& items, const std::string& archive) {
    uint64_t total = 0;
    for (const ScanItem& item : items) {
        char head[48];
        // "size changed" fills the 12 columns exactly, which keeps the sizes aligned. Even a
        // 20-digit size makes a head of only 35 characters, so nothing is cut off.
        std::snprintf(head, sizeof head, "%-12s %15llu  ", reasonText(item.reason),
                      static_cast<unsigned long long>(item.size));
        // Line breaks in a name are escaped, or one file could take up two lines of the list.
        out << head << PathDelim << PrintableText(item.relativeName, LineBreaks::Escape) << '\n';
        total += item.size;
    }
    out << items.size() << (items.size() == 1 ? " item, " : " items, ") << SizeText(total)
        << " would be archived into \"" << archive << "\".\n";
}

} // namespace

bool IsConsoleRun(const CommandOptions& options, bool displayAvailable) {
    return options.Has("console") ||
           (!displayAvailable && options.Has("run") && options.Has("quit"));
}

int RunConsoleJob(const ConsoleRunInputs& inputs, std::ostream& out, std::ostream& err,
                  JobServices services) {
    // The steady clock measures the run, so setting the system time meanwhile does not change the
    // seconds reported.
    const auto started = std::chrono::steady_clock::now();
    const CommandOptions options = ParseCommandOptions(inputs.args);
    // Writes the error and hands back the usage code, so that a check can report and leave in one
    // return. It is used only before the job is made and before anything is saved.
    auto usage = [&err](const std::string& error) {
        err << "vardock: " << error << "\nSee vardock --help.\n";
        return ConsoleExitUsage;
    };
    if (const std::string error = CommandUsageError(options, false); !error.empty())
        return usage(error);
    const PasswordChoice password = ChoosePassword(options, inputs.environmentPassword);
    if (!password.error.empty())
        return usage(password.error);

    ConsoleUserInterface ui(err);
    TIniSettings ini;
    ini.setIniFileName("");
    ini.setProductName("Vardock");

    // What the window's start-up loads (or the profile asked for), then the command line over it.
    std::vector<std::string> profiles = ReadProfileList(ini);
    ProfileFields fields;
    const bool namedProfile = options.Has("profile");
    if (namedProfile) {
        // A negative index means no such name, and it must be turned away before the cast to
        // size_t below.
        const int index = IndexOfProfile(profiles, options.Value("profile"));
        if (index < 0)
            return usage("-profile \"" + options.Value("profile") +
                         "\": no stored profile has that name" +
                         (profiles.empty() ? " (none is stored)."
                                           : "; stored: " + JoinWithCommas(profiles) + "."));
        fields = ReadProfile(ini, profiles[static_cast<size_t>(index)]);
    } else {
        fields = ReadProfile(ini, ReadLastProfileName(ini));
    }
    fields.recovpercent = ClampRecoveryPercent(fields.recovpercent);
    // The date handed to ApplyCommandLine comes from the services' clock when there is one, so a
    // test can fix the day. The log lines read the system clock instead.
    const std::time_t now = services.clock ? services.clock() : std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const Automation automation = ApplyCommandLine(options, today, fields, namedProfile);
    // This comes after ApplyCommandLine, so a password chosen here replaces the one in the fields;
    // without one, the fields keep theirs.
    if (password.password)
        fields.pw = *password.password;
    fields.onlinedrive =
        OnlineDriveAddress(automation, fields.onlinedrive, ReadDefaultOnlineDriveURL(ini));

    const JobMode mode = DeferredRunMode(automation);
    const bool dryRun = options.Has("dryrun");
    // A base job writes to the base archive's field, an incremental one to its own output field.
    // This is the name before the job runs; one accepted during the run arrives in the result.
    const std::string archive =
        Trim(mode == JobMode::Base ? fields.origarchive : fields.incremarchivename);
    err << localDateTime(std::time(nullptr)) << ' ' << inputs.programTitle << ": "
        << (dryRun ? "dry run of the " : "") << (mode == JobMode::Base ? "base" : "incremental")
        << " job of \"" << Trim(fields.path) << "\" into \"" << archive << "\"\n";
    if (mode == JobMode::Base)
        err << "No base archive found at \"" << Trim(fields.origarchive)
            << "\": creating a new base archive.\n";

    JobSettings settings = JobSettingsOf(fields, true, true);
    settings.dryRun = dryRun;
    // A token set by the caller is kept. Otherwise StopOnSignals installs the handlers here, and
    // from then on SIGINT, SIGTERM and SIGHUP request a stop instead of ending the process at
    // once. This must come before services is moved into the job.
    if (!services.stop)
        services.stop = &StopOnSignals();
    ArchiveJob job(std::move(services));
    const JobResult result = job.Run(ui, mode, settings);
    if (dryRun && result.wouldWrite)
        listDryRun(out, job.CollectedItems(), archive);
    // Taken over before the save below, so that the stored fields name the output the job settled
    // on.
    if (!result.acceptedOutputName.empty())
        fields.incremarchivename = result.acceptedOutputName;

    // A stored profile run by name stays as it is; a dry run changes nothing at all. A password
    // given for this run only is not stored: "Untitled" keeps the one it had.
    if (!namedProfile && !dryRun) {
        // A failed save is only reported: the exit code tells how the archive fared, and that is
        // already decided.
        try {
            // Only the copy about to be saved gets the stored password back. The job has already
            // run with the one given, so the order matters.
            if (password.password)
                fields.pw = ReadProfile(ini, UntitledProfileName).pw;
            SaveProfile(ini, profiles, "", fields);
        } catch (const SettingsError& e) {
            ui.MessageOK(e.what(), "The settings were not saved.");
        }
    }

    // A signal is told by the exit code even when the archive it came too late to stop is kept:
    // a script must know that the run did not end by itself.
    const int code = StopSignal() != 0 ? ExitCodeForSignal(StopSignal()) : exitCodeOf(result, mode);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    err << localDateTime(std::time(nullptr)) << ' ' << inputs.programTitle
        << (dryRun ? " dry run finished: " : " finished: ");
    // The dry run is asked first, because it leaves no archive and would otherwise end in the last
    // branch. Its count is 0 unless the job would write, whatever was collected by then.
    if (dryRun)
        err << (result.wouldWrite ? job.CollectedItems().size() : 0) << " items would be archived, "
            << SizeText(result.bytesCollected) << " to read";
    else if (result.archiveWritten)
        err << result.filesAdded << (result.filesAdded == 1 ? " file" : " files") << " archived, "
            << SizeText(result.bytesCollected) << " read, " << SizeText(fileSize(result.outputName))
            << " written";
    else
        err << "no archive written";
    // A full success that took 12.34 seconds ends the line with ", 12.3 s; success (exit 0)".
    err << ", " << took << "; " << outcomeText(code, result) << " (exit " << code << ")\n";
    return code;
}

} // namespace vd
