#include "recovery_inputs.h"

#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"

namespace vd {

namespace {

std::string passwordSwitch(const std::string& password) {
    return password.empty() ? "-p-" : "-p" + password;
}

} // namespace

std::string RarProgramToRun(const std::string& typed) {
    const std::string resolved = ResolveProgram(typed);
    return resolved.empty() ? typed : resolved;
}

std::string UntrustedPar2SetText(const std::string& reason) {
    return "The PAR2 recovery files beside the archive are not used:\r\r" + reason +
           ".\r\rAnother user could have put them there; a repair from them could replace the "
           "archive with other content.";
}

bool IsZipFile(const std::string& archive) {
    return UpperExtension(archive) == ".ZIP";
}

std::vector<std::string> RarTestArgs(const std::string& rarExe, const std::string& archive,
                                     const std::string& password) {
    return {rarExe, "t", passwordSwitch(password), FileOperand(archive)};
}

std::vector<std::string> RarRepairArgs(const std::string& rarExe, const std::string& archive,
                                       const std::string& password, const std::string& folder) {
    return {rarExe, "r", passwordSwitch(password), FileOperand(archive), FileOperand(folder)};
}

std::string FileNotFoundText(const std::string& archive) {
    return "File not found:\r\r" + archive;
}

std::string Par2ToolMissingText(const std::string& action) {
    return "The PAR2 tool was not found, so the archive cannot be " + action + ".\r\rLooked for " +
           Par2ToolSearchText(AppPath) + ".";
}

std::string RarCannotStartText(const std::string& rarExe, const std::string& reason) {
    return "Cannot run RAR's program:\r\r" + rarExe + "\r\r" + reason;
}

} // namespace vd
