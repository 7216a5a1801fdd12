/*
 * Implements the repair command with two strategies tried in order. The first looks for a recovery
 * record, mends the bytes in front of it and writes a "fixed." copy if the result reads through
 * without error. Otherwise the archive is scanned for file members that are still good, and these
 * are encoded into a new "rebuilt." archive. The input file is only read, and the exit code tells
 * whether the rebuilt copy lost something.
 */
#include "commands.h"
#include "rar5_archive.h"
#include "recovery_data.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace rarstandin {

namespace {

bool writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails late, such as on a full disk, still shows
    // in the stream state tested next.
    out.close();
    return static_cast<bool>(out);
}

// Walks from block to block by b.end. Success needs an end block: bytes that stop without one, or
// a header that cannot be read, count as damage.
bool intact(const std::string& bytes) {
    Block b;
    for (uint64_t pos = Signature.size(); ReadBlock(bytes, pos, b); pos = b.end) {
        if (!DataIntact(b))
            return false;
        if (b.type == EndBlock)
            return true;
    }
    return false;
}

// The valid recovery-record block nearest the end of the archive, found by its name even when
// the headers before it are damaged.
bool findRecoveryBlock(const std::string& bytes, Block& found) {
    // The name is searched for together with its length byte, which stands before it in the
    // header.
    std::string key =
        std::string(1, static_cast<char>(RecoveryName.size())) + std::string(RecoveryName);
    // The test for at > 0 keeps at - 1 from wrapping around to npos, which would restart the
    // search at the end.
    for (size_t at = bytes.rfind(key); at != std::string::npos && at > 0;
         at = bytes.rfind(key, at - 1)) {
        // The search runs backwards, so the figure rises as at falls: a hit at 900 of 1000 bytes
        // shows 10%.
        ShowProgress(static_cast<unsigned>(100 - at * 100 / bytes.size()));
        // The header begins at an unknown distance before its name, so up to 64 start positions
        // are tried until one reads as an intact service block of that name.
        for (size_t start = at > 64 ? at - 64 : 0; start < at; ++start)
            if (ReadBlock(bytes, start, found) && found.type == ServiceBlock &&
                found.member.name == RecoveryName && DataIntact(found))
                return true;
    }
    return false;
}

// The archive mended by its recovery record; false when it has none or the damage exceeds it.
bool fixWithRecoveryRecord(const std::string& bytes, std::string& fixed) {
    std::printf("Searching for recovery record");
    Block rr;
    bool found = findRecoveryBlock(bytes, rr);
    ShowProgress(100);
    std::printf("\n");
    if (!found) {
        std::printf("Recovery record is not found\n");
        return false;
    }
    std::printf("Recovery record is found\n");
    std::string protectedBytes = bytes.substr(0, rr.offset);
    int repaired = 0;
    std::printf("Repairing");
    for (unsigned p = 0; p <= 100; p += 25)
        ShowProgress(p);
    bool applied = ApplyRecoveryData(protectedBytes, rr.data, repaired);
    std::printf("\n");
    // Whatever followed the record is dropped and a fresh end block written, so damage there needs
    // no parity.
    fixed = protectedBytes + bytes.substr(rr.offset, rr.end - rr.offset) + EncodeEndBlock();
    // ApplyRecoveryData reports whether each group could be solved; the walk through the result
    // confirms that headers and data now match their checksums.
    if (!applied || !intact(fixed)) {
        std::printf("The damage is larger than the recovery record can mend\n");
        return false;
    }
    std::printf("%d damaged block%s repaired\n", repaired, repaired == 1 ? "" : "s");
    return true;
}

// Every member whose header and data are intact, found by scanning for valid headers.
std::vector<Member> intactMembers(const std::string& bytes, bool& lostSome) {
    std::vector<Member> members;
    lostSome = false;
    Block b;
    std::printf("Scanning");
    for (uint64_t pos = Signature.size(); pos < bytes.size();) {
        ShowProgress(static_cast<unsigned>(pos * 100 / bytes.size()));
        if (!ReadBlock(bytes, pos, b)) {
            lostSome = true;
            // Without a valid header the block's length is unknown, so the scan moves on one byte
            // at a time until a header reads again.
            ++pos;
            continue;
        }
        if (b.type == FileBlock) {
            if (b.method == 0 && DataIntact(b)) {
                // EncodeArchive is handed just the members, so each must carry its data along.
                b.member.data = b.data;
                members.push_back(b.member);
            } else {
                lostSome = true;
            }
        }
        pos = b.end;
        if (b.type == EndBlock)
            break;
    }
    ShowProgress(100);
    std::printf("\n");
    return members;
}

} // namespace

int RepairCommand(const std::string& archive, const std::string& destination) {
    std::string bytes;
    if (const int code = ReadArchive(archive, bytes); code != Success)
        return code;
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole string is the name.
    std::string name = archive.substr(archive.rfind('/') + 1);
    std::string folder = destination.empty() ? "" : destination;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';

    std::printf("\nRepairing archive %s\n\n", archive.c_str());
    std::string fixed;
    if (fixWithRecoveryRecord(bytes, fixed)) {
        std::string target = folder + "fixed." + name;
        std::printf("Building %s\n", target.c_str());
        if (!writeWhole(target, fixed)) {
            std::printf("Cannot create %s\n", target.c_str());
            return CreateError;
        }
        std::printf("Done\n");
        return Success;
    }

    // Reached when there is no usable recovery record.
    bool lostSome = false;
    std::vector<Member> members = intactMembers(bytes, lostSome);
    std::string target = folder + "rebuilt." + name;
    std::printf("Building %s\n", target.c_str());
    if (!writeWhole(target, EncodeArchive(members, 0))) {
        std::printf("Cannot create %s\n", target.c_str());
        return CreateError;
    }
    std::printf("%zu file%s recovered\nDone\n", members.size(), members.size() == 1 ? "" : "s");
    return lostSome ? Warning : Success;
}

} // namespace rarstandin
