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
        // C1 controls, as UTF-8 or as single bytes, which an 8-bit terminal takes for them.
        {"csi\xc2\x9b"
         "2J and \x9b"
         "2J",
         LineBreaks::Keep, "csi\\xc2\\x9b2J and \\x9b2J"},
        {"latin\xe9 \xc2\xa0nbsp", LineBreaks::Keep, "latin\\xe9 \xc2\xa0nbsp"},
        {"two\nlines\tand\ra tab", LineBreaks::Keep, "two\nlines\tand\ra tab"},
        {"line\nbreak\t.txt", LineBreaks::Escape, "line\\x0abreak\\x09.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintableText(c.in, c.lineBreaks), c.out) << c.in;
}

} // namespace
} // namespace vd
