#include "printable_text.h"

#include "utf8.h"

namespace vd {

namespace {

void appendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
}

} // namespace

std::string PrintableText(std::string_view text, LineBreaks lineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceAt(text, i);
        const std::string_view unit = text.substr(i, n == 0 ? 1 : n);
        i += unit.size();
        const auto first = static_cast<unsigned char>(unit[0]);
        const bool lineBreak = unit == "\n" || unit == "\r" || unit == "\t";
        // C0 controls and DEL; C1 controls (U+0080 to U+009F), which some terminals obey too;
        // and bytes outside UTF-8, which an 8-bit terminal reads as C1 controls.
        const bool control =
            n == 0 || (n == 1 && (first < 0x20 || first == 0x7F)) ||
            (n == 2 && first == 0xC2 && static_cast<unsigned char>(unit[1]) < 0xA0);
        if (control && !(lineBreak && lineBreaks == LineBreaks::Keep))
            appendEscaped(out, unit);
        else
            out.append(unit);
    }
    return out;
}

} // namespace vd
