/*
 * Builds small ZIP archives in memory, reads the flags back out of a central directory and runs
 * programs for their output. The put helpers append little-endian fields to a string, and the get
 * helpers read such fields at a position the caller must keep inside the string. Building and
 * reading share no state beyond the archive bytes passed in.
 */
#include "zip_test_util.h"

#include "process_runner.h"

#include <zlib.h>

namespace vd::test {

namespace {

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
uint32_t byteAt(const std::string& s, size_t pos) {
    // Through uint8_t first: where char is signed, 0x81 would otherwise widen to 0xffffff81 and
    // spoil the bytes it is combined with.
    return static_cast<uint8_t>(s[pos]);
}
uint16_t get16(const std::string& s, size_t pos) {
    return static_cast<uint16_t>(byteAt(s, pos) | (byteAt(s, pos + 1) << 8));
}
uint32_t get32(const std::string& s, size_t pos) {
    return get16(s, pos) | (static_cast<uint32_t>(get16(s, pos + 2)) << 16);
}

} // namespace

std::string BuildStoredZip(const std::vector<RawZipMember>& members) {
    std::string local, central;
    for (const auto& m : members) {
        const auto crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), m.data.size()));
        // Taken before this member's header is appended. After a first member "a.txt" holding
        // "abc", the second starts at 30 + 5 + 3 = 38.
        const auto offset = static_cast<uint32_t>(local.size());
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, m.flags);
        put16(local, 0);
        put16(local, m.dosTime);
        put16(local, m.dosDate);
        put32(local, crc);
        put32(local, m.data.size());
        put32(local, m.data.size());
        put16(local, m.name.size());
        // No extra field here: m.extra goes into the central record only.
        put16(local, 0);
        local += m.name + m.data;

        put32(central, 0x02014b50);
        put16(central, m.madeBy);
        put16(central, 20);
        put16(central, m.flags);
        put16(central, 0);
        put16(central, m.dosTime);
        put16(central, m.dosDate);
        put32(central, crc);
        put32(central, m.data.size());
        put32(central, m.data.size());
        put16(central, m.name.size());
        put16(central, m.extra.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, m.externalAttributes);
        put32(central, offset);
        central += m.name + m.extra;
    }
    std::string out = local + central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, members.size());
    put16(out, members.size());
    put32(out, central.size());
    // The directory directly follows the local part, so that part's size is the directory's
    // offset.
    put32(out, local.size());
    put16(out, 0);
    return out;
}

std::vector<uint16_t> CentralDirectoryFlags(const std::string& bytes) {
    std::vector<uint16_t> flags;
    size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        return flags;
    size_t pos = get32(bytes, end + 16);
    // Stops at the first record that lacks the signature or whose 46 fixed bytes would run into
    // the end record.
    while (pos + 46 <= end && get32(bytes, pos) == 0x02014b50) {
        flags.push_back(get16(bytes, pos + 8));
        pos += 46 + get16(bytes, pos + 28) + get16(bytes, pos + 30) + get16(bytes, pos + 32);
    }
    return flags;
}

int RunTool(const std::vector<std::string>& argv, std::string* output) {
    std::string text;
    const int code =
        RunProgram(argv, {.onOutput = [&](std::string_view chunk) { text.append(chunk); }}).code();
    // Replaces what output held; null drops the text.
    if (output)
        *output = text;
    return code;
}

} // namespace vd::test
