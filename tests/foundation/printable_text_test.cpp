#include "printable_text.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(PrintableText, WritesControlCharactersAsEscapes) {
    struct Case {
        std::string in;
        LineBreaks lineBreaks;
        std::string out;
    } cases[] = {
        {"plain caf\xc3\xa9.txt", LineBreaks::Keep, "plain caf\xc3\xa9.txt"},
        // A colour change and a window title in a name reach no terminal.
        {"esc\x1b[31mred\x1b]0;title\x07", LineBreaks::Keep, "esc\\x1b[31mred\\x1b]0;title\\x07"},
        {std::string("nul\0del\x7f", 8), LineBreaks::Keep, "nul\\x00del\\x7f"},
        // Bytes that are not UTF-8 are a name's own, not control characters.
        {"latin\xe9", LineBreaks::Keep, "latin\xe9"},
        {"two\nlines\tand\ra tab", LineBreaks::Keep, "two\nlines\tand\ra tab"},
        {"line\nbreak\t.txt", LineBreaks::Escape, "line\\x0abreak\\x09.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintableText(c.in, c.lineBreaks), c.out) << c.in;
}

} // namespace
} // namespace vd
