#include "repair.h"

#include "exit_messages.h"
#include "file_utils.h"
#include "hourglass.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "rar_tool.h"
#include "state_record.h"
#include "user_interface.h"
#include "verify.h"
#include "verify_zip.h"
#include "zip_tester.h"

#include <filesystem>
#include <set>
#include <vector>

namespace vd {

namespace {

// Deletes a copy of RAR's repair ("an earlier repair", "the stopped repair"); false, after a
// message, when it stays.
bool removeRepairCopy(UserInterface& ui, const std::string& path, const std::string& whose) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!ec)
        return true;
    ui.MessageOK("Cannot delete the copy of " + whose + ":\r\r" + path + "\r\r" + ec.message(), "");
    return false;
}

// The numbered copies "<archive>.<n>" beside the archive, as the PAR2 tool names its backups.
std::set<std::string> numberedCopies(const std::string& archive) {
    std::set<std::string> copies;
    for (const std::string& suffix : FileSuffixesBeside(archive))
        if (suffix.size() > 1 && suffix[0] == '.' &&
            suffix.find_first_not_of("0123456789", 1) == std::string::npos)
            copies.insert(archive + suffix);
    return copies;
}

// A file the PAR2 tool may replace, as it was before the repair.
struct MendTarget {
    std::string path;
    bool existed = false;
    std::set<std::string> copiesBefore;
};

MendTarget mendTarget(const std::string& path) {
    return {path, IsAnythingAt(path), numberedCopies(path)};
}

// Undoes what a stopped repair did to a file: the damaged file that the tool renamed to a new
// numbered copy goes back in place of the half-written one; a file the tool began to create goes.
// Returns what could not be undone, "" when the file is as it was.
std::string putBack(const MendTarget& target) {
    std::vector<std::string> added;
    for (const std::string& copy : numberedCopies(target.path))
        if (!target.copiesBefore.count(copy))
            added.push_back(copy);
    std::error_code ec;
    if (added.empty()) {
        if (!target.existed)
            std::filesystem::remove(target.path, ec);
        return ec ? target.path + ": " + ec.message() : "";
    }
    // The tool renames a file once per run; more than one new copy leaves no way to tell which
    // held the original.
    if (added.size() == 1)
        std::filesystem::rename(added.front(), target.path, ec);
    if (added.size() == 1 && !ec)
        return "";
    std::string kept;
    for (const std::string& copy : added)
        kept += "\r" + copy;
    return target.path + (ec ? ": " + ec.message() : "") + "\rThe original is one of:" + kept;
}

} // namespace

std::optional<std::string> Repair(UserInterface& ui, const RecoveryInputs& inputs, Verdict* verdict,
                                  const StopToken* stop) {
    Verdict local = Verdict::NotTested;
    Verdict& result = verdict ? *verdict : local;
    result = Verdict::NotTested;
    if (!IsExistingFile(inputs.archive)) {
        ui.MessageOK(FileNotFoundText(inputs.archive), "");
        return std::nullopt;
    }
    if (IsZipFile(inputs.archive)) {
        const std::string par2File = Par2FileName(inputs.archive);
        const std::string untrusted = UntrustedPar2SetReason(inputs.archive);
        if (IsAnythingAt(par2File) && !untrusted.empty())
            ui.MessageOK(UntrustedPar2SetText(untrusted), "");
        else if (IsExistingFile(par2File))
            result = RepairPar2(ui, inputs.archive, par2File, inputs.password, stop);
        else
            ui.MessageOK("PAR2 Recovery File not found:\r\r" + par2File +
                             "\r\rIf there is no PAR2 recovery file, try recovering the file "
                             "with either Winzip or Winrar.",
                         "");
        return std::nullopt;
    }
    const std::string rarExe = RarProgramToRun(inputs.rarExe);
    if (!IsExistingFile(rarExe)) {
        ui.MessageOK("RAR.EXE not found:\r\r" + inputs.rarExe, "");
        return std::nullopt;
    }
    auto report = RepairRar(ui, rarExe, inputs.archive, inputs.password, stop);
    if (report)
        result = report->rfind("Archive has been successfully", 0) == 0 ? Verdict::Intact
                                                                        : Verdict::NotRepairable;
    return report;
}

Verdict RepairPar2(UserInterface& ui, const std::string& archive, const std::string& par2File,
                   const std::string& password, const StopToken* stop) {
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(Par2ToolMissingText("repaired"), "");
        return Verdict::NotTested;
    }
    BusyScope busy;
    if (RunPar2Tool(ui, Par2VerifyArgs(*tool, par2File), stop) == 0) {
        ui.MessageOK("No need to repair.  Archive verifies OK.", "");
        return Verdict::Intact;
    }
    // The set calls the archive damaged. Believe it only when the archive's own test agrees: a
    // set left by another version of the archive would otherwise put that version back.
    if (IsZipFile(archive)) {
        const ZipTestResult test = TestZipArchive(archive, password);
        // An intact archive that the set still describes leaves only its state record to mend:
        // the tool then leaves the archive as it is.
        if (test.ok() && !Par2SetFitsArchive(ui, *tool, par2File, archive, stop)) {
            ui.MessageOK(StalePar2RepairText, par2File);
            return Verdict::Intact;
        }
        if (test.wrongPassword()) {
            ui.MessageOK(ZipPasswordText(password),
                         "The archive was not repaired: without its password it cannot be told "
                         "whether the PAR2 file belongs to this version of it.");
            return Verdict::NotTested;
        }
    }
    const std::set<std::string> copiesBefore = numberedCopies(archive);
    // The state record is in the set when the archiver wrote one.
    const MendTarget targets[] = {mendTarget(archive), mendTarget(StateRecordPath(archive))};
    int code = -1;
    try {
        code = RunPar2Tool(ui, Par2RepairArgs(*tool, par2File), stop);
    } catch (const Cancelled&) {
        std::string failures;
        for (const MendTarget& target : targets)
            if (const std::string failure = putBack(target); !failure.empty())
                failures += (failures.empty() ? "" : "\r\r") + failure;
        if (!failures.empty())
            ui.MessageOK("The stopped repair could not be undone", failures);
        throw;
    }
    if (code != 0) {
        Par2RepairMessage(ui, tool->kind, code);
        return Verdict::NotRepairable;
    }
    std::string kept;
    for (const std::string& copy : numberedCopies(archive))
        if (!copiesBefore.count(copy))
            kept += (kept.empty() ? "" : "\r") + copy;
    ui.MessageOK("File was successfully repaired.",
                 kept.empty() ? "" : "The damaged archive was kept as:\r" + kept);
    return Verdict::Intact;
}

std::optional<std::string> RepairRar(UserInterface& ui, const std::string& rarExe,
                                     const std::string& archive, const std::string& password,
                                     const StopToken* stop) {
    const RarRepairCopies copies = RarRepairCopiesOf(archive);
    if (!removeRepairCopy(ui, copies.fixed, "an earlier repair") ||
        !removeRepairCopy(ui, copies.rebuilt, "an earlier repair"))
        return std::nullopt;

    BusyScope busy;
    RarOutputCollector output;
    const ProgramRun run =
        RunProgram(RarRepairArgs(rarExe, archive, password, copies.folder),
                   {.ui = &ui,
                    .onOutput = [&](std::string_view chunk) { output.append(chunk); },
                    .stop = stop});
    if (run.stopped) {
        // A copy cut short would pass for a repair.
        removeRepairCopy(ui, copies.fixed, "the stopped repair");
        removeRepairCopy(ui, copies.rebuilt, "the stopped repair");
        throw Cancelled();
    }
    if (!run.started()) {
        ui.MessageOK(RarCannotStartText(rarExe, run.startError), "");
        return std::nullopt;
    }

    std::string verdict;
    if (IsExistingFile(copies.fixed))
        verdict = "Archive has been successfully recovered as \"fixed." + copies.name + "\"";
    else if (IsExistingFile(copies.rebuilt))
        verdict = "Archive has been partially repaired as \"rebuilt." + copies.name + "\"";
    if (!verdict.empty())
        verdict += "\r\n" + std::string(83, '-') + "\r\n";
    return verdict + output.text();
}

} // namespace vd
