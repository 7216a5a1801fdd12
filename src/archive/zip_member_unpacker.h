#pragma once

#include <cstdint>
#include <memory>

struct libdeflate_decompressor;

namespace vd {

// Turns a ZIP member's packed data, read whole into memory, back into its bytes: stored data as
// it is, deflated data through libdeflate, several times faster than zlib's stream. One per
// thread: it keeps its decompressor and its output room from member to member.
class ZipMemberUnpacker {
public:
    ZipMemberUnpacker();
    ~ZipMemberUnpacker();
    ZipMemberUnpacker(const ZipMemberUnpacker&) = delete;
    ZipMemberUnpacker& operator=(const ZipMemberUnpacker&) = delete;

    // The member's bytes when its packed data gives exactly `size` bytes with that CRC (a
    // deflate stream must also end exactly where the packed data does); null when it does not,
    // or when the method is neither stored (0) nor deflated (8). Valid until the next call.
    const unsigned char* Unpack(const unsigned char* packed, uint64_t packedSize, uint16_t method,
                                uint64_t size, uint32_t crc);

private:
    struct DecompressorFree {
        void operator()(libdeflate_decompressor* d) const;
    };
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor_;
    // Only grows, and is never cleared: zeroing or faulting in fresh pages for every member
    // would cost about as much as inflating it.
    std::unique_ptr<unsigned char[]> data_;
    uint64_t capacity_ = 0;
};

} // namespace vd
