#include "repair.h"

#include "exit_messages.h"
#include "file_utils.h"
#include "hourglass.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "rar_output.h"
#include "user_interface.h"

#include <filesystem>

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

} // namespace

std::optional<std::string> Repair(UserInterface& ui, const RecoveryInputs& inputs) {
    if (!IsExistingFile(inputs.archive)) {
        ui.MessageOK(FileNotFoundText(inputs.archive), "");
        return std::nullopt;
    }
    if (IsZipFile(inputs.archive)) {
        const std::string par2File = Par2FileName(inputs.archive);
        if (IsExistingFile(par2File))
            RepairPar2(ui, par2File);
        else
            ui.MessageOK("PAR2 Recovery File not found:\r\r" + par2File +
                             "\r\rIf there is no PAR2 recovery file, try recovering the file "
                             "with either Winzip or Winrar.",
                         "");
        return std::nullopt;
    }
    if (!IsExistingFile(inputs.rarExe)) {
        ui.MessageOK("RAR.EXE not found:\r\r" + inputs.rarExe, "");
        return std::nullopt;
    }
    return RepairRar(ui, inputs.rarExe, inputs.archive, inputs.password);
}

void RepairPar2(UserInterface& ui, const std::string& par2File) {
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(Par2ToolMissingText("repaired"), "");
        return;
    }
    BusyScope busy;
    if (RunConsoleProgram(Par2VerifyArgs(*tool, par2File)) == 0) {
        ui.MessageOK("No need to repair.  Archive verifies OK.", "");
        return;
    }
    const int code = RunConsoleProgram(Par2RepairArgs(*tool, par2File));
    if (code == 0)
        ui.MessageOK("File was successfully repaired.", "");
    else
        Par2RepairMessage(ui, tool->kind, code);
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

    std::string output;
    RunCaptured(ui, RarRepairArgs(rarExe, archive, password, folder.empty() ? "./" : folder),
                [&](std::string_view chunk) { AppendRarOutput(output, chunk); });

    std::string verdict;
    if (IsExistingFile(fixed))
        verdict = "Archive has been successfully recovered as \"fixed." + name + "\"";
    else if (IsExistingFile(rebuilt))
        verdict = "Archive has been partially repaired as \"rebuilt." + name + "\"";
    if (!verdict.empty())
        verdict += "\r\n" + std::string(83, '-') + "\r\n";
    return verdict + output;
}

} // namespace vd
