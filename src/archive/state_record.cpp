/*
 * Turns a job's tree snapshot into the bytes of a record file and back. The encoder grows one flat
 * payload in memory, first the job's fields with blanks for what is not known yet, then the
 * entries as they are added. Encode fills the blanks, appends the left-out paths and compresses
 * the result behind a short header. Decoding runs the other way: header, size limit,
 * decompression, then a bounds-checked walk over the payload in the same field order. The two
 * sides share no description of the layout, so a change to a field on one side must be made on the
 * other.
 */
#include "state_record.h"

#include "file_utils.h"
#include "huge_pages.h"

#include <libdeflate.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace vd {

namespace {

// The last character is the version digit: decoding needs all eight to match, and tests the first
// seven alone only to choose the error message.
constexpr std::string_view magic = "VDSTATE1";
constexpr uint64_t maxPayload = 1ull << 30;
// The smallest entry: type, empty name, size, times, mode, empty target.
constexpr size_t minEntrySize = 1 + 4 + 8 + 8 + 4 + 4 + 4;

// A cursor over bytes it does not own, so the buffer must outlive it. Reads go through take, which
// throws rather than step past the end; text returns a copy that may outlive the buffer.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    uint8_t u8() { return static_cast<uint8_t>(take(1)[0]); }
    uint32_t u32() { return static_cast<uint32_t>(fixed(4)); }
    uint64_t u64() { return fixed(8); }
    std::string text() {
        const uint32_t length = u32();
        return std::string(take(length));
    }
    // A count of items of at least minSize bytes each, checked against what is left.
    uint32_t count(size_t minSize) {
        const uint32_t n = u32();
        // Dividing avoids the overflow that n * minSize could run into. With 66 bytes left and a
        // minimum of 33, a count of 2 passes and 3 throws.
        if (n > left() / minSize)
            throw StateRecordError("the state record is damaged: a count exceeds its data");
        return n;
    }
    size_t left() const { return in_.size() - pos_; }

private:
    std::string_view take(size_t n) {
        // Compared with what is left, not as pos_ + n, so that a huge length cannot wrap around
        // and pass.
        if (n > left())
            throw StateRecordError("the state record is cut short");
        std::string_view part = in_.substr(pos_, n);
        pos_ += n;
        return part;
    }
    uint64_t fixed(int bytes) {
        const std::string_view b = take(static_cast<size_t>(bytes));
        uint64_t v = 0;
        // Starts at the last byte, the most significant one: 2C 01 00 00 gives 0x12C, which is
        // 300.
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
        return v;
    }
    std::string_view in_;
    size_t pos_ = 0;
};

} // namespace

// The job time and the entry count are left blank until Encode knows them.
StateRecordEncoder::StateRecordEncoder(StateJobKind kind, std::string_view searchPath,
                                       std::string_view archiveName) {
    const uint64_t noTime = 0;
    append(&noTime, 8);
    const auto k = static_cast<uint8_t>(kind);
    append(&k, 1);
    text(searchPath);
    text(archiveName);
    // The position depends on the two texts before it: with names of 5 bytes each it is 8 + 1 + (4
    // + 5) + (4 + 5) = 27.
    countAt_ = payload_.size();
    const uint32_t noCount = 0;
    append(&noCount, 4);
}

void StateRecordEncoder::SetKind(StateJobKind kind) {
    // Encode leaves this byte alone, so the kind may also change between two calls of it.
    payload_[8] = static_cast<char>(kind); // after the job time
}

void StateRecordEncoder::Reserve(size_t entries, size_t nameBytes) {
    // minEntrySize covers an entry's fixed bytes and length prefixes, so adding the names gives
    // the exact need: 2 entries with 30 bytes of names take 2 * 33 + 30 = 96.
    payload_.reserve(payload_.size() + entries * minEntrySize + nameBytes);
}

void StateRecordEncoder::append(const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    payload_.insert(payload_.end(), bytes, bytes + n);
}

// Integers go in as the machine holds them: the format's little-endian order.
static_assert(std::endian::native == std::endian::little);

void StateRecordEncoder::text(std::string_view s) {
    const auto length = static_cast<uint32_t>(s.size());
    append(&length, 4);
    append(s.data(), s.size());
}

void StateRecordEncoder::Add(const StateEntryView& e) {
    // The fixed fields of an entry are written in one go.
    char fixed[1 + 4];
    fixed[0] = static_cast<char>(e.type);
    const auto pathLength = static_cast<uint32_t>(e.path.size());
    // Copied bytewise because the length sits at offset 1, where a uint32_t need not be aligned.
    std::memcpy(fixed + 1, &pathLength, 4);
    append(fixed, sizeof fixed);
    append(e.path.data(), e.path.size());
    char times[8 + 8 + 4 + 4];
    // A time before 1970 is negative; the cast keeps its bits, and decoding casts them back to the
    // same value.
    const auto seconds = static_cast<uint64_t>(e.mtimeSeconds);
    std::memcpy(times, &e.size, 8);
    std::memcpy(times + 8, &seconds, 8);
    std::memcpy(times + 16, &e.mtimeNanoseconds, 4);
    std::memcpy(times + 20, &e.mode, 4);
    append(times, sizeof times);
    text(e.linkTarget);
    ++count_;
}

std::string StateRecordEncoder::Encode(int64_t jobTime, const std::vector<StateLeftOut>& leftOut) {
    // Zero can stand for "not encoded yet" because the constructor has already put bytes into the
    // payload. Later calls cut back to this mark, which drops the previous left-out list; an entry
    // added after the first call would be cut off with it.
    if (entriesEnd_ == 0)
        entriesEnd_ = payload_.size();
    payload_.resize(entriesEnd_);
    const auto time = static_cast<uint64_t>(jobTime);
    std::memcpy(payload_.data(), &time, 8);
    std::memcpy(payload_.data() + countAt_, &count_, 4);
    const auto leftOutCount = static_cast<uint32_t>(leftOut.size());
    append(&leftOutCount, 4);
    for (const StateLeftOut& l : leftOut) {
        text(l.path);
        text(l.reason);
    }
    // A zlib stream, as zlib's compress2 makes and uncompress reads, but made by libdeflate: the
    // record of a tree of 100,000 files took zlib a fifth of a second, every job. Level 1 packs
    // such a record (8 MB) in half the time of level 4, 8 % larger: it is written beside every
    // archive while the archive's own files are being compressed.
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!compressor)
        throw StateRecordError("the state record could not be compressed");
    // Left uninitialised: only the pages the stream fills are ever touched.
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), payload_.size());
    const std::unique_ptr<char[]> packed(new char[bound]);
    PreferHugePages(packed.get(), bound);
    const size_t packedSize = libdeflate_zlib_compress(compressor.get(), payload_.data(),
                                                       payload_.size(), packed.get(), bound);
    // libdeflate reports output that does not fit as 0, never as a partial size.
    if (packedSize == 0)
        throw StateRecordError("the state record could not be compressed");
    // The uncompressed length goes into the header because a zlib stream does not state it, and
    // decoding must size its buffer beforehand.
    const auto payloadSize = static_cast<uint32_t>(payload_.size());
    std::string file(magic);
    file.append(reinterpret_cast<const char*>(&payloadSize), 4);
    file.append(packed.get(), packedSize);
    return file;
}

std::string EncodeStateRecord(const StateRecord& record) {
    StateRecordEncoder encoder(record.kind, record.searchPath, record.archiveName);
    // A first pass adds up the names so that the payload is allocated once, not regrown while
    // entries are added.
    size_t nameBytes = 0;
    for (const StateEntry& e : record.entries)
        nameBytes += e.path.size() + e.linkTarget.size();
    encoder.Reserve(record.entries.size(), nameBytes);
    for (const StateEntry& e : record.entries)
        encoder.Add(
            {e.path, e.type, e.size, e.mtimeSeconds, e.mtimeNanoseconds, e.mode, e.linkTarget});
    return encoder.Encode(record.jobTime, record.leftOut);
}

StateRecord DecodeStateRecord(std::string_view bytes) {
    if (bytes.size() < magic.size() + 4 || bytes.substr(0, magic.size()) != magic)
        throw StateRecordError(bytes.starts_with("VDSTATE")
                                   ? "the state record is of a newer version"
                                   : "this is not a state record");
    Reader header(bytes.substr(magic.size(), 4));
    const uint32_t payloadSize = header.u32();
    // Checked before the buffer is made, since a damaged length could otherwise ask for almost 4
    // GiB.
    if (payloadSize > maxPayload)
        throw StateRecordError("the state record is too large");
    std::string payload(payloadSize, '\0');
    // Goes in as the buffer's capacity and comes back as the bytes produced. A stream that ends
    // early still returns Z_OK, so the two sizes are compared as well.
    uLongf got = payloadSize;
    const std::string_view packed = bytes.substr(magic.size() + 4);
    if (uncompress(reinterpret_cast<Bytef*>(payload.data()), &got,
                   reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        got != payloadSize)
        throw StateRecordError("the state record is damaged");

    Reader r(payload);
    StateRecord record;
    record.jobTime = static_cast<int64_t>(r.u64());
    const uint8_t kind = r.u8();
    // Checked ahead of the cast, so that the enum only ever holds one of its named values.
    if (kind > 2)
        throw StateRecordError("the state record is damaged: unknown job kind");
    record.kind = static_cast<StateJobKind>(kind);
    record.searchPath = r.text();
    record.archiveName = r.text();
    const uint32_t entries = r.count(minEntrySize);
    // Bounded by the count check above: at most one entry per 33 bytes of remaining payload.
    record.entries.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        StateEntry e;
        const uint8_t type = r.u8();
        if (type > 2)
            throw StateRecordError("the state record is damaged: unknown entry type");
        e.type = static_cast<StateEntryType>(type);
        e.path = r.text();
        e.size = r.u64();
        e.mtimeSeconds = static_cast<int64_t>(r.u64());
        e.mtimeNanoseconds = r.u32();
        e.mode = r.u32();
        e.linkTarget = r.text();
        record.entries.push_back(std::move(e));
    }
    // The smallest left-out item is two empty texts, so two 4-byte lengths.
    const uint32_t leftOut = r.count(8);
    for (uint32_t i = 0; i < leftOut; ++i) {
        StateLeftOut l;
        l.path = r.text();
        l.reason = r.text();
        record.leftOut.push_back(std::move(l));
    }
    // A well-formed payload is used up exactly; leftover bytes mean that some length or count was
    // wrong.
    if (r.left() != 0)
        throw StateRecordError("the state record is damaged: data after its end");
    return record;
}

std::string StateRecordPath(const std::string& archivePath) {
    return archivePath + std::string(StateRecordSuffix);
}

StateRecord ReadStateRecordFile(const std::string& path) {
    // The size is looked up first, so that an oversized file is refused without being loaded.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw StateRecordError("\"" + path + "\" cannot be read: " + std::strerror(errno));
    // Compressed, a record is far smaller than its payload cap.
    if (static_cast<uint64_t>(st.st_size) > maxPayload)
        throw StateRecordError("\"" + path + "\" is too large for a state record");
    // Callers need to catch one type only: a read failure is rethrown as StateRecordError, while
    // decoding errors pass through unchanged, without the path in their text.
    try {
        return DecodeStateRecord(ReadFileToString(path));
    } catch (const FileError& e) {
        throw StateRecordError(e.what());
    }
}

} // namespace vd
