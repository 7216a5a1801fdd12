#include "zip_traditional_encryption.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace vd {

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> crcTable = makeCrcTable();

// The key stream's byte for each value of bits 2 to 15 of the third key: with t those 16 bits
// and bit 1 set, the byte is (t * (t ^ 1)) >> 8, the same product whichever bit 0 is. A lookup
// takes fewer steps per byte than the multiplication.
constexpr std::array<uint8_t, 1 << 14> makeStreamTable() {
    std::array<uint8_t, 1 << 14> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        const uint32_t t = i << 2 | 2;
        table[i] = static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    return table;
}
constexpr std::array<uint8_t, 1 << 14> streamTable = makeStreamTable();

struct Keys {
    uint32_t k0, k1, k2;

    void update(uint8_t plain) {
        k0 = crcTable[(k0 ^ plain) & 0xFF] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = crcTable[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
    }
    uint8_t stream() const { return streamTable[(k2 >> 2) & 0x3FFF]; }
    // Works on a copy of the keys: stores through the byte pointer could alias them, which
    // would make the compiler write them back and reload them for every byte.
    void encrypt(unsigned char* p, size_t n) {
        Keys keys = *this;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t plain = p[i];
            p[i] = plain ^ keys.stream();
            keys.update(plain);
        }
        *this = keys;
    }
};

// Fills out with random bytes from the kernel, which hands them over a pool at a time: one system
// call serves many members' headers. Each byte is used once, by one thread.
void randomBytes(unsigned char* out, size_t n) {
    thread_local unsigned char pool[256];
    thread_local size_t used = sizeof pool;
    while (n > 0) {
        if (used == sizeof pool) {
            size_t filled = 0;
            while (filled < sizeof pool) {
                const ssize_t got = getrandom(pool + filled, sizeof pool - filled, 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    throw std::runtime_error("no random bytes for the encryption header");
                filled += static_cast<size_t>(got);
            }
            used = 0;
        }
        const size_t take = std::min(n, sizeof pool - used);
        std::memcpy(out, pool + used, take);
        std::memset(pool + used, 0, take);
        used += take;
        out += take;
        n -= take;
    }
}

} // namespace

ZipTraditionalEncryption::ZipTraditionalEncryption(std::string_view password) {
    Keys keys{0x12345678u, 0x23456789u, 0x34567890u};
    for (char c : password)
        keys.update(static_cast<uint8_t>(c));
    keys_[0] = keys.k0;
    keys_[1] = keys.k1;
    keys_[2] = keys.k2;
}

void ZipTraditionalEncryption::Encrypt(unsigned char* data, size_t length,
                                       uint8_t checkByte) const {
    if (length < headerSize)
        throw std::invalid_argument("no room for the encryption header");
    Stream stream(*this);
    stream.Header(data, checkByte);
    stream.Encrypt(data + headerSize, length - headerSize);
}

ZipTraditionalEncryption::Stream::Stream(const ZipTraditionalEncryption& encryption)
    : keys_{encryption.keys_[0], encryption.keys_[1], encryption.keys_[2]} {}

void ZipTraditionalEncryption::Stream::Header(unsigned char* header, uint8_t checkByte) {
    // The header's random bytes keep equal files from encrypting alike.
    randomBytes(header, headerSize - 1);
    header[headerSize - 1] = checkByte;
    Encrypt(header, headerSize);
}

void ZipTraditionalEncryption::Stream::Encrypt(unsigned char* data, size_t length) {
    Keys keys{keys_[0], keys_[1], keys_[2]};
    keys.encrypt(data, length);
    keys_[0] = keys.k0;
    keys_[1] = keys.k1;
    keys_[2] = keys.k2;
}

} // namespace vd
