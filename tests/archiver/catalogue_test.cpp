#include "catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace vd {
namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(CompareNames, FoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Data/File.TXT", "data/file.txt", 0},
        {"DATA/\xc3\x89T\xc3\x89.TXT", "data/\xc3\xa9t\xc3\xa9.txt", -1}, // É and é differ
        {"a", "ab", -1},                                                  // a prefix first
        {"b", "AB", 1},
        {"a_b", "aZb", 1}, // '_' (0x5f) above 'Z' (0x5a) once folded, as in upper case
        {"", "", 0},
        // Longer names, compared eight bytes at a time up to the first difference.
        {"folder/subfolder/File.txt", "FOLDER/SUBFOLDER/file.TXT", 0},
        {"abcdefgh_1", "ABCDEFGH_2", -1},
        {"projects/p001/d01/file0000001.txt", "projects/p001/d01/file0000001.txz", -1},
        {"projects/p001/d01/x", "projects/p001/d01/", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(CompareNames(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(CompareNames(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(CompareNames("ab", "abcd"), -2); // the difference of the lengths
}

TEST(TMyRecList, SortsAndFindsTheFirstOfEqualNames) {
    TMyRecList list;
    size_t index = 99;
    EXPECT_FALSE(list.FindBaseRecord("a.txt", index));
    EXPECT_EQ(index, 0u);

    for (const char* name : {"c/x", "A.TXT", "b", "a.txt", "B/y", "a.txt"})
        list.Add({name, 1, 0});
    list.Sort();
    for (size_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(CompareNames(list[i - 1].fname, list[i].fname), 0);

    ASSERT_TRUE(list.FindBaseRecord("a.txt", index));
    EXPECT_EQ(index, 0u); // the first of three equal names, whichever the sort put there
    ASSERT_TRUE(list.FindBaseRecord("B/Y", index));
    EXPECT_EQ(list[index].fname, "B/y");
    EXPECT_FALSE(list.FindBaseRecord("b/", index));
    EXPECT_EQ(index, 4u); // between "b" and "B/y"
    EXPECT_FALSE(list.FindBaseRecord("zzz", index));
    EXPECT_EQ(index, list.Count());

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(TMyRecList, KeepsSizesBeyond32Bits) {
    TMyRecList list;
    list.Add({"big.iso", 3000000000ull, 0});
    list.Add({"huge.img", 5ull << 32, 0});
    list.Sort();
    size_t index = 0;
    ASSERT_TRUE(list.FindBaseRecord("big.iso", index));
    EXPECT_EQ(list[index].size, 3000000000ull);
    ASSERT_TRUE(list.FindBaseRecord("huge.img", index));
    EXPECT_EQ(list[index].size, 5ull << 32);
}

// Names fill several blocks, and a very long one gets a block of its own: every record still
// reads back whole after the sort.
TEST(TMyRecList, HoldsManyNamesAndVeryLongOnes) {
    TMyRecList list;
    const std::string longName = "deep/" + std::string(300000, 'n');
    for (int i = 0; i < 60000; ++i) {
        list.Add({"folder/sub/file" + std::to_string(59999 - i) + ".txt", static_cast<uint64_t>(i),
                  i * 0.5});
        if (i == 30000)
            list.Add({longName, 7, 1});
    }
    list.Sort();
    size_t index = 0;
    for (int i : {0, 1, 29999, 30000, 59999}) {
        ASSERT_TRUE(list.FindBaseRecord("FOLDER/SUB/FILE" + std::to_string(i) + ".TXT", index));
        EXPECT_EQ(list[index].fname, "folder/sub/file" + std::to_string(i) + ".txt");
        EXPECT_EQ(list[index].size, static_cast<uint64_t>(59999 - i));
        EXPECT_DOUBLE_EQ(list[index].time, (59999 - i) * 0.5);
    }
    ASSERT_TRUE(list.FindBaseRecord(longName, index));
    EXPECT_EQ(list[index].fname, longName);
    EXPECT_EQ(list[index].size, 7u);
}

} // namespace
} // namespace vd
