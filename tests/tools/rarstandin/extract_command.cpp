/*
 * Walks the archive's blocks from the signature to the end header and writes each file member
 * below the destination, checking its name and data before touching the disk. A refused name or a
 * failed data CRC is counted and the walk goes on; a damaged header or a file that cannot be
 * written ends the run at once, leaving what was extracted so far.
 */
#include "commands.h"
#include "rar5_archive.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace rarstandin {

namespace {

// Names the real program refuses to extract: absolute ones and any with "..".
bool isSafe(const std::string& name) {
    if (name.empty() || name.front() == '/')
        return false;
    // Compares whole path parts: "a/../b" is refused, while "a..b" passes.
    for (const auto& part : fs::path(name))
        if (part == "..")
            return false;
    return true;
}

} // namespace

int ExtractCommand(const std::string& archive, const std::string& destination) {
    std::string bytes;
    if (const int code = ReadArchive(archive, bytes); code != Success)
        return code;
    std::printf("\nExtracting from %s\n\n", archive.c_str());
    const fs::path into = destination.empty() ? fs::path(".") : fs::path(destination);
    int errors = 0;
    Block b;
    for (uint64_t pos = Signature.size();; pos = b.end) {
        // The next block is found through b.end, so after a bad header there is nowhere to resume.
        if (!ReadBlock(bytes, pos, b)) {
            std::printf("Corrupt header is found\n");
            return CrcError;
        }
        if (b.type == EndBlock)
            break;
        if (b.type != FileBlock)
            continue;
        if (!isSafe(b.member.name)) {
            std::printf("Skipping %s: unsafe name\n", b.member.name.c_str());
            ++errors;
            continue;
        }
        const fs::path out = into / b.member.name;
        std::error_code ec;
        if (b.member.isDirectory) {
            fs::create_directories(out, ec);
            continue;
        }
        std::printf("Extracting  %s", b.member.name.c_str());
        if (!DataIntact(b)) {
            std::printf("\n%s - checksum error\n", b.member.name.c_str());
            ++errors;
            continue;
        }
        // The archive may hold a file without an entry for its folder. An error ignored here shows
        // when the file is opened.
        fs::create_directories(out.parent_path(), ec);
        fs::remove(out, ec); // -o+: overwrite
        std::ofstream file(out, std::ios::binary);
        file.write(b.data.data(), static_cast<std::streamsize>(b.data.size()));
        file.close();
        if (!file) {
            std::printf("\nCannot create %s\n", out.c_str());
            return CreateError;
        }
        // The mask drops the file type bits: 0100644 gives 0644.
        chmod(out.c_str(), b.member.mode & 07777);
        const timespec times[2] = {{b.member.mtime, b.member.nanoseconds},
                                   {b.member.mtime, b.member.nanoseconds}};
        // Comes after the file is closed, since writing to it would change the time again.
        utimensat(AT_FDCWD, out.c_str(), times, 0);
        std::printf("  OK \n");
    }
    return ErrorSummary(errors);
}

} // namespace rarstandin
