#include "exclusions.h"
#include "file_utils.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(ParseExcludeDirs, UpperCasesSplitsAndMakesSeparatorsNative) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ParseExcludeDirs("  /data/Temp,/srv\\cache , /x/ "),
              (V{"/DATA/TEMP", "/SRV/CACHE ", " /X/"}));
    EXPECT_EQ(ParseExcludeDirs("/a,,/b"), (V{"/A", "", "/B"}));
    EXPECT_TRUE(ParseExcludeDirs("  ").empty());
}

TEST(IsExcludedDir, ComparesWholePathsExactly) {
    const std::vector<std::string> dirs = ParseExcludeDirs("/data/temp, /data/other,/data/x/");
    EXPECT_TRUE(IsExcludedDir(dirs, "/DATA/TEMP"));
    EXPECT_FALSE(IsExcludedDir(dirs, "/DATA/TEMP/SUB")); // subfolders are not excluded
    EXPECT_FALSE(IsExcludedDir(dirs, "/DATA/OTHER"));    // the leading blank stays
    EXPECT_FALSE(IsExcludedDir(dirs, "/DATA/X"));        // nor does a trailing separator match
    EXPECT_FALSE(IsExcludedDir({}, "/DATA"));
}

TEST(ExtensionExclusion, IsAPlainSubstringTest) {
    struct Case {
        const char* relativeName;
        bool excluded;
    } cases[] = {
        {"data/clip.MPG", true}, {"data/clip.mpg", true},
        {"data/x.tmp", true},    {"data/clip.mp", true}, // ".MP" occurs in the text
        {"data/a.t", true},                              // so does ".T"
        {"data/a.pg", false},                            // "PG" occurs, ".PG" does not
        {"data/README", false},                          // no extension is never excluded
        {"da.ta/README", false},                         // a dot in a folder name is no extension
        {"data/a.txt", false},
    };
    const std::string text = ".MPG,.TMP";
    for (const auto& c : cases)
        EXPECT_EQ(IsExcludedExtension(text, UpperExtension(c.relativeName)), c.excluded)
            << c.relativeName;
    EXPECT_FALSE(IsExcludedExtension("", UpperExtension("a.txt")));
}

} // namespace
} // namespace vd
