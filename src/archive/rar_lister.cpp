#include "rar_lister.h"

#include "file_window.h"
#include "rar_format.h"

#include <algorithm>

namespace vd {

namespace {

constexpr size_t MaxStubSize = 1024 * 1024;
const unsigned char Signature[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
constexpr size_t Rar4SignatureSize = 7; // followed by 0x00
constexpr size_t Rar5SignatureSize = 8; // followed by 0x01 0x00

} // namespace

bool ListRarArchive(const std::string& path, std::vector<ArchiveEntry>& entries,
                    std::string* error) {
    entries.clear();
    std::string why;
    FileWindow file;
    auto failed = [&](const std::string& reason) {
        entries.clear();
        if (error)
            *error = reason;
        return false;
    };
    if (!file.open(path, why))
        return failed(why);

    size_t searched =
        static_cast<size_t>(std::min<uint64_t>(file.size(), MaxStubSize + Rar5SignatureSize));
    const unsigned char* head = file.read(0, searched);
    if (!head)
        return failed(path + ": cannot be read");
    // Each signature found is tried in turn; one inside a stub is rejected by the CRC of the
    // main header that has to follow it.
    for (size_t from = 0; from + Rar4SignatureSize <= searched;) {
        const unsigned char* found =
            std::search(head + from, head + searched, std::begin(Signature), std::end(Signature));
        size_t offset = static_cast<size_t>(found - head);
        if (offset > MaxStubSize || offset + Rar4SignatureSize > searched)
            break;
        // The window may be moved by the walk; keep what is needed of the search first.
        unsigned char kind = head[offset + 6];
        unsigned char next = offset + Rar5SignatureSize <= searched ? head[offset + 7] : 0xFF;
        RarWalk walk = RarWalk::NotArchive;
        if (kind == 0x00)
            walk = WalkRar4(file, offset + Rar4SignatureSize, entries, why);
        else if (kind == 0x01 && next == 0x00)
            walk = WalkRar5(file, offset + Rar5SignatureSize, entries, why);
        if (walk == RarWalk::Listed)
            return true;
        if (walk == RarWalk::Failed)
            return failed(path + ": " + why);
        entries.clear();
        head = file.read(0, searched);
        if (!head)
            return failed(path + ": cannot be read");
        from = offset + 1;
    }
    return failed(path + ": not a RAR archive");
}

} // namespace vd
