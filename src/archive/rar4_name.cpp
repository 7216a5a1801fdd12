#include "rar4_name.h"

#include "name_text.h"

#include <cstdint>
#include <vector>

namespace vd {

namespace {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// RAR's compressed Unicode name. Each pair of bits of a flag byte (high bits first) says how the
// next character is coded: 0 one byte (high byte 0), 1 one byte with the shared high byte, 2 two
// bytes, 3 a run copied from the 8-bit name (its bytes plus a correction, with the shared high
// byte, when the run byte has bit 7 set). Returns false when the data runs out of step with the
// 8-bit name.
bool decodeUnicodeName(std::string_view oem, std::string_view enc, std::vector<char16_t>& out) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(enc[i]); };
    size_t pos = 0;
    if (enc.empty())
        return false;
    const unsigned highByte = byte(pos++);
    unsigned flags = 0;
    int flagBits = 0;
    while (pos < enc.size()) {
        if (flagBits == 0) {
            flags = byte(pos++);
            flagBits = 8;
        }
        switch (flags >> 6 & 3) {
        case 0:
            if (pos >= enc.size())
                return true;
            out.push_back(byte(pos++));
            break;
        case 1:
            if (pos >= enc.size())
                return true;
            out.push_back(static_cast<char16_t>(byte(pos++) | highByte << 8));
            break;
        case 2:
            if (pos + 1 >= enc.size())
                return true;
            out.push_back(static_cast<char16_t>(byte(pos) | byte(pos + 1) << 8));
            pos += 2;
            break;
        case 3: {
            if (pos >= enc.size())
                return true;
            unsigned length = byte(pos++);
            bool corrected = (length & 0x80) != 0;
            unsigned correction = 0;
            if (corrected) {
                if (pos >= enc.size())
                    return true;
                correction = byte(pos++);
            }
            for (length = (length & 0x7F) + 2; length > 0; --length) {
                if (out.size() >= oem.size())
                    return false;
                unsigned b = static_cast<unsigned char>(oem[out.size()]);
                out.push_back(corrected
                                  ? static_cast<char16_t>(((b + correction) & 0xFF) | highByte << 8)
                                  : static_cast<char16_t>(b));
            }
            break;
        }
        }
        flags <<= 2;
        flagBits -= 2;
    }
    return true;
}

} // namespace

std::string DecodeRar4Name(std::string_view field, bool unicodeFlag) {
    size_t zero = field.find('\0');
    std::string_view oem = field.substr(0, zero);
    if (unicodeFlag && zero == std::string_view::npos && IsValidUtf8(field))
        return std::string(field);
    if (unicodeFlag && zero != std::string_view::npos) {
        std::vector<char16_t> units;
        if (decodeUnicodeName(oem, field.substr(zero + 1), units)) {
            size_t end = 0;
            while (end < units.size() && units[end] != 0)
                ++end;
            units.resize(end);
            if (!units.empty())
                return utf16ToUtf8(units);
        }
    }
    return IsValidUtf8(oem) ? std::string(oem) : Cp437ToUtf8(oem);
}

} // namespace vd
