/*
 * Checks three text helpers against exact results: trimming, splitting at a separator and joining
 * with commas. Splitting and joining do not mirror each other, since a split keeps empty pieces
 * while a join drops empty entries.
 */
#include "archiver_text.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim("\xc3\xa9 "), "\xc3\xa9"); // bytes above 0x7f are not blanks
}

TEST(SplitText, KeepsEmptyAndUntrimmedPieces) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V pieces;
    } cases[] = {
        {"a,b", V{"a", "b"}},
        {"a,,b", V{"a", "", "b"}},
        {"a,", V{"a", ""}},
        {",a", V{"", "a"}},
        {" a , b ", V{" a ", " b "}},
        {"single", V{"single"}},
        {"", V{}},
        {"   ", V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitText(c.text, ","), c.pieces) << c.text;
    // With a blank as the separator, two in a row enclose an empty piece, just as two commas do.
    EXPECT_EQ(SplitText("x  y", " "), (V{"x", "", "y"}));
}

TEST(JoinWithCommas, DropsEmptyEntriesAndKeepsBlanksInsideTheText) {
    using V = std::vector<std::string>;
    // In the row with " a " and "b ", the blank before a is an outer one and goes, while the blank
    // after it stands before the comma by then and stays.
    struct Case {
        V entries;
        const char* text;
    } cases[] = {
        {V{"C:/TEMP", "D:/OLD"}, "C:/TEMP,D:/OLD"},
        {V{"c:/temp", " d:/data"}, "c:/temp, d:/data"},
        {V{"a", "", "b"}, "a,b"},
        {V{"a", ""}, "a"},
        {V{"", "a"}, "a"},
        {V{}, ""},
        {V{""}, ""},
        // The text built so far is trimmed before each entry, not the entries themselves.
        {V{" a ", "b "}, "a ,b "},
        {V{" a "}, " a "},
        {V{"a ", ""}, "a "},
        {V{"a,"}, "a,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinWithCommas(c.entries), c.text) << c.text;
}

} // namespace
} // namespace vd
