#include "name_text.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

// UTF-8 stays as it is; each byte outside it is shown as its value, so that names differing
// only there stay apart.
TEST(DisplayName, ShowsBytesThatAreNotUtf8AsTheirValues) {
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"caf\xe9.txt", "caf\\xe9.txt"},
        {"caf\xe8.txt", "caf\\xe8.txt"},
        // A sequence cut short, an overlong form and a surrogate are bytes, not characters.
        {"cut\xc3", "cut\\xc3"},
        {"over\xc0\xaf", "over\\xc0\\xaf"},
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayName(c.name), c.shown) << c.shown;
}

} // namespace
} // namespace vd
