#include "rar4_name.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(DecodeRar4Name, ReadsEveryFormOfTheNameField) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string field;
        bool unicode;
        std::string expected;
    } cases[] = {
        {"plain ASCII", "dir\\file.txt", false, "dir\\file.txt"},
        {"UTF-8 bytes without the flag", "caf\xc3\xa9", false, "caf\xc3\xa9"},
        {"DOS code page 437 without the flag", "caf\x82", false, "caf\xc3\xa9"},
        // An overlong '/' (0xE0 0x80 0xAF) is not UTF-8, so it must not pass through as one.
        {"overlong UTF-8 form read as code page 437", "a\xe0\x80\xaf", false,
         "a\xce\xb1\xc3\x87\xc2\xbb"},
        {"UTF-8 with the flag and no zero byte", "\xe8\xa1\xa8", true, "\xe8\xa1\xa8"},
        // High byte 0x30; flags 00 01 10 11: 'a' alone, 0x3042 from the high byte, 0x8868 from
        // two bytes, then a run of 2 copied from the 8-bit name "abXY".
        {"each of the four codes",
         "a..XY\0\x30\x1b"
         "a\x42\x68\x88\0"s,
         true, "a\xe3\x81\x82\xe8\xa1\xa8XY"},
        // A run with a correction: 8-bit bytes plus 0x10, on the high byte 0x30.
        {"corrected run", "\x32\x33\0\x30\xc0\x80\x10"s, true, "\xe3\x81\x82\xe3\x81\x83"},
        {"surrogate pair", "??\0\0\xa0\x3d\xd8\x4b\xdc"s, true, "\xf0\x9f\x91\x8b"},
        {"a run past the 8-bit name falls back to it", "ab\0\0\xc0\x05"s, true, "ab"},
        {"empty Unicode part falls back to the 8-bit name", "name\0"s, true, "name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeRar4Name(c.field, c.unicode), c.expected) << c.what;
}

} // namespace
} // namespace vd
