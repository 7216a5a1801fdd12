#include "rar_command.h"

#include "file_utils.h"
#include "list_file.h"
#include "process_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vd {

namespace {

// Double quotes around an argument, as a command-line parser reads them back: a quote inside
// becomes \", and backslashes before a quote are doubled.
std::string quoteArgument(const std::string& arg) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string quotedIfNeeded(const std::string& arg) {
    return arg.find_first_of(" \t\"") == std::string::npos ? arg : quoteArgument(arg);
}

} // namespace

RarCommand BuildRarCommand(const RarCommandInput& in) {
    RarCommand cmd;
    auto add = [&cmd](const std::string& arg, const std::string& shown) {
        cmd.arguments.push_back(arg);
        cmd.commandLine += shown + " ";
    };
    auto addSwitch = [&add](const std::string& arg) { add(arg, quotedIfNeeded(arg)); };

    addSwitch("a");
    if (in.baseMode && in.recursive)
        addSwitch("-r");
    if (in.readShared)
        addSwitch("-dh");
    if (!in.baseMode)
        addSwitch("-u");
    addSwitch(in.maxCompress ? "-m5" : "-m3");
    // Links are archived as links, never followed.
    addSwitch("-ol");
    for (const std::string& item : in.excludedExtensions)
        addSwitch("-x*" + item);
    if (!in.excludeListFile.empty())
        add("-x@" + in.excludeListFile, "-x@" + quoteArgument(in.excludeListFile));
    for (const std::string& file : in.excludedFiles)
        add("-x" + file, "-x" + quoteArgument(file));
    if (!in.password.empty())
        addSwitch("-p" + in.password);
    if (in.recovery)
        addSwitch("-rr" + std::to_string(in.recoveryPercent) + "%");

    // A name typed with a leading '-' must stay a name, not become one of RAR's switches.
    const std::string output = FileOperand(in.outputName);
    cmd.arguments.push_back(output);
    cmd.commandLine += quoteArgument(output);
    if (in.baseMode) {
        const std::string mask = FileOperand(JoinPath(in.searchPath, "*.*"));
        cmd.arguments.push_back(mask);
        cmd.commandLine += " " + quoteArgument(mask);
    } else {
        cmd.arguments.push_back("@" + in.listFile);
        cmd.commandLine += "  @" + quoteArgument(in.listFile);
    }
    return cmd;
}

ExcludeListResult WriteExcludeListFile(const std::string& path,
                                       const std::vector<std::string>& folders) {
    if (folders.empty())
        return ExcludeListResult::NotNeeded;
    std::unique_ptr<FILE, int (*)(FILE*)> file(CreateFreshFile(path), &std::fclose);
    if (!file)
        return ExcludeListResult::CannotCreate;
    for (const std::string& folder : folders) {
        const std::string line = folder + PathDelim + "\n";
        if (std::fputs(line.c_str(), file.get()) < 0 || std::fflush(file.get()) != 0)
            throw FileError("Cannot write file \"" + path + "\". " + std::strerror(errno));
    }
    return ExcludeListResult::Written;
}

} // namespace vd
