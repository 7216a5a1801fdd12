/*
 * Runs VerifyZip on stored fixtures and on an archive written by AddFilesToZip, and checks its
 * message, its verdict and the number of corrupt members it hands back. The rule behind the cases
 * is that damage is counted, while a missing or wrong password is reported without counting
 * anything. The count starts at -1 before the first call, so a call that never sets it cannot pass
 * for one that found no errors.
 */
#include "fake_user_interface.h"
#include "temp_dir.h"
#include "verify_zip.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

using test::FakeUserInterface;

const std::string fixtures = std::string(VD_FIXTURES_DIR) + "/archives/";
const std::string passwordRequired =
    "Password required.\r\rThe archive is encrypted. Enter its password and verify it again.";
const std::string wrongPassword =
    "Wrong password.\r\rThe password does not fit the archive's encrypted files.";

// The bad-CRC archive appears twice: with its password it gives 3 corrupt files, without one it
// gives the password message and a count of 0. A missing password thus takes precedence over the
// damage.
TEST(VerifyZip, CountsCorruptMembersAndTellsAMissingOrWrongPassword) {
    struct Case {
        const char* archive;
        const char* password;
        std::string message;
        int crcErrors;
    };
    const Case cases[] = {
        // Two CRC mismatches and one corrupt deflate stream; the encrypted member is intact.
        {"zip_bad_crc.zip", "crypt", "CRC Errors found in the Archive.\r\rCorrupt files: 3", 3},
        {"zip_zipcrypto.zip", "12345678", "Verification successful", 0},
        {"zip_zipcrypto_mixed.zip", "foo", "Verification successful", 0},
        {"zip_empty.zip", "", "Verification successful", 0},
        {"zip_7zip_deflate.zip", "unused", "Verification successful", 0},
        // Members that cannot be decrypted are not reported as corrupt.
        {"zip_zipcrypto.zip", "1234567", wrongPassword, 0},
        {"zip_zipcrypto.zip", "", passwordRequired, 0},
        {"zip_zipcrypto_mixed.zip", "", passwordRequired, 0},
        {"zip_bad_crc.zip", "", passwordRequired, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " / " + c.password);
        FakeUserInterface ui;
        int crcErrors = -1;
        VerifyZip(ui, fixtures + c.archive, c.password, crcErrors);
        EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{c.message});
        EXPECT_EQ(crcErrors, c.crcErrors);
    }
}

TEST(VerifyZip, AnArchiveEncryptedByOurComponentVerifiesWithItsPassword) {
    test::TempDir dir;
    // Several members: a wrong password passes one member's one-byte header check once in 256
    // times, and a single member that then fails its CRC reads as damage, not as a wrong
    // password. With eight, every one of them passing is out of reach.
    std::vector<ZipAddItem> items;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "notes" + std::to_string(i) + ".txt";
        // Every member holds 50000 copies of its own letter, from a to h.
        items.push_back({dir.write(name, std::string(50000, static_cast<char>('a' + i))), name});
    }
    const std::string archive = dir.file("backup.zip");
    AddFilesToZip(archive, items, {9, "two words", false});
    FakeUserInterface ui;
    int crcErrors = -1;
    VerifyZip(ui, archive, "two words", crcErrors);
    EXPECT_EQ(ui.last().title, "Verification successful");
    // The wrong password is the beginning of the right one, so accepting a partial match would
    // show here. Both runs use the same ui, hence last().
    VerifyZip(ui, archive, "two", crcErrors);
    EXPECT_EQ(ui.last().title, wrongPassword);
}

TEST(VerifyZip, AFileThatIsNoZipArchiveGetsAVerdictNotAnError) {
    for (const char* archive : {"rar5_stored.rar", "zip_truncated.zip"}) {
        FakeUserInterface ui;
        int crcErrors = -1;
        // Neither a RAR file nor a cut-off ZIP may throw. The count must be 0 in the end, since no
        // member was found corrupt.
        EXPECT_EQ(VerifyZip(ui, fixtures + archive, "", crcErrors), Verdict::NotRepairable);
        ASSERT_EQ(ui.entries.size(), 1u) << archive;
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // test for the prefix. The next check wants some reason after it but leaves its wording
        // open.
        EXPECT_EQ(ui.last().title.rfind("Invalid zip file: ", 0), 0u) << ui.last().title;
        EXPECT_GT(ui.last().title.size(), std::string("Invalid zip file: ").size());
        EXPECT_EQ(crcErrors, 0);
    }
}

TEST(VerifyZip, AMemberInAnUnsupportedMethodIsNamedAsDamaged) {
    FakeUserInterface ui;
    int crcErrors = -1;
    const std::string archive = fixtures + "zip_pkware_strong_encryption.zip";
    EXPECT_EQ(VerifyZip(ui, archive, "password", crcErrors), Verdict::NotRepairable);
    EXPECT_EQ(ui.last().title, "CRC Errors found in the Archive.\r\rCorrupt files: 2");
    // In contrast to a wrong password, an unsupported method does count as damage, and the text
    // gives it as the reason.
    EXPECT_NE(ui.last().text.find(": unsupported method"), std::string::npos) << ui.last().text;
    EXPECT_EQ(crcErrors, 2);
}

} // namespace
} // namespace vd
