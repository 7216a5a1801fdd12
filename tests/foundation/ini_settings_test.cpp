/*
 * Checks the typed settings layer above the ini file: how integers, booleans and floats turn into
 * text and back, how the file name is built from company and product, and when folders and file
 * come into being. The file is opened at the first read or write and stays the same from then on,
 * so names have to be set before that. Reads fall back to the caller's default when a text cannot
 * be converted, while writes report a failure as SettingsError.
 */
#include "file_utils.h"
#include "ini_settings.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace vd {
namespace {

namespace fs = std::filesystem;

// A store whose configuration folder is a fresh temporary folder.
class IniSettingsTest : public testing::Test {
protected:
    // The order of these members matters: the folder must exist before xdg can point at it, and
    // the variable is in place before ini is built. Destruction runs the other way round.
    test::TempDir config;
    test::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    TIniSettings ini;

    void SetUp() override { ini.setProductName("Vardock"); }
    std::string vardockIni() const {
        return config.path() + "/QuenfoldSoftware/Vardock/Vardock.ini";
    }
};

// Decimal text must fit a signed 32-bit integer, while hexadecimal text may use all 32 bits:
// 0xFFFFFFFF reads as -1, and 0x100000000 is one bit too long and gives the default. A boolean is
// true for any number but zero.
TEST_F(IniSettingsTest, IntegersAndBooleansFromStoredText) {
    struct Case {
        const char* stored;
        int32_t integer; // read with the default 77
        bool boolean;    // read with the default true; false is checked where it must differ
    } cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"2", 2, true},
        {"-1", -1, true},
        {"+7", 7, true},
        {" 42 ", 42, true},
        {"0x1F", 31, true},
        {"0X1f", 31, true},
        {"0x0", 0, false},
        {"0xFFFFFFFF", -1, true},
        {"0x100000000", 77, true},
        {"0x", 77, true},
        {"0x-1", 77, true},
        {"x1F", 77, true},
        {"12abc", 77, true},
        {"1.5", 77, true},
        {"yes", 77, true},
        {"", 77, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", INT32_MIN, true},
        {"2147483648", 77, true},
    };
    for (const auto& c : cases) {
        ini.writestring("v", c.stored, "Settings");
        EXPECT_EQ(ini.readinteger("v", 77, "Settings"), c.integer) << '"' << c.stored << '"';
        EXPECT_EQ(ini.readbool("v", true, "Settings"), c.boolean) << '"' << c.stored << '"';
        // No stored text spells 77, so here it marks one that could not be converted. The earlier
        // read gave true, its default; this one must give false, or the text itself would have
        // been taken as true.
        if (c.integer == 77) {
            EXPECT_FALSE(ini.readbool("v", false, "Settings")) << '"' << c.stored << '"';
        }
    }
    EXPECT_EQ(ini.readinteger("missing", -1, "Settings"), -1);
}

TEST_F(IniSettingsTest, TypedValuesAreStoredAsText) {
    ini.writeinteger("i", -12, "S");
    ini.writebool("t", true, "S");
    ini.writebool("f", false, "S");
    EXPECT_EQ(ini.readstring("i", "", "S"), "-12");
    EXPECT_EQ(ini.readstring("t", "", "S"), "1");
    EXPECT_EQ(ini.readstring("f", "", "S"), "0");
    EXPECT_EQ(ini.readinteger("i", 0, "S"), -12);
    EXPECT_TRUE(ini.readbool("t", false, "S"));
    EXPECT_FALSE(ini.readbool("f", true, "S"));
}

struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
};

// Values are written with 15 significant digits, so 0.1 + 0.2 is stored as 0,3 and reads back as
// 0.3, not as the slightly larger sum.
TEST_F(IniSettingsTest, FloatsUseTheLocalesDecimalSeparator) {
    ini.setLocale(std::locale(std::locale::classic(), new CommaPoint));
    struct Case {
        double value;
        const char* stored;
        double readBack; // 15 significant digits
    } written[] = {
        {1.5, "1,5", 1.5},       {-0.25, "-0,25", -0.25},
        {0.1 + 0.2, "0,3", 0.3}, {3.14159265358979323846, "3,14159265358979", 3.14159265358979},
        {1e20, "1e+20", 1e20},   {100, "100", 100},
    };
    for (const auto& c : written) {
        ini.writefloat("f", c.value, "S");
        EXPECT_EQ(ini.readstring("f", "", "S"), c.stored);
        EXPECT_EQ(ini.readfloat("f", 0, "S"), c.readBack) << c.stored;
    }
    // With a decimal comma, 1.5 is no number at all: the point is not skipped as a thousands
    // separator, which would give 15. Trailing text makes the whole value invalid instead of being
    // cut off.
    for (const char* bad : {"1.5", "", "abc", "1,5x", "1,5,5"}) {
        ini.writestring("f", bad, "S");
        EXPECT_EQ(ini.readfloat("f", -9, "S"), -9) << '"' << bad << '"';
    }
    // Blanks at both ends, a plus sign and an exponent are accepted, giving 2.5 times 100.
    ini.writestring("f", " +2,5E2 ", "S");
    EXPECT_EQ(ini.readfloat("f", 0, "S"), 250);
    EXPECT_EQ(ini.readfloat("missing", 7.5, "S"), 7.5);

    ini.setLocale(std::locale::classic());
    ini.writestring("f", "1.5", "S");
    EXPECT_EQ(ini.readfloat("f", 0, "S"), 1.5);
}

TEST_F(IniSettingsTest, DefaultFileNameAndTheOrderOfTheNameProperties) {
    TIniSettings fresh;
    EXPECT_EQ(fresh.CompanyName(), "QuenfoldSoftware");
    EXPECT_EQ(fresh.ProductName(), "Product1");
    EXPECT_EQ(fresh.GetFullIniFilename(),
              config.path() + "/QuenfoldSoftware/Product1/Product1.ini");

    EXPECT_EQ(ini.IniFileName(), vardockIni());
    // IniFileName and then ProductName: the product name's default wins.
    ini.setIniFileName("/elsewhere/Ruvelin.ini");
    EXPECT_EQ(ini.IniFileName(), "/elsewhere/Ruvelin.ini");
    ini.setProductName("Vardock");
    EXPECT_EQ(ini.IniFileName(), vardockIni());
    // The reverse order keeps the explicit name.
    ini.setIniFileName("/elsewhere/Ruvelin.ini");
    EXPECT_EQ(ini.IniFileName(), "/elsewhere/Ruvelin.ini");
    // Setting the company rebuilds the default name just as the product does, so an explicit name
    // has to be set after both.
    ini.setCompanyName("Other");
    EXPECT_EQ(ini.IniFileName(), config.path() + "/Other/Vardock/Vardock.ini");

    // An empty product name leaves the name alone; opening then uses ".ini" in the company folder.
    TIniSettings unnamed;
    unnamed.setProductName("");
    EXPECT_EQ(unnamed.GetFullIniFilename(), "");
    unnamed.writestring("k", "v", "S");
    EXPECT_TRUE(fs::exists(config.path() + "/QuenfoldSoftware/.ini"));
}

TEST_F(IniSettingsTest, FirstUseCreatesTheFoldersEvenForAReadAndTheFirstWriteTheFile) {
    EXPECT_EQ(ini.readstring("LastProfileName", "", "Settings"), "");
    struct stat st {};
    // The read above was the first use and has already made both folder levels, the inner one for
    // the owner only; the file itself waits for a write.
    ASSERT_EQ(stat((config.path() + "/QuenfoldSoftware/Vardock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(vardockIni()));
    ini.writestring("LastProfileName", "Work", "Settings");
    EXPECT_EQ(ReadFileToString(vardockIni()), "[Settings]\nLastProfileName=Work\n");
}

// Names set after the first use change what IniFileName() returns but not the open file: it
// reports Other.ini, while the second value still lands in Vardock.ini.
TEST_F(IniSettingsTest, TheOpenStoreKeepsItsFile) {
    ini.writestring("k", "first", "S");
    ini.setProductName("Other");
    EXPECT_EQ(ini.IniFileName(), config.path() + "/QuenfoldSoftware/Other/Other.ini");
    ini.writestring("k", "second", "S");
    EXPECT_EQ(ReadFileToString(vardockIni()), "[S]\nk=second\n");
    EXPECT_EQ(ini.iniFile().FileName(), vardockIni());
}

TEST_F(IniSettingsTest, ANameWithoutAFolderCannotBeOpened) {
    ini.setIniFileName("Vardock.ini");
    // The second round makes sure that a failed opening is not remembered as done; the store has
    // to refuse again in the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ini.readstring("k", "", "S");
            FAIL() << "opened a store without a folder";
        } catch (const SettingsError& e) {
            EXPECT_STREQ(e.what(), "Unable to create directory");
        }
    }
}

TEST_F(IniSettingsTest, AFolderThatCannotBeCreatedFailsOnlyTheFirstWrite) {
    // A regular file in the middle of the path makes creating the folder fail whatever the
    // permissions are, even for root.
    std::string blocker = config.write("blocker", "a file where a folder should be");
    ini.setIniFileName(blocker + "/sub/a.ini");
    // Unlike a name without a folder, this does not make a read throw: nothing can be stored
    // there, so the default is the right answer.
    EXPECT_EQ(ini.readinteger("k", 5, "S"), 5);
    try {
        ini.writeinteger("k", 6, "S");
        FAIL() << "wrote below a file";
    } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocker + "/sub/a.ini");
    }
}

TEST_F(IniSettingsTest, DeleteKeyIgnoresAFailedWriteButEraseSectionReportsIt) {
    ini.writestring("a", "1", "Profile: Work");
    ini.writestring("b", "2", "Profile: Work");
    ini.DeleteKey("A", "profile: work");
    EXPECT_EQ(ini.readstring("a", "gone", "Profile: Work"), "gone");
    chmod(vardockIni().c_str(), 0444);
    EXPECT_NO_THROW(ini.DeleteKey("b", "Profile: Work"));
    // The key is still there: the failed removal was swallowed and the file was left as it was.
    EXPECT_EQ(ini.readstring("b", "", "Profile: Work"), "2");
    EXPECT_THROW(ini.EraseSection("Profile: Work"), SettingsError);
    EXPECT_THROW(ini.writebool("c", true, "Profile: Work"), SettingsError);
    // Write permission has to come back first, or the erase would throw as it did above.
    chmod(vardockIni().c_str(), 0600);
    ini.EraseSection("PROFILE: WORK");
    EXPECT_EQ(ini.readstring("b", "gone", "Profile: Work"), "gone");
}

} // namespace
} // namespace vd
