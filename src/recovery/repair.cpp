#include "repair.h"

#include "exit_messages.h"
#include "file_utils.h"
#include "hourglass.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "rar_output.h"
#include "user_interface.h"
#include "verify.h"
#include "verify_zip.h"
#include "zip_tester.h"

#include <filesystem>
#include <set>

namespace vd {

namespace {

// Deletes a copy left by an earlier repair; false, after a message, when it stays.
bool removeEarlierCopy(UserInterface& ui, const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!ec)
        return true;
    ui.MessageOK("Cannot delete the copy of an earlier repair:\r\r" + path + "\r\r" + ec.message(),
                 "");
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

} // namespace

std::optional<std::string> Repair(UserInterface& ui, const RecoveryInputs& inputs,
                                  Verdict* verdict) {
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
            result = RepairPar2(ui, inputs.archive, par2File, inputs.password);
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
    auto report = RepairRar(ui, rarExe, inputs.archive, inputs.password);
    if (report)
        result = report->rfind("Archive has been successfully", 0) == 0 ? Verdict::Intact
                                                                        : Verdict::NotRepairable;
    return report;
}

Verdict RepairPar2(UserInterface& ui, const std::string& archive, const std::string& par2File,
                   const std::string& password) {
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(Par2ToolMissingText("repaired"), "");
        return Verdict::NotTested;
    }
    BusyScope busy;
    if (RunPar2Tool(ui, Par2VerifyArgs(*tool, par2File)) == 0) {
        ui.MessageOK("No need to repair.  Archive verifies OK.", "");
        return Verdict::Intact;
    }
    // The set calls the archive damaged. Believe it only when the archive's own test agrees: a
    // set left by another version of the archive would otherwise put that version back.
    if (IsZipFile(archive)) {
        const ZipTestResult test = TestZipArchive(archive, password);
        // An intact archive that the set still describes leaves only its state record to mend:
        // the tool then leaves the archive as it is.
        if (test.ok() && !Par2SetFitsArchive(ui, *tool, par2File, archive)) {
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
    const int code = RunPar2Tool(ui, Par2RepairArgs(*tool, par2File));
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
                                     const std::string& archive, const std::string& password) {
    const size_t slash = archive.rfind(PathDelim);
    const std::string folder = slash == std::string::npos ? "" : archive.substr(0, slash + 1);
    const std::string name = archive.substr(folder.size());
    const std::string fixed = folder + "fixed." + name;
    const std::string rebuilt = folder + "rebuilt." + name;
    if (!removeEarlierCopy(ui, fixed) || !removeEarlierCopy(ui, rebuilt))
        return std::nullopt;

    BusyScope busy;
    RarOutputCollector output;
    std::string startError;
    RunCaptured(
        ui, RarRepairArgs(rarExe, archive, password, folder.empty() ? "./" : folder),
        [&](std::string_view chunk) { output.append(chunk); }, &startError);
    if (!startError.empty()) {
        ui.MessageOK(RarCannotStartText(rarExe, startError), "");
        return std::nullopt;
    }

    std::string verdict;
    if (IsExistingFile(fixed))
        verdict = "Archive has been successfully recovered as \"fixed." + name + "\"";
    else if (IsExistingFile(rebuilt))
        verdict = "Archive has been partially repaired as \"rebuilt." + name + "\"";
    if (!verdict.empty())
        verdict += "\r\n" + std::string(83, '-') + "\r\n";
    return verdict + output.text();
}

} // namespace vd
