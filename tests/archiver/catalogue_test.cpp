/*
 * Tests the catalogue of archived names: a comparison of names byte by byte, and TMyRecList, which
 * is filled with Add, ordered with Sort and then searched with FindBaseRecord. The search depends
 * on the order that Sort makes, so records must be sorted after the last Add and before the first
 * lookup. The larger tests check that the sort agrees with CompareNames on whole names and that
 * size and time stay with the name they were added with.
 */
#include "catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vd {
namespace {

// Reduces a result to -1, 0 or 1, because only the sign of CompareNames counts, not its magnitude.
int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(CompareNames, ComparesBytesExactly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"data/file.txt", "data/file.txt", 0},
        {"Data/File.TXT", "data/file.txt", -1}, // case twins are two names
        {"REPORT.TXT", "Report.txt", -1},
        {"a", "ab", -1},               // a prefix first
        {"caf\xe9", "caf\xc3\xa9", 1}, // bytes compare unsigned, whatever the encoding
        {"a\\b", "a/b", 1},
        {"", "", 0},
        {"projects/p001/d01/x", "projects/p001/d01/", 1},
    };
    // Each pair is compared both ways round: a sort needs the sign to flip when the names are
    // swapped. For instance '\\' is 0x5C and '/' is 0x2F, so a\b comes after a/b and a/b before
    // a\b.
    for (const auto& c : cases) {
        EXPECT_EQ(sign(CompareNames(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(CompareNames(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(TMyRecList, SortsAndFindsTheFirstOfEqualNames) {
    TMyRecList list;
    // Starts at 99 so that the check below shows that a failed search writes the index too.
    size_t index = 99;
    EXPECT_FALSE(list.FindBaseRecord("a.txt", index));
    EXPECT_EQ(index, 0u);

    for (const char* name : {"c/x", "A.TXT", "b", "a.txt", "B/y", "a.txt"})
        list.Add({name, 1, 0});
    // The order is now A.TXT, B/y, a.txt, a.txt, b, c/x, as capitals have lower byte values. So
    // a.txt has to be found at 2, with its duplicate at 3.
    list.Sort();
    for (size_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(CompareNames(list[i - 1].fname, list[i].fname), 0);

    ASSERT_TRUE(list.FindBaseRecord("a.txt", index));
    EXPECT_EQ(list[index].fname, "a.txt");
    EXPECT_EQ(list[index + 1].fname, "a.txt"); // the first of two equal names
    ASSERT_TRUE(list.FindBaseRecord("A.TXT", index));
    EXPECT_EQ(list[index].fname, "A.TXT");
    EXPECT_FALSE(list.FindBaseRecord("B/Y", index)); // only "B/y"
    EXPECT_FALSE(list.FindBaseRecord("zzz", index));
    // A name beyond the last record gives an index one past the end, so the return value must be
    // checked before the index is used.
    EXPECT_EQ(index, list.Count());

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(TMyRecList, KeepsSizesBeyond32BitsAndTheUtcTimeOrItsAbsence) {
    TMyRecList list;
    list.Add({"big.iso", 3000000000ull, 0, true, 0}); // 1970 itself is a UTC time too
    // The low 32 bits of 5 << 32 are all zero, so a size cut to 32 bits would read as 0. The time
    // is negative because it lies one day before 1970.
    list.Add({"huge.img", 5ull << 32, 0, true, -86400});
    list.Add({"dos.txt", 1, 0});
    list.Sort();
    size_t index = 0;
    ASSERT_TRUE(list.FindBaseRecord("big.iso", index));
    EXPECT_EQ(list[index].size, 3000000000ull);
    EXPECT_TRUE(list[index].hasUtcTime);
    EXPECT_EQ(list[index].utcSeconds, 0);
    ASSERT_TRUE(list.FindBaseRecord("huge.img", index));
    EXPECT_EQ(list[index].size, 5ull << 32);
    EXPECT_EQ(list[index].utcSeconds, -86400);
    ASSERT_TRUE(list.FindBaseRecord("dos.txt", index));
    // The flag alone tells that there is no UTC time; utcSeconds cannot, since 0 is a valid time.
    EXPECT_FALSE(list[index].hasUtcTime);
}

// The sort orders by the whole names whatever they share: prefixes that end on and across its
// eight-byte steps, bytes above 0x7F, zero bytes, empty names and duplicates. Each record keeps
// its own size and time through the sort.
TEST(TMyRecList, SortsAsTheWholeNamesCompare) {
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const auto randomNames = [&](const std::string& alphabet, size_t count, size_t longest) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            // The modulus is longest + 1, so lengths run from 0 to longest and empty names occur.
            std::string name(random() % (longest + 1), ' ');
            for (char& c : name)
                c = alphabet[random() % alphabet.size()];
            names.push_back(name);
        }
        return names;
    };
    // Enough records that the names' bytes, not a plain comparison, order them.
    const auto fourTimes = [](const std::vector<std::string>& names) {
        std::vector<std::string> all;
        for (int i = 0; i < 4; ++i)
            all.insert(all.end(), names.begin(), names.end());
        return all;
    };
    // 21 bytes, two whole steps of eight and five more, so names below it differ only from the
    // third step on.
    const std::string tree = "work/backup/projects/";
    // Names with zero bytes are built with an explicit length, because a string made from a plain
    // literal would end at the first zero.
    struct Case {
        const char* what;
        std::vector<std::string> names;
    } cases[] = {
        {"prefixes at and across eight bytes",
         fourTimes({"abcdefgh", "abcdefg", "abcdefghi", "abcdefgh/", "abcdefgh/x", "abcdefgg", "a",
                    "", "abcdefghabcdefgh", "abcdefghabcdefg", "abcdefghabcdefgh\x80"})},
        {"bytes above 0x7F and zero bytes",
         fourTimes({std::string("a\0", 2), "a", std::string("a\0\0", 3), std::string("\0", 1), "",
                    std::string(8, '\0'), "\xff", "\x80\x7f", "\x7f\x80",
                    std::string("abcdefg\0", 8), std::string("abcdefg\0\0", 9), "abcdefg"})},
        {"a tree's long shared prefix", {}},
        {"few letters, many ties", randomNames(std::string("ab/\0\xff", 5), 5000, 20)},
        {"many duplicates", std::vector<std::string>(300, tree + "same.txt")},
    };
    // Fills the row left empty in the table, found by its position 2, so the row must keep its
    // place. The number in each file name makes the names unique, and as it is not padded, number
    // order is not name order.
    for (int i = 0; i < 3000; ++i)
        cases[2].names.push_back(tree + "d" + std::to_string(i % 7) + "/sub" +
                                 std::to_string(i % 13) + "/file" + std::to_string(i) + ".txt");
    for (const Case& c : cases) {
        TMyRecList list;
        // Size and time both hold the name's position in the input, which lets the checks below
        // trace a sorted record back to where it came from.
        for (size_t i = 0; i < c.names.size(); ++i)
            list.Add({c.names[i], i, static_cast<double>(i)});
        list.Sort();
        // The reference order comes from std::sort with CompareNames. Equal names may change
        // places among themselves, which does not matter here because only the names are compared
        // with it.
        std::vector<std::string> expected = c.names;
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return CompareNames(a, b) < 0;
        });
        // Must stop the test on a difference, since the loop below uses the list's positions to
        // index expected.
        ASSERT_EQ(list.Count(), expected.size()) << c.what;
        for (size_t i = 0; i < list.Count(); ++i) {
            ASSERT_EQ(list[i].fname, expected[i]) << c.what << ", position " << i;
            // If the record added from position 5 comes out first, its size is still 5 and
            // names[5] must be its name.
            ASSERT_EQ(c.names[list[i].size], list[i].fname) << c.what << ", position " << i;
            ASSERT_EQ(list[i].time, static_cast<double>(list[i].size)) << c.what;
        }
    }
}

// Names fill several blocks, a very long one gets a block of its own, and the records outgrow a
// huge page: every record still reads back whole after the sort.
TEST(TMyRecList, HoldsManyNamesAndVeryLongOnes) {
    TMyRecList list;
    const std::string longName = "deep/" + std::string(600000, 'n');
    for (int i = 0; i < 80000; ++i) {
        // Names are added from the highest number down, so the sort has real work to do, and file
        // number n carries size 79999 - n.
        list.Add({"folder/sub/file" + std::to_string(79999 - i) + ".txt", static_cast<uint64_t>(i),
                  i * 0.5});
        // Added in the midst of the others, so that ordinary names are stored both before and
        // after the long one.
        if (i == 30000)
            list.Add({longName, 7, 1});
    }
    list.Sort();
    size_t index = 0;
    for (int i : {0, 1, 29999, 30000, 79999}) {
        ASSERT_TRUE(list.FindBaseRecord("folder/sub/file" + std::to_string(i) + ".txt", index));
        EXPECT_EQ(list[index].fname, "folder/sub/file" + std::to_string(i) + ".txt");
        // File 29999 was added when i was 50000, so it must come back with size 50000 and time
        // 25000.
        EXPECT_EQ(list[index].size, static_cast<uint64_t>(79999 - i));
        EXPECT_DOUBLE_EQ(list[index].time, (79999 - i) * 0.5);
    }
    ASSERT_TRUE(list.FindBaseRecord(longName, index));
    EXPECT_EQ(list[index].fname, longName);
    EXPECT_EQ(list[index].size, 7u);
}

} // namespace
} // namespace vd
