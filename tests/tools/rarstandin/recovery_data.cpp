/*
 * Builds a parity record for a run of bytes and uses it to mend them. MakeRecoveryData picks a
 * block size and group count, then writes a 17-byte little-endian header, the block CRCs and the
 * parity blocks. readLayout takes the header back and Layout recomputes the offsets from it, so
 * writer and reader must keep the same field order and widths. ApplyRecoveryData locates damage by
 * CRC first and rebuilds only once it knows that no group has lost two blocks.
 */
#include "recovery_data.h"

#include "rar5_archive.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rarstandin {

namespace {

constexpr uint64_t TargetBlocks = 256;

// percent (1), protected size (8), block size (4), group count (4), then one CRC32 per block
// and one parity block per group.
struct Layout {
    uint32_t percent = 0;
    uint64_t protectedSize = 0;
    uint64_t blockSize = 0;
    uint64_t groups = 0;
    // Rounds up so that a short last block counts: with blocks of 40 bytes, 10000 bytes give 250
    // blocks and 10001 give 251.
    uint64_t blocks() const { return (protectedSize + blockSize - 1) / blockSize; }
    uint64_t crcOffset() const { return 17; }
    uint64_t parityOffset() const { return crcOffset() + 4 * blocks(); }
    uint64_t totalSize() const { return parityOffset() + groups * blockSize; }
};

void put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

uint64_t get(std::string_view s, uint64_t at, int bytes) {
    uint64_t v = 0;
    // Goes from the highest byte down because put writes the lowest first; unsigned char keeps
    // bytes of 0x80 and above from sign-extending into v.
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

bool readLayout(std::string_view data, Layout& l) {
    if (data.size() < 17)
        return false;
    l.percent = static_cast<uint32_t>(get(data, 0, 1));
    l.protectedSize = get(data, 1, 8);
    l.blockSize = get(data, 9, 4);
    l.groups = get(data, 13, 4);
    // blockSize must be tested before totalSize(), which divides by it. The exact size match
    // rejects truncated or foreign data.
    return l.percent > 0 && l.blockSize > 0 && l.groups > 0 && l.protectedSize < (1ull << 40) &&
           l.totalSize() == data.size();
}

std::string_view blockOf(std::string_view bytes, const Layout& l, uint64_t i) {
    return bytes.substr(i * l.blockSize, l.blockSize);
}

void xorInto(std::string& parity, std::string_view block) {
    // A short last block touches just its own length of the parity, as if it were padded with
    // zeros.
    for (size_t k = 0; k < block.size(); ++k)
        parity[k] = static_cast<char>(parity[k] ^ block[k]);
}

} // namespace

std::string MakeRecoveryData(std::string_view protectedBytes, int percent) {
    Layout l;
    l.percent = static_cast<uint32_t>(percent);
    l.protectedSize = protectedBytes.size();
    // For 10000 bytes this gives blocks of 40, and 5 percent of 250 blocks rounds up to 13 groups,
    // so 13 damaged blocks in a row fall into 13 different groups.
    l.blockSize = std::max<uint64_t>(16, (l.protectedSize + TargetBlocks - 1) / TargetBlocks);
    l.groups = std::max<uint64_t>(1, (l.blocks() * l.percent + 99) / 100);
    std::string out;
    put(out, l.percent, 1);
    put(out, l.protectedSize, 8);
    put(out, l.blockSize, 4);
    put(out, l.groups, 4);
    std::vector<std::string> parity(l.groups, std::string(l.blockSize, '\0'));
    for (uint64_t i = 0; i < l.blocks(); ++i) {
        put(out, Crc32(blockOf(protectedBytes, l, i)), 4);
        xorInto(parity[i % l.groups], blockOf(protectedBytes, l, i));
    }
    for (const auto& p : parity)
        out += p;
    return out;
}

int RecoveryPercent(std::string_view recoveryData) {
    Layout l;
    return readLayout(recoveryData, l) ? static_cast<int>(l.percent) : 0;
}

bool ApplyRecoveryData(std::string& protectedBytes, std::string_view data, int& repairedBlocks) {
    repairedBlocks = 0;
    Layout l;
    if (!readLayout(data, l) || l.protectedSize != protectedBytes.size())
        return false;
    std::vector<uint64_t> damagedIn(l.groups, UINT64_MAX);
    for (uint64_t i = 0; i < l.blocks(); ++i) {
        if (Crc32(blockOf(protectedBytes, l, i)) == get(data, l.crcOffset() + 4 * i, 4))
            continue;
        // One parity block cannot solve for two missing blocks. Returning here leaves
        // protectedBytes unchanged.
        if (damagedIn[i % l.groups] != UINT64_MAX)
            return false;
        damagedIn[i % l.groups] = i;
    }
    for (uint64_t g = 0; g < l.groups; ++g) {
        uint64_t bad = damagedIn[g];
        if (bad == UINT64_MAX)
            continue;
        // XORing the parity with the group's other blocks leaves the missing block.
        std::string rebuilt(data.substr(l.parityOffset() + g * l.blockSize, l.blockSize));
        for (uint64_t i = g; i < l.blocks(); i += l.groups)
            if (i != bad)
                xorInto(rebuilt, blockOf(protectedBytes, l, i));
        // The last block may be shorter than blockSize; replacing exactly its length keeps the
        // total size unchanged.
        size_t length = blockOf(protectedBytes, l, bad).size();
        protectedBytes.replace(bad * l.blockSize, length, rebuilt, 0, length);
        ++repairedBlocks;
    }
    return true;
}

} // namespace rarstandin
