#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vd {

// Traditional PKWARE encryption of a member's data, done by the workers that compress it. The
// password's keys are worked out once; each member then starts from them.
class ZipTraditionalEncryption {
public:
    static constexpr size_t headerSize = 12;

    explicit ZipTraditionalEncryption(std::string_view password);

    // Encrypts data in place, headerSize bytes of header first: eleven random bytes and the high
    // byte of checkByte, which readers compare to tell a wrong password (the CRC-32's high byte,
    // or the DOS time's when the member has a data descriptor).
    void Encrypt(unsigned char* data, size_t length, uint8_t checkByte) const;

    // One member's data encrypted a piece at a time, for data too large to hold: the header
    // first, then each piece in order.
    class Stream {
    public:
        explicit Stream(const ZipTraditionalEncryption& encryption);
        // Fills header (headerSize bytes) with the encrypted header ending in checkByte.
        void Header(unsigned char* header, uint8_t checkByte);
        void Encrypt(unsigned char* data, size_t length);

    private:
        uint32_t keys_[3];
    };

private:
    uint32_t keys_[3];
};

} // namespace vd
