/*
 * Builds the message texts that verification and repair share, and decides by the file name
 * whether an archive counts as ZIP.
 */
#include "recovery_inputs.h"

#include "file_utils.h"
#include "par2_tool.h"

namespace vd {

std::string UntrustedPar2SetText(const std::string& reason) {
    // The reason is set into the text and a full stop follows it, so it should come without one.
    return "The PAR2 recovery files beside the archive are not used:\r\r" + reason +
           ".\r\rAnother user could have put them there; a repair from them could replace the "
           "archive with other content.";
}

bool IsZipFile(const std::string& archive) {
    return UpperExtension(archive) == ".ZIP";
}

std::string FileNotFoundText(const std::string& archive) {
    return "File not found:\r\r" + archive;
}

std::string Par2ToolMissingText(const std::string& action) {
    // The action completes the sentence, so it must be a participle such as "repaired".
    return "The PAR2 tool was not found, so the archive cannot be " + action + ".\r\rLooked for " +
           Par2ToolSearchText(AppPath) + ".";
}

std::string RarCannotStartText(const std::string& rarExe, const std::string& reason) {
    return "Cannot run RAR's program:\r\r" + rarExe + "\r\r" + reason;
}

} // namespace vd
