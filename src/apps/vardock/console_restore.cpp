/*
 * Carries out a restore from the command line, from the parsed arguments to the exit code.
 * RunConsoleRestore settles the usage, the password and RAR program, the backup set, the point,
 * the wanted parts and the target folder in that order, and only then calls RestorePointTo; a
 * failure at one of these earlier steps returns before a file is restored. What it settles is
 * gathered in one RestoreOptions. The list of points goes to out and the messages and the summary
 * to err, so a script can read the list alone.
 */
#include "console_restore.h"

#include "command_options.h"
#include "console_signals.h"
#include "console_user_interface.h"
#include "ini_settings.h"
#include "password_source.h"
#include "printable_text.h"
#include "profiles.h"
#include "restore_command.h"
#include "restore_engine.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

namespace vd {

namespace {

// The stored profile's password and RAR program, as the archive job would use them: the profile
// named, else the last one used. Nothing when a profile is named that is not stored.
std::optional<ProfileFields> storedProfile(const std::string& name) {
    TIniSettings ini;
    ini.setIniFileName("");
    ini.setProductName("Vardock");
    // Without a name there is always a result, the last profile used. Nothing is returned only for
    // a name that is not stored, so the caller's message can blame -profile.
    if (name.empty())
        return ReadProfile(ini, ReadLastProfileName(ini));
    const std::vector<std::string> profiles = ReadProfileList(ini);
    const int index = IndexOfProfile(profiles, name);
    if (index < 0)
        return std::nullopt;
    return ReadProfile(ini, profiles[static_cast<size_t>(index)]);
}

// Whether a relative name is in the tree, as an entry or as a folder above entries.
bool inTree(const std::vector<RestoreTreeEntry>& tree, const std::string& name) {
    // The binary search needs the tree sorted by path in plain string order; in another order it
    // would miss entries that are there.
    const auto exact = std::lower_bound(
        tree.begin(), tree.end(), name,
        [](const RestoreTreeEntry& e, const std::string& n) { return e.path < n; });
    if (exact != tree.end() && exact->path == name)
        return true;
    // The slash keeps "doc" from matching "docs/a.txt", while "docs" becomes "docs/" and matches
    // it. The whole tree is searched because "docs-old" sorts between "docs" and "docs/a.txt", so
    // the entry that the binary search found need not be one below the folder.
    const std::string below = name + "/";
    return std::any_of(tree.begin(), tree.end(),
                       [&](const RestoreTreeEntry& e) { return e.path.starts_with(below); });
}

std::string pointText(const RestorePoint& point) {
    return LocalDateText(point.jobTime) + " " + LocalTimeText(point.jobTime) + " (" +
           PointSourceName(point) + ")";
}

void listLines(std::ostream& err, const std::string& heading,
               const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    // Line breaks inside an entry are escaped, so a file name that holds one still takes a single
    // line and cannot pass for two files.
    err << heading << '\n';
    for (const std::string& line : lines)
        err << "  " << PrintableText(line, LineBreaks::Escape) << '\n';
}

} // namespace

int RunConsoleRestore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::optional<std::string>& environmentPassword) {
    const RestoreCommandParse parse = ParseRestoreCommand(args);
    const PasswordChoice password = ChoosePassword(ParseCommandOptions(args), environmentPassword);
    // Only one error is shown, and one in the restore options comes before one in the password
    // options.
    const std::string usageError = !parse.usageError.empty() ? parse.usageError : password.error;
    if (!usageError.empty()) {
        err << "vardock: " << usageError << "\nSee vardock --help.\n";
        return RestoreExitUsage;
    }
    const RestoreCommand& command = parse.command;
    ConsoleUserInterface ui(err);

    RestoreOptions options;
    options.target = command.target;
    options.overwrite = command.overwrite ? OverwriteRule::Replace : OverwriteRule::Skip;
    options.rarProgram = command.rarexe;
    options.password = password.password.value_or("");
    try {
        // The settings are read only when something has to come from them: no password given, no
        // RAR program given, or a profile named. What the command line gave still wins over the
        // profile, field by field.
        if (!password.password || command.rarexe.empty() || !command.profile.empty()) {
            const std::optional<ProfileFields> stored = storedProfile(command.profile);
            if (!stored) {
                err << "vardock: -profile \"" << command.profile
                    << "\": no stored profile has that name.\nSee vardock --help.\n";
                return RestoreExitUsage;
            }
            options.password = password.password.value_or(stored->pw);
            if (options.rarProgram.empty())
                options.rarProgram = stored->rarexe;
        }
    } catch (const std::exception& e) {
        // A damaged settings file only costs the stored password.
        ui.MessageOK("The settings could not be read.", e.what());
    }

    RestoreSet set;
    try {
        set = FindRestorePoints(command.base);
    } catch (const std::exception& e) {
        ui.MessageOK("The backup set cannot be read.", e.what());
        return RestoreExitNothing;
    }
    for (const std::string& warning : set.warnings)
        ui.MessageOK(warning, "");
    if (set.points.empty()) {
        ui.MessageOK("The backup set has no archive to restore from.", command.base);
        return RestoreExitNothing;
    }
    // Listing ends here, before a point is chosen or the target folder is made, so it changes
    // nothing on the disk.
    if (command.list) {
        for (const RestorePoint& point : set.points)
            out << PrintableText(RestorePointLine(point), LineBreaks::Escape) << '\n';
        return RestoreExitDone;
    }

    size_t point = set.points.size() - 1;
    if (command.at) {
        // An index past the last point is the answer for a day before the first backup.
        point = PointOnOrBefore(set, command.at->year, command.at->month, command.at->day);
        if (point >= set.points.size()) {
            char day[48];
            std::snprintf(day, sizeof day, "%04d-%02d-%02d", command.at->year, command.at->month,
                          command.at->day);
            ui.MessageOK(std::string("No backup was made on or before ") + day + ".",
                         "The first one is from " + pointText(set.points.front()) + ".");
            return RestoreExitNothing;
        }
    }

    bool someNotFound = false;
    // The tree is read only to check the -only names. Names that are not in it are reported and
    // dropped, and the others are still restored; the run ends here only when none is left.
    if (!command.only.empty()) {
        std::vector<RestoreTreeEntry> tree;
        try {
            tree = PointTree(set, point);
        } catch (const std::exception& e) {
            ui.MessageOK("The backup's list of files cannot be read.", e.what());
            return RestoreExitNothing;
        }
        for (const std::string& name : command.only) {
            if (inTree(tree, name)) {
                options.only.push_back(name);
                continue;
            }
            someNotFound = true;
            ui.MessageOK("Not in the backup of " + pointText(set.points[point]) + ":", name);
        }
        if (options.only.empty())
            return RestoreExitNothing;
    }

    std::error_code error;
    // A folder that exists already is no error here; a file of that name, or a missing right to
    // write, is.
    std::filesystem::create_directories(options.target, error);
    if (error) {
        ui.MessageOK("The folder to restore into cannot be made:",
                     options.target + "\n" + error.message());
        return RestoreExitNothing;
    }

    err << PrintableText("Restoring the state of " + pointText(set.points[point]) + " into " +
                         options.target)
        << '\n';
    RestoreResult result;
    options.stop = &StopOnSignals();
    try {
        result = RestorePointTo(ui, set, point, options);
    } catch (const std::exception& e) {
        ui.MessageOK("The restore stopped.", e.what());
        return RestoreExitNothing;
    }

    err << "Restored: " << result.restored << ", already in place: " << result.unchanged
        << ", skipped: " << result.skipped.size() << ", failed: " << result.failed.size() << '\n';
    listLines(err, "Skipped, as they exist and differ (-overwrite replaces them):", result.skipped);
    std::vector<std::string> failures;
    for (const RestoreProblem& problem : result.failed)
        failures.push_back(problem.path + ": " + problem.reason);
    listLines(err, "Failed:", failures);
    if (result.cancelled)
        err << "The restore was cancelled.\n";

    // The signal's exit code comes before the restore's own codes, but after the summary, so an
    // interrupted run still tells what it did.
    if (result.cancelled && StopSignal() != 0)
        return ExitCodeForSignal(StopSignal());
    // With 4 files in place already and 1 failed, the sum below is 4 and the code is
    // RestoreExitPartly; with 2 failed and nothing else it is 0 and the code is
    // RestoreExitNothing. A name that was not found keeps even a faultless restore from counting
    // as done.
    const bool complete =
        !result.cancelled && !someNotFound && result.skipped.empty() && result.failed.empty();
    if (complete)
        return RestoreExitDone;
    // Files kept as they were, or in place already, are not "nothing": the files are listed.
    return result.restored + result.unchanged + result.skipped.size() == 0 ? RestoreExitNothing
                                                                           : RestoreExitPartly;
}

} // namespace vd
