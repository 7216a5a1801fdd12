/*
 * Gathers the small helpers for paths, file checks, whole-file reading and writing, number and
 * text formatting, and waiting. The path functions work on the text alone and rely on folders
 * ending in a slash, which AddBackslash supplies. The file checks return their answer, while
 * reading and writing throw FileError with the system's reason taken from errno. AppPath is shared
 * by the whole program and stays empty until SetAppPath has succeeded.
 */
#include "file_utils.h"

#include "text_case.h"
#include "user_interface.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vd {

std::string AppPath;

// Keeps the slash at the end, so a file name can be appended directly: "/opt/app/prog" gives
// "/opt/app/". readlink adds no closing zero, hence the string is built from the returned length;
// when it fails, AppPath keeps its value.
void SetAppPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return;
    std::string exe(buf, static_cast<size_t>(n));
    AppPath = exe.substr(0, exe.rfind(PathDelim) + 1);
}

// An empty path stays empty, so JoinPath("", "a") gives the relative "a" and not "/a" in the root
// folder.
std::string AddBackslash(const std::string& path) {
    if (path.empty() || path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return AddBackslash(folder) + name;
}

static std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string ExtractFilePath(std::string_view path) {
    size_t slash = path.rfind(PathDelim);
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
    size_t slash = path.rfind(PathDelim);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The result includes the dot. A dot before the last slash belongs to a folder, so "/a.b/c" has no
// extension, while "/a/.profile" gives ".profile".
std::string ExtractFileExt(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind(PathDelim);
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return {};
    return std::string(path.substr(dot));
}

std::string UpperExtension(std::string_view path) {
    return UpperCaseAscii(ExtractFileExt(path));
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat looks at the name itself, so a link whose target is gone still counts; IsExistingFile
// follows links and would say no.
bool IsAnythingAt(const std::string& path) {
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// Returns the first objection as words to follow the file's name, or an empty string when no check
// objects. lstat is needed for the link check: stat would report on the target instead.
std::string UntrustedFileReason(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::string("cannot be examined: ") + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link, not the file itself";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (st.st_uid != geteuid())
        return "belongs to another user";
    // Group write counts only for another group: with a umask of 002 every file is writable by
    // the user's own group.
    if ((st.st_mode & 002) || ((st.st_mode & 020) && st.st_gid != getegid()))
        return "may be changed by other users (chmod go-w makes it yours alone)";
    return {};
}

// umask returns the previous mask, which the destructor puts back. The mask belongs to the whole
// process, so files that other threads create during the scope are affected too; 0666 becomes
// 0600.
PrivateFilesScope::PrivateFilesScope() : old_(umask(077)) {}

PrivateFilesScope::~PrivateFilesScope() {
    umask(static_cast<mode_t>(old_));
}

bool IsExistingFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetAppDataFolder() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    std::string home = homeFolder();
    return home.empty() ? std::string() : JoinPath(home, ".config");
}

std::string MakePrivateTempFolder(std::string& error) {
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
        base = tmp;
    // mkdtemp makes a new folder of mode 0700 under a name nobody could have taken before, so a
    // folder or link another user planted is never used.
    std::string pattern = JoinPath(base, "vardock-XXXXXX");
    // mkdtemp writes the real name over the X characters in place, so pattern names the new folder
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        error = "Cannot create a temporary folder in \"" + base + "\": " + std::strerror(errno);
        return {};
    }
    error.clear();
    return AddBackslash(pattern);
}

// Reads errno, so it must be called before any other call, such as close, can change it.
static std::string errorText(const std::string& what, const std::string& fileName) {
    return what + " \"" + fileName + "\". " + std::strerror(errno);
}

std::string ReadFileToString(const std::string& fileName) {
    int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(errorText("Cannot open file", fileName));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::string message = errorText("Cannot read file", fileName);
            close(fd);
            throw FileError(message);
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

// Empties an existing file as soon as it is opened, so a failure later on leaves it partly
// written; ReplaceFileContents keeps the old content in that case. The result is true or an
// exception, never false.
bool WriteStringToFile(const std::string& fileName, const std::string& data) {
    int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError(errorText("Cannot create file", fileName));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string message = errorText("Cannot write file", fileName);
            close(fd);
            throw FileError(message);
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (close(fd) != 0)
        throw FileError(errorText("Cannot write file", fileName));
    return true;
}

std::locale UserLocale() {
    // The constructor throws when the environment names a locale that is not installed; the
    // classic one then stands in.
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

std::string FormatNumber(int decimals, double value) {
    return FormatNumber(decimals, value, UserLocale());
}

// Formats the absolute value in the classic locale first, so that the split can rely on "." and no
// separators, then adds the locale's own marks and the sign. With 2 decimals and groups of three,
// -1234567.891 becomes "1234567.89" and then "-1,234,567.89". Zero is "0" whatever the decimals.
std::string FormatNumber(int decimals, double value, const std::locale& locale) {
    if (value == 0)
        return "0";
    const auto& punct = std::use_facet<std::numpunct<char>>(locale);
    std::ostringstream fixed;
    fixed.imbue(std::locale::classic());
    fixed.setf(std::ios::fixed);
    fixed.precision(decimals < 0 ? 0 : decimals);
    fixed << std::fabs(value);
    std::string digits = fixed.str();
    std::string whole = digits.substr(0, digits.find('.'));
    std::string fraction = digits.size() > whole.size() ? digits.substr(whole.size() + 1) : "";

    // Group the whole part as the locale says: the first group size applies from the right, the
    // last one repeats.
    std::string grouping = punct.grouping();
    std::string grouped;
    size_t groupIndex = 0;
    int inGroup = 0;
    for (size_t i = whole.size(); i-- > 0;) {
        int size = grouping.empty() ? 0 : static_cast<unsigned char>(grouping[groupIndex]);
        // A size of 0 or CHAR_MAX means no further grouping. With sizes 3 then 2, "1234567"
        // becomes "12,34,567": the separator goes in only when another digit follows, so none ever
        // leads.
        if (size > 0 && size != CHAR_MAX && inGroup == size) {
            grouped.insert(grouped.begin(), punct.thousands_sep());
            inGroup = 0;
            if (groupIndex + 1 < grouping.size())
                ++groupIndex;
        }
        grouped.insert(grouped.begin(), whole[i]);
        ++inGroup;
    }
    std::string result = value < 0 ? "-" + grouped : grouped;
    if (!fraction.empty())
        result += punct.decimal_point() + fraction;
    return result;
}

// Drops characters with codes 0 to 32 at both ends. Without the unsigned cast, bytes of UTF-8
// letters could be negative and be cut off as blanks.
std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

// A pluralForm of "s" is an ending to append; anything else is the whole word, as in "entry" and
// "entries". Only a count of 1 is singular, so 0 takes the plural.
std::string Plural(int64_t count, const std::string& singular, const std::string& pluralForm) {
    if (pluralForm == "s" && !singular.empty())
        return count == 1 ? singular : singular + "s";
    return count == 1 ? singular : pluralForm;
}

// Events are processed at least once, even for 0 ms, and the stop token is checked right after
// them, so a stop requested by an event handler ends the wait without another nap.
void Delay(UserInterface& ui, unsigned ms, const StopToken* stop) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ms);
    for (;;) {
        ui.processEvents();
        auto now = steady_clock::now();
        if (now >= end || (stop && stop->Requested()))
            break;
        // Short naps keep the window lively without spinning a core.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(10)));
    }
}

} // namespace vd
