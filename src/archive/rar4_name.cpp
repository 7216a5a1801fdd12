#include "rar4_name.h"

#include <cstdint>
#include <vector>

namespace vd {

namespace {

const char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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
        appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t more;
        if (b < 0x80)
            more = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            more = 1;
        else if ((b & 0xF0) == 0xE0)
            more = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            more = 3;
        else
            return false;
        if (more >= s.size() - i)
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

std::string fromCp437(std::string_view s) {
    std::string out;
    for (char ch : s) {
        auto b = static_cast<unsigned char>(ch);
        appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(Cp437High[b - 0x80]));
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
    if (unicodeFlag && zero == std::string_view::npos && isValidUtf8(field))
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
    return isValidUtf8(oem) ? std::string(oem) : fromCp437(oem);
}

} // namespace vd
