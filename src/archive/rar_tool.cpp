#include "rar_tool.h"

#include "file_utils.h"
#include "process_runner.h"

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

std::string RarExitText(int code) {
    switch (static_cast<RarExit>(code)) {
    case RarExit::Success:
        return "Successful operation";
    case RarExit::Warning:
        return "Non fatal error(s) occurred.";
    case RarExit::FatalError:
        return "A fatal error occurred.";
    case RarExit::CrcError:
        return "Invalid checksum. Data is damaged.";
    case RarExit::LockedArchive:
        return "Attempt to modify an archive locked by 'k' command.";
    case RarExit::WriteError:
        return "Write error.";
    case RarExit::OpenError:
        return "File open error.";
    case RarExit::UserError:
        return "Wrong command line option.";
    case RarExit::MemoryError:
        return "Not enough memory.";
    case RarExit::CreateError:
        return "File create error";
    case RarExit::NoFiles:
        return "No files matching the specified mask and options were found.";
    case RarExit::BadPassword:
        return "Wrong password.";
    case RarExit::UserBreak:
        return "User stopped the process.";
    }
    return "";
}

bool RarArchiveWritten(int code) {
    const auto exit = static_cast<RarExit>(code);
    return exit == RarExit::Success || exit == RarExit::Warning || exit == RarExit::OpenError;
}

std::string RarProgramToRun(const std::string& typed) {
    const std::string resolved = ResolveProgram(typed);
    return resolved.empty() ? typed : resolved;
}

std::string RarPasswordSwitch(const std::string& password) {
    return password.empty() ? "-p-" : "-p" + password;
}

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
    addSwitch(RarPasswordSwitch(in.password));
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

std::vector<std::string> RarTestArgs(const std::string& rarExe, const std::string& archive,
                                     const std::string& password) {
    return {rarExe, "t", RarPasswordSwitch(password), FileOperand(archive)};
}

std::vector<std::string> RarRepairArgs(const std::string& rarExe, const std::string& archive,
                                       const std::string& password, const std::string& folder) {
    return {rarExe, "r", RarPasswordSwitch(password), FileOperand(archive), FileOperand(folder)};
}

std::vector<std::string> RarExtractArgs(const std::string& rarExe, const std::string& archive,
                                        const std::string& password, const std::string& folder) {
    return {rarExe,
            "x",
            "-o+",
            "-y",
            RarPasswordSwitch(password),
            FileOperand(archive),
            FileOperand(folder)};
}

RarRepairCopies RarRepairCopiesOf(const std::string& archive) {
    const size_t slash = archive.rfind(PathDelim);
    RarRepairCopies copies;
    copies.name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : archive.substr(0, slash + 1);
    copies.folder = folder.empty() ? "./" : folder;
    copies.fixed = folder + "fixed." + copies.name;
    copies.rebuilt = folder + "rebuilt." + copies.name;
    return copies;
}

namespace {

// A percentage figure ends at a blank; a line break ends it too, so that removing a figure at
// the start of a line never eats the end of the line before it.
bool endsFigure(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

void AppendRarOutput(std::string& output, std::string_view chunk) {
    std::string s;
    s.reserve(chunk.size());
    for (char c : chunk) {
        if (c == '\b')
            s += "   ";
        else if (c != '\0')
            s += c;
    }
    size_t percent = s.find('%');
    while (percent != std::string::npos) {
        size_t start = percent;
        while (start > 0 && !endsFigure(s[start - 1]))
            --start;
        s.erase(start, percent + 1 - start);
        percent = s.find('%', start);
    }
    output += s;
    output += '\r';
}

namespace {

// Where an incomplete UTF-8 sequence at the end of s begins, or s.size() when there is none.
size_t incompleteTail(const std::string& s) {
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const size_t length = (c & 0xE0) == 0xC0   ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 1;
        if (length <= back)
            return s.size();
        // The word the character belongs to waits with it, so that no chunk's carriage return
        // falls inside the word.
        size_t start = s.size() - back;
        while (start > 0 && !endsFigure(s[start - 1]) && s[start - 1] != '\b')
            --start;
        return start;
    }
    return s.size();
}

} // namespace

void RarOutputCollector::append(std::string_view chunk) {
    std::string whole = pending_ + std::string(chunk);
    const size_t tail = incompleteTail(whole);
    pending_ = whole.substr(tail);
    whole.resize(tail);
    if (!whole.empty() || pending_.empty())
        AppendRarOutput(output_, whole);
}

std::string RarOutputCollector::text() const {
    if (pending_.empty())
        return output_;
    std::string rest;
    AppendRarOutput(rest, pending_);
    return output_ + rest;
}

void RarProblemCollector::add(std::string_view chunk) {
    for (const char c : chunk) {
        if (c != '\r' && c != '\n') {
            // A line longer than any RAR writes is cut rather than held whole.
            if (line_.size() < 4096)
                line_ += c;
            continue;
        }
        takeLine();
    }
}

void RarProblemCollector::takeLine() {
    const std::string line = Trim(line_);
    line_.clear();
    if (line.empty())
        return;
    // "Cannot open <file>" is followed by the system's reason on a line of its own.
    const bool problem = line.starts_with("Cannot ") || line.starts_with("WARNING") ||
                         line.starts_with("ERROR") || line.find("rror:") != std::string::npos;
    if (problem || reasonFollows_)
        problems_ += (problems_.empty() ? "" : "\n") + line;
    reasonFollows_ = line.starts_with("Cannot open ");
}

std::string RarProblemCollector::text() {
    takeLine();
    return problems_;
}

std::string RarProblemLines(const std::string& output) {
    RarProblemCollector collector;
    collector.add(output);
    return collector.text();
}

} // namespace vd
