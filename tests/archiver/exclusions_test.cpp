/*
 * Checks how the user's exclusion text becomes lists and how names and folders are then matched
 * against them. The matching tests pass the parser's own output to the matcher, so separators,
 * letter case and slashes are checked across both steps. Extensions match as name endings in
 * either case, while folders match as whole paths with their case.
 */
#include "exclusions.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

using V = std::vector<std::string>;

TEST(ParseExcludedExtensions, SplitsAtCommasSemicolonsAndBlanks) {
    EXPECT_EQ(ParseExcludedExtensions(".class,.o"), (V{".class", ".o"}));
    // A run of separators yields no empty item: the two commas before "~" add nothing. An empty
    // item would be an ending of every name.
    EXPECT_EQ(ParseExcludedExtensions(" .tmp  .bak;.TAR.GZ,,~ "),
              (V{".tmp", ".bak", ".TAR.GZ", "~"}));
    EXPECT_TRUE(ParseExcludedExtensions(" , ; ").empty());
}

TEST(IsExcludedName, MatchesWholeItemsAtTheEndWithoutRegardToCase) {
    struct Case {
        const char* list;
        const char* name;
        bool excluded;
    } cases[] = {
        {".class,.o", "Main.class", true},
        {".class,.o", "main.c", false}, // ".c" is no item, only part of one
        {".class,.o", "lib.O", true},
        {".html", "util.h", false},
        {".html", "INDEX.HTML", true},
        {".tmp .bak", "notes.t", false},
        {".tmp .bak", "notes.bak", true},
        {".tar.gz", "src.tar.gz", true},
        {".tar.gz", "src.gz", false},
        {"~", "draft.txt~", true},
        {".mpg", "mpg", false}, // the item is longer than the name
        {"", "anything", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExcludedName(ParseExcludedExtensions(c.list), c.name), c.excluded)
            << c.list << " / " << c.name;
}

TEST(ParseExcludeDirs, GivesPlainAbsoluteFoldersWithTheirCase) {
    // Relative items are joined to the second argument and then reduced, so "./a/../b/" gives
    // /home/me/b.
    EXPECT_EQ(ParseExcludeDirs("  /data/Temp,/srv\\cache , /x/ ,, cache,./a/../b/", "/home/me"),
              (V{"/data/Temp", "/srv/cache", "/x", "/home/me/cache", "/home/me/b"}));
    // The root keeps its slash, although a trailing slash is dropped from "/x/".
    EXPECT_EQ(ParseExcludeDirs("/", "/home"), V{"/"});
    EXPECT_TRUE(ParseExcludeDirs("  ", "/home").empty());
}

TEST(IsExcludedDir, ComparesWholeFoldersByteForByte) {
    const V dirs = ParseExcludeDirs("/x/cache/", "/x");
    EXPECT_TRUE(IsExcludedDir(dirs, "/x/cache"));
    EXPECT_FALSE(IsExcludedDir(dirs, "/x/Cache"));
    EXPECT_FALSE(IsExcludedDir(dirs, "/x/cache2"));
    EXPECT_FALSE(IsExcludedDir({}, "/x"));
}

} // namespace
} // namespace vd
