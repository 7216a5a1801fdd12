/*
 * Decodes strings of named and numeric character references and compares the whole result,
 * including text that must come through untouched.
 */
#include "char_references.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(CharacterReferences, DecodeToWindows1252OrTheirSubstitutes) {
    // 128 and 150 are read as Windows-1252 codes and give U+20AC and U+2013, while 129 stays
    // U+0081. Names are case-sensitive, so "&Copy;" remains text. 99999999 lies beyond U+10FFFF
    // and becomes U+FFFD, but the ten-digit number is left as written.
    const struct {
        const char* in;
        const char16_t* out;
    } cases[] = {
        {"&copy; &euro; &Oslash;", u"\u00A9 \u20AC \u00D8"},
        {"&hearts;&lrm;&larr;", u"???"},
        {"&#8364;&#65;&#x41;&#X42;", u"\u20ACAAB"},
        {"&#128;&#150;&#129;&#160;", u"\u20AC\u2013\u0081\u00A0"},
        {"&#9731;&#x1F600;", u"\u2603\U0001F600"},
        {"&nbsp;&ensp;&zwj;", u"   "},
        {"&infin;&le;&radic;&beta;&mu;&Omega;&asymp;&sdot;&empty;",
         u"8=v\u00DF\u00B5O\u02DC\u00B7\u00D8"},
        {"&prime;&Prime;&minus;&lowast;", u"'\"-*"},
        {"&mdash;&trade;&fnof;&Yuml;&circ;", u"\u2014\u2122\u0192\u0178\u02C6"},
        {"&quot;&apos;&lt;&gt;&amp;", u"\"'<>&"},
        {"&unknown; & x &Copy; &COPY;", u"&unknown; & x &Copy; &COPY;"},
        {"&; &#; &#x; &#0; &#12a; &#-5;", u"&; &#; &#x; &#0; &#12a; &#-5;"},
        {"&thetasym; &thetasymx;", u"? &thetasymx;"},
        {"&#1234567890;", u"&#1234567890;"},
        {"&#99999999;", u"\uFFFD"},
        {"a&amp;b&", u"a&b&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DecodeCharacterReferences(QString::fromUtf8(c.in)), QString::fromUtf16(c.out));
    }
}

} // namespace
} // namespace vd
