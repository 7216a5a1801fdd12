#include "list_file.h"

#include "file_utils.h"
#include "user_interface.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vd {

namespace {

// How many left-out files a message names before it only counts the rest.
constexpr size_t maxNamedFiles = 20;

std::string visibleLineBreaks(const std::string& name) {
    std::string out;
    for (char c : name)
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return out;
}

} // namespace

std::FILE* CreateFreshFile(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return nullptr;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "w");
    if (!file)
        close(fd);
    return file;
}

bool ListFile::Create(const std::string& path) {
    Close();
    writeFailed_ = false;
    unlisted_.clear();
    file_ = CreateFreshFile(path);
    return file_ != nullptr;
}

bool ListFile::WriteLine(const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        unlisted_.push_back(text);
        return false;
    }
    if (!file_ || std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF)
        writeFailed_ = true;
    return true;
}

void ListFile::Close() {
    if (!file_)
        return;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        writeFailed_ = true;
    std::fclose(file_);
    file_ = nullptr;
}

void ReportUnlistedFiles(UserInterface& ui, const std::vector<std::string>& names) {
    if (names.empty())
        return;
    const auto count = static_cast<int64_t>(names.size());
    const std::string title =
        FormatNumber(0, static_cast<double>(count)) +
        (count == 1 ? " file has a line break in its name and was not archived"
                    : " files have line breaks in their names and were not archived");
    std::string text;
    for (size_t i = 0; i < names.size() && i < maxNamedFiles; ++i)
        text += visibleLineBreaks(names[i]) + "\n";
    if (names.size() > maxNamedFiles)
        text +=
            "and " + FormatNumber(0, static_cast<double>(names.size() - maxNamedFiles)) + " more\n";
    text.pop_back();
    ui.MessageOK(title, text);
}

} // namespace vd
