/*
 * Writes the folders to leave out into a text file, which the unique_ptr closes on return and on a
 * throw alike.
 */
#include "rar_command.h"

#include "file_utils.h"
#include "list_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vd {

ExcludeListResult WriteExcludeListFile(const std::string& path,
                                       const std::vector<std::string>& folders) {
    if (folders.empty())
        return ExcludeListResult::NotNeeded;
    std::unique_ptr<FILE, int (*)(FILE*)> file(CreateFreshFile(path), &std::fclose);
    if (!file)
        return ExcludeListResult::CannotCreate;
    for (const std::string& folder : folders) {
        const std::string line = folder + PathDelim + "\n";
        // Flushed line by line so that a full disk shows up here, where it can be thrown; the
        // result of the closing fclose is not looked at.
        if (std::fputs(line.c_str(), file.get()) < 0 || std::fflush(file.get()) != 0)
            throw FileError("Cannot write file \"" + path + "\". " + std::strerror(errno));
    }
    return ExcludeListResult::Written;
}

} // namespace vd
