#include "par2_tool.h"

#include "file_utils.h"
#include "process_runner.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders usually pass the X_OK check as well.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A file name's suffix after the archive's name: ".par2" or ".vol<digits>+<digits>.par2".
bool isPar2SetSuffix(std::string_view suffix) {
    constexpr std::string_view ext = ".par2";
    if (suffix.size() < ext.size() ||
        !equalsIgnoringAsciiCase(suffix.substr(suffix.size() - ext.size()), ext))
        return false;
    // From here ".vol03+04.PAR2" shrinks to ".vol03+04" and then to "03+04", whose two halves must
    // both be digits.
    suffix.remove_suffix(ext.size());
    if (suffix.empty())
        return true;
    if (suffix.size() < 4 || !equalsIgnoringAsciiCase(suffix.substr(0, 4), ".vol"))
        return false;
    suffix.remove_prefix(4);
    const size_t plus = suffix.find('+');
    auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Splitting at the first plus sign is enough: a second one would land in the right half and
    // fail the digit test. Empty halves fail too.
    return plus != std::string_view::npos && digits(suffix.substr(0, plus)) &&
           digits(suffix.substr(plus + 1));
}

// The bytes of the files in all; none when one of them cannot be sized.
std::optional<uint64_t> totalSize(const std::string& archive,
                                  const std::vector<std::string>& companions) {
    std::error_code ec;
    uint64_t total = std::filesystem::file_size(archive, ec);
    for (const std::string& file : companions)
        if (!ec)
            total += std::filesystem::file_size(file, ec);
    if (ec)
        return std::nullopt;
    return total;
}

} // namespace

std::vector<std::string> FileSuffixesBeside(const std::string& archive) {
    const size_t slash = archive.rfind(PathDelim);
    // The folder keeps its trailing delimiter, so an archive directly in the root gives "/" and
    // not an empty path.
    const std::string folder = slash == std::string::npos ? "." : archive.substr(0, slash + 1);
    const std::string wanted = slash == std::string::npos ? archive : archive.substr(slash + 1);
    std::vector<std::string> suffixes;
    std::error_code ec;
    // Errors go to ec instead of being thrown. A folder that cannot be opened gives an empty list,
    // and an error part-way ends the scan with the names found so far, in no particular order.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Links count, dangling or not: a clean-up must see them, and a check must refuse them.
        if (name.size() > wanted.size() && name.compare(0, wanted.size(), wanted) == 0 &&
            IsAnythingAt(it->path().string()) && !IsExistingFolder(it->path().string()))
            suffixes.push_back(name.substr(wanted.size()));
    }
    return suffixes;
}

std::string Par2Tool::displayName() const {
    // Without a delimiter rfind returns npos, and npos + 1 wraps to 0, so the whole path is
    // returned.
    return path.substr(path.rfind(PathDelim) + 1);
}

// The kind is inferred from the file name alone; the program is not run to confirm it.
std::optional<Par2Tool> FindPar2Tool(const std::string& appPath, const std::string& searchPath) {
    if (std::string p = JoinPath(appPath, "par2j"); isExecutableFile(p))
        return Par2Tool{p, Par2ToolKind::Par2j};
    if (std::string p = JoinPath(appPath, "par2"); isExecutableFile(p))
        return Par2Tool{p, Par2ToolKind::Par2cmdline};
    if (searchPath.empty())
        return std::nullopt;
    if (std::string p = FindOnPath("par2", searchPath); !p.empty())
        return Par2Tool{p, Par2ToolKind::Par2cmdline};
    return std::nullopt;
}

std::optional<Par2Tool> FindPar2Tool() {
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty string, which limits the search to AppPath.
    return FindPar2Tool(AppPath, path ? path : "");
}

std::string Par2ToolSearchText(const std::string& appPath) {
    return JoinPath(appPath, "par2j") + ", " + JoinPath(appPath, "par2") + " or par2 on the PATH";
}

std::vector<std::string> Par2CreateArgs(const Par2Tool& tool, const std::string& archive,
                                        const std::vector<std::string>& companions) {
    const std::string redundancy = std::to_string(Par2Redundancy);
    if (tool.kind == Par2ToolKind::Par2j)
        return {tool.path, "c", "/rr" + redundancy, FileOperand(archive)};
    // -q: no progress figures, which run to a thousand lines that only cost time to write and
    // read; what went wrong is still said.
    std::vector<std::string> args{tool.path, "create", "-q", "-r" + redundancy};
    if (const auto bytes = totalSize(archive, companions))
        if (const auto blockSize = Par2BlockSize(*bytes))
            args.push_back("-s" + std::to_string(*blockSize));
    args.insert(args.end(), {"--", archive + ".par2", archive});
    args.insert(args.end(), companions.begin(), companions.end());
    return args;
}

std::optional<uint64_t> Par2BlockSize(uint64_t sourceBytes) {
    constexpr uint64_t minSize = 4096, minCount = 150, par2Count = 2000;
    if (sourceBytes >= par2Count * minSize)
        return std::nullopt;
    const uint64_t size = (sourceBytes + minCount - 1) / minCount;
    return std::clamp<uint64_t>((size + 3) / 4 * 4, 4, minSize);
}

std::vector<std::string> Par2VerifyArgs(const Par2Tool& tool, const std::string& par2File) {
    if (tool.kind == Par2ToolKind::Par2j)
        return {tool.path, "v", FileOperand(par2File)};
    return {tool.path, "verify", "-q", "-q", "--", par2File};
}

// The search string for an intact file begins with the name's closing quote, so the comparison
// starts right at nameEnd. 'Target: "a.zip" - found.' yields a.zip, while 'Target: "a.zip" -
// damaged.' yields nothing.
std::vector<std::string> Par2FoundTargets(std::string_view verifyOutput) {
    std::vector<std::string> found;
    static constexpr std::string_view start = "Target: \"";
    static constexpr std::string_view intact = "\" - found";
    for (size_t at = verifyOutput.find(start); at != std::string_view::npos;
         at = verifyOutput.find(start, at + 1)) {
        const size_t nameStart = at + start.size();
        const size_t nameEnd = verifyOutput.find('"', nameStart);
        // A name without a closing quote means the output was cut off, so nothing complete can
        // follow.
        if (nameEnd == std::string_view::npos)
            break;
        // The names are copied into strings, so the result may outlive verifyOutput.
        if (verifyOutput.substr(nameEnd, intact.size()) == intact)
            found.emplace_back(verifyOutput.substr(nameStart, nameEnd - nameStart));
    }
    return found;
}

std::vector<std::string> Par2RepairArgs(const Par2Tool& tool, const std::string& par2File) {
    if (tool.kind == Par2ToolKind::Par2j)
        return {tool.path, "r", "/b", FileOperand(par2File)};
    return {tool.path, "repair", "-q", "-q", "--", par2File};
}

std::string Par2FileName(const std::string& archive) {
    // The name the PAR2 tool writes comes first, so that no other spelling planted beside it is
    // taken in its place.
    auto present = [](const std::string& name) {
        // A folder with the right name is passed over, so the search goes on to the next spelling.
        return IsAnythingAt(name) && !IsExistingFolder(name);
    };
    const std::string written = archive + ".par2";
    if (present(written))
        return written;
    if (std::string upper = archive + ".PAR2"; present(upper))
        return upper;
    // Any other spelling of the suffix, such as ".Par2".
    for (const std::string& suffix : FileSuffixesBeside(archive))
        if (equalsIgnoringAsciiCase(suffix, ".par2"))
            return archive + suffix;
    // The result does not show whether the file exists, so callers that need it must check for
    // themselves.
    return archive + ".PAR2";
}

std::string UntrustedPar2SetReason(const std::string& archive) {
    for (const std::string& file : ExistingPar2Set(archive))
        if (const std::string reason = UntrustedFileReason(file); !reason.empty())
            return "\"" + file + "\" " + reason;
    // An archive with no PAR2 files beside it also ends here, so an empty result does not prove
    // that a set exists.
    return {};
}

std::vector<std::string> ExistingPar2Set(const std::string& archive) {
    std::vector<std::string> files;
    // For data.zip, the suffixes ".par2" and ".vol0+1.par2" are kept and ".1" is dropped. The
    // suffix is appended as found on disk, so its upper or lower case still matches the real file.
    for (const std::string& suffix : FileSuffixesBeside(archive))
        if (isPar2SetSuffix(suffix))
            files.push_back(archive + suffix);
    return files;
}

} // namespace vd
