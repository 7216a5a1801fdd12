/*
 * Holds the archive test and the helpers it shares with other commands: progress output, the
 * closing error summary and loading an archive. TestCommand loads the file through ReadArchive,
 * then follows the blocks by their end offsets, checking data and counting errors. ErrorSummary
 * turns that count into the last message and the exit code.
 */
#include "commands.h"
#include "rar5_archive.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace rarstandin {

void ShowProgress(unsigned percent) {
    // Four characters are printed and four backspaces follow, so the next text overwrites the
    // figure; the width of 3 keeps 5% as long as 100%.
    std::printf("%3u%%\b\b\b\b", percent);
}

int ErrorSummary(int errors) {
    if (errors == 0) {
        std::printf("All OK\n");
        return Success;
    }
    std::printf("Total errors: %d\n", errors);
    return CrcError;
}

int ReadArchive(const std::string& archive, std::string& bytes) {
    std::ifstream in(archive, std::ios::binary);
    if (!in) {
        std::printf("Cannot open %s\n", archive.c_str());
        return OpenError;
    }
    std::ostringstream read;
    read << in.rdbuf();
    bytes = read.str();
    if (!in) {
        std::printf("Cannot open %s\n", archive.c_str());
        return OpenError;
    }
    // A file shorter than the signature, even an empty one, also compares unequal and is refused
    // here.
    if (bytes.compare(0, Signature.size(), Signature) != 0) {
        std::printf("%s is not RAR archive\n", archive.c_str());
        return FatalError;
    }
    return Success;
}

int TestCommand(const std::string& archive) {
    std::string bytes;
    if (const int code = ReadArchive(archive, bytes); code != Success)
        return code;

    std::printf("\nTesting archive %s\n\n", archive.c_str());
    int errors = 0;
    Block b;
    uint64_t pos = Signature.size();
    for (;;) {
        if (!ReadBlock(bytes, pos, b)) {
            std::printf("Corrupt header is found at offset %llu\n",
                        static_cast<unsigned long long>(pos));
            ++errors;
            // The next block's position comes from this header, so the walk cannot go on; the rest
            // of the archive adds no further errors.
            break;
        }
        if (b.type == EndBlock)
            break;
        if ((b.type == FileBlock || b.type == ServiceBlock) && b.method != 0) {
            std::printf("%s: unknown compression method (the stand-in stores only)\n",
                        b.member.name.c_str());
            // Ends at once without a summary, since data stored with another method cannot be
            // checked here.
            return FatalError;
        }
        if (b.type == FileBlock && !b.member.isDirectory) {
            std::printf("Testing     %s", b.member.name.c_str());
            ShowProgress(0);
            bool intact = DataIntact(b);
            ShowProgress(100);
            // The success format has no placeholder; printf ignores the surplus name.
            std::printf(intact ? "  OK \n" : "\n%s - checksum error\n", b.member.name.c_str());
            errors += intact ? 0 : 1;
        } else if (b.type == ServiceBlock && !DataIntact(b)) {
            std::printf("The %s service record is corrupt\n", b.member.name.c_str());
            ++errors;
        }
        pos = b.end;
    }
    return ErrorSummary(errors);
}

} // namespace rarstandin
