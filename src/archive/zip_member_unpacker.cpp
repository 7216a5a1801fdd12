/*
 * Checks a member's packed data against its size and CRC and returns its bytes, from the input
 * itself when stored and from a reused buffer when deflated.
 */
#include "zip_member_unpacker.h"

#include <libdeflate.h>

#include <algorithm>

namespace vd {

void ZipMemberUnpacker::DecompressorFree::operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
}

ZipMemberUnpacker::ZipMemberUnpacker() = default;
ZipMemberUnpacker::~ZipMemberUnpacker() = default;

const unsigned char* ZipMemberUnpacker::Unpack(const unsigned char* packed, uint64_t packedSize,
                                               uint16_t method, uint64_t size, uint32_t crc) {
    constexpr uint16_t stored = 0, deflated = 8;
    // Nothing is copied: the result points into packed and lasts no longer than it does.
    if (method == stored)
        return packedSize == size && libdeflate_crc32(0, packed, size) == crc ? packed : nullptr;
    if (method != deflated)
        return nullptr;
    if (!decompressor_)
        decompressor_.reset(libdeflate_alloc_decompressor());
    if (!decompressor_)
        return nullptr;
    if (size > capacity_) {
        // At least doubling keeps reallocations few: from 100, a need for 150 gives 200.
        capacity_ = std::max(size, 2 * capacity_);
        data_.reset(new unsigned char[capacity_]);
    }
    size_t in = 0, out = 0;
    // The _ex form reports the input consumed, which exposes bytes left over after the stream.
    return libdeflate_deflate_decompress_ex(decompressor_.get(), packed, packedSize, data_.get(),
                                            size, &in, &out) == LIBDEFLATE_SUCCESS &&
                   in == packedSize && out == size && libdeflate_crc32(0, data_.get(), size) == crc
               ? data_.get()
               : nullptr;
}

} // namespace vd
