#include "password_file.h"

#include "option_parser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = "Cannot open the password file \"" + path + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) != 0) {
        error = "Cannot read the password file \"" + path + "\": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "The password file \"" + path + "\" is not a regular file.";
    } else if (st.st_uid != geteuid()) {
        error = "The password file \"" + path + "\" belongs to another user.";
    } else if ((st.st_mode & 077) != 0) {
        error = "The password file \"" + path +
                "\" may be read or written by other users; make it private with: chmod 600 "
                "FILE";
    } else {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = "Cannot read the password file \"" + path + "\": " + std::strerror(errno);
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
            if (text.find('\n') != std::string::npos)
                break;
        }
    }
    close(fd);
    if (!error.empty())
        return std::nullopt;
    text = text.substr(0, text.find('\n'));
    if (text.ends_with('\r'))
        text.pop_back();
    return text;
}

PasswordChoice ChoosePassword(const CommandOptions& options,
                              const std::optional<std::string>& environment) {
    PasswordChoice choice;
    if (options.Has("pw") && options.Has("pwfile")) {
        choice.error = "-pw and -pwfile both give a password; give one of them.";
        return choice;
    }
    if (options.Has("pw"))
        choice.password = options.Value("pw");
    else if (options.Has("pwfile"))
        choice.password = ReadPasswordFile(options.Value("pwfile"), choice.error);
    else
        choice.password = environment;
    return choice;
}

} // namespace vd
