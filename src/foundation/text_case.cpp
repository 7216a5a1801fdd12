#include "text_case.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace vd {

namespace {

// The case mapping of the built-in UTF-8 locale, independent of the process's own locale; null
// when the C library has none, and then only ASCII letters are folded.
locale_t caseLocale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

// Decodes one UTF-8 character at i and advances i; an invalid byte is returned as its own value
// above the Unicode range, so it only ever equals the same byte.
char32_t next(std::string_view s, size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    int extra = lead < 0x80         ? 0
                : (lead >> 5) == 6  ? 1
                : (lead >> 4) == 14 ? 2
                : (lead >> 3) == 30 ? 3
                                    : -1;
    if (extra < 0)
        return 0x110000 + lead;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0x110000 + lead;
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += static_cast<size_t>(extra);
    return c;
}

char32_t fold(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    if (c > 0x10FFFF || !caseLocale())
        return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), caseLocale()));
}

} // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (fold(next(a, i)) != fold(next(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

} // namespace vd
