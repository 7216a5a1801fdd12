#include "catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace vd {
namespace {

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
    for (const auto& c : cases) {
        EXPECT_EQ(sign(CompareNames(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(CompareNames(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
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
    EXPECT_EQ(list[index].fname, "a.txt");
    EXPECT_EQ(list[index + 1].fname, "a.txt"); // the first of two equal names
    ASSERT_TRUE(list.FindBaseRecord("A.TXT", index));
    EXPECT_EQ(list[index].fname, "A.TXT");
    EXPECT_FALSE(list.FindBaseRecord("B/Y", index)); // only "B/y"
    EXPECT_FALSE(list.FindBaseRecord("zzz", index));
    EXPECT_EQ(index, list.Count());

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(TMyRecList, KeepsSizesBeyond32BitsAndTheUtcTimeOrItsAbsence) {
    TMyRecList list;
    list.Add({"big.iso", 3000000000ull, 0, true, 0}); // 1970 itself is a UTC time too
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
    EXPECT_FALSE(list[index].hasUtcTime);
}

// Names fill several blocks, a very long one gets a block of its own, and the records outgrow a
// huge page: every record still reads back whole after the sort.
TEST(TMyRecList, HoldsManyNamesAndVeryLongOnes) {
    TMyRecList list;
    const std::string longName = "deep/" + std::string(600000, 'n');
    for (int i = 0; i < 80000; ++i) {
        list.Add({"folder/sub/file" + std::to_string(79999 - i) + ".txt", static_cast<uint64_t>(i),
                  i * 0.5});
        if (i == 30000)
            list.Add({longName, 7, 1});
    }
    list.Sort();
    size_t index = 0;
    for (int i : {0, 1, 29999, 30000, 79999}) {
        ASSERT_TRUE(list.FindBaseRecord("folder/sub/file" + std::to_string(i) + ".txt", index));
        EXPECT_EQ(list[index].fname, "folder/sub/file" + std::to_string(i) + ".txt");
        EXPECT_EQ(list[index].size, static_cast<uint64_t>(79999 - i));
        EXPECT_DOUBLE_EQ(list[index].time, (79999 - i) * 0.5);
    }
    ASSERT_TRUE(list.FindBaseRecord(longName, index));
    EXPECT_EQ(list[index].fname, longName);
    EXPECT_EQ(list[index].size, 7u);
}

} // namespace
} // namespace vd
