#include "recovery_inputs.h"

#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"

#include <filesystem>

namespace vd {

namespace {

std::string passwordSwitch(const std::string& password) {
    return password.empty() ? "-p-" : "-p" + password;
}

} // namespace

bool IsZipFile(const std::string& archive) {
    const size_t slash = archive.rfind(PathDelim);
    const size_t dot = archive.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = archive.substr(dot);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension == ".ZIP";
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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

} // namespace vd
