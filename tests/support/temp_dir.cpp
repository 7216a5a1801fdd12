/*
 * Gives a test its own folder under the system's temporary directory and removes it with its
 * contents when the object goes. write() works with whole paths, while writeDeep() descends one
 * folder at a time, so that a path too long for a single system call can still be created. Both
 * return the full path and throw if the file cannot be written.
 */
#include "temp_dir.h"

#include "long_path.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd::test {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vdtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer and the name
    // is known only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // A successful remove_all clears ec, so an error left by the loop above does not by itself
    // start the fallback.
    fs::remove_all(path_, ec);
    if (ec)
        RemoveTreeAt(AT_FDCWD, path_);
}

std::string TempDir::file(const std::string& relative) const {
    return path_ + "/" + relative;
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    fs::path p = file(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

std::string TempDir::writeDeep(const std::string& relative, const std::string& content) const {
    int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    for (size_t slash; fd >= 0 && (slash = relative.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string part = relative.substr(start, slash - start);
        // The result is not checked: an existing folder is fine, and a real failure shows in
        // openat, whose -1 ends the loop. For "a/b/c.txt" the loop enters a and b and leaves start
        // at 4, the beginning of "c.txt".
        mkdirat(fd, part.c_str(), 0755);
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    const int out = fd < 0 ? -1
                           : openat(fd, relative.c_str() + start,
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    const bool written = out >= 0 && ::write(out, content.data(), content.size()) ==
                                         static_cast<ssize_t>(content.size());
    if (out >= 0)
        close(out);
    if (!written)
        throw std::runtime_error("cannot write " + relative);
    return file(relative);
}

} // namespace vd::test
