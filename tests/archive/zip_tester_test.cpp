/*
 * Checks two ways of judging a ZIP archive: TestZipArchive, which reports a status for each
 * member, and CheckZipPassword, which gives one verdict on a password. Most cases read prepared
 * archives from the fixtures folder; the damaged two-member archive is built with libzip and then
 * altered on disk. The two calls treat an unreadable archive differently: TestZipArchive reports
 * it as not opened, with an error text, while CheckZipPassword answers NotEncrypted for the
 * truncated one.
 */
#include "file_utils.h"
#include "temp_dir.h"
#include "zip_tester.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <map>
#include <utility>

namespace vd {
namespace {

const std::string fixtures = std::string(VD_FIXTURES_DIR) + "/archives/";

TEST(TestZipArchive, FindsEveryDamagedMember) {
    auto result = TestZipArchive(fixtures + "zip_bad_crc.zip", "crypt");
    ASSERT_TRUE(result.opened) << result.error;
    // Keyed by name, so the order of the members does not matter; comparing the whole map also
    // catches a missing or an unexpected member.
    std::map<std::string, ZipEntryStatus> status;
    for (const auto& e : result.entries)
        status[e.name] = e.status;
    EXPECT_EQ(status, (std::map<std::string, ZipEntryStatus>{
                          {"storedok", ZipEntryStatus::Ok},
                          {"storedcrcerror", ZipEntryStatus::CrcError},
                          {"deflateok", ZipEntryStatus::Ok},
                          {"deflatecrcerror", ZipEntryStatus::CrcError},
                          {"deflatezliberror", ZipEntryStatus::DataError},
                          {"cryptok", ZipEntryStatus::Ok}}));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.wrongPassword());
    // A message must be there exactly when the status is not Ok, so a good member with a message
    // fails as well.
    for (const auto& e : result.entries)
        EXPECT_EQ(e.message.empty(), e.status == ZipEntryStatus::Ok) << e.name;
}

TEST(TestZipArchive, TellsAWrongOrMissingPassword) {
    EXPECT_TRUE(TestZipArchive(fixtures + "zip_zipcrypto.zip", "12345678").ok());
    // The empty password stands for none given, and wrongPassword() must be true for that too, not
    // only for a password that fails.
    for (const char* password : {"1234567", ""}) {
        auto result = TestZipArchive(fixtures + "zip_zipcrypto.zip", password);
        EXPECT_TRUE(result.wrongPassword()) << password;
        EXPECT_FALSE(result.ok());
    }
    // A plain member next to an encrypted one needs no password.
    auto mixed = TestZipArchive(fixtures + "zip_zipcrypto_mixed.zip", "");
    // Stops here on any other count, as the lines below index both entries.
    ASSERT_EQ(mixed.entries.size(), 2u);
    EXPECT_EQ(mixed.entries[0].status, ZipEntryStatus::NoPassword);
    EXPECT_EQ(mixed.entries[1].status, ZipEntryStatus::Ok);
}

TEST(CheckZipPassword, TellsWhetherThePasswordOpensTheEncryptedMembers) {
    struct Case {
        const char* archive;
        const char* password;
        ZipPasswordFit fit;
    } cases[] = {
        {"zip_zipcrypto.zip", "12345678", ZipPasswordFit::Fits},
        {"zip_zipcrypto.zip", "1234567", ZipPasswordFit::Wrong},
        {"zip_zipcrypto.zip", "", ZipPasswordFit::Missing},
        {"zip_zipcrypto_mixed.zip", "", ZipPasswordFit::Missing},
        {"zip_empty.zip", "", ZipPasswordFit::NotEncrypted},
        {"zip_empty.zip", "anything", ZipPasswordFit::NotEncrypted},
        {"zip_truncated.zip", "x", ZipPasswordFit::NotEncrypted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckZipPassword(fixtures + c.archive, c.password), c.fit)
            << c.archive << " / " << c.password;
    // A wrong password passes the one-byte header check of a single member now and then; the
    // member's data then decides. Of many wrong passwords, none may fit.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(CheckZipPassword(fixtures + "zip_zipcrypto.zip", "wrong" + std::to_string(i)),
                  ZipPasswordFit::Wrong)
            << i;
}

// Two encrypted members, the smaller damaged: the larger reads back whole under the password, so
// the password fits, and the damage is left for the test of the members to report.
TEST(CheckZipPassword, ADamagedMemberDoesNotMakeTheRightPasswordWrong) {
    test::TempDir dir;
    const std::string path = dir.file("two.zip");
    // These must outlive zip_close: libzip keeps only pointers to the buffers and reads them when
    // it writes the archive. The loop therefore pairs the names with addresses, not copies.
    const std::string small(200, 's'), large(2000, 'l');
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : {std::pair{"small", &small}, std::pair{"large", &large}}) {
        const zip_int64_t index =
            zip_file_add(za, name, zip_source_buffer(za, data->data(), data->size(), 0), 0);
        ASSERT_GE(index, 0);
        const auto at = static_cast<zip_uint64_t>(index);
        // Stored, so that file data follows the encryption header byte for byte and the offset
        // computed below lands in it.
        ASSERT_EQ(zip_set_file_compression(za, at, ZIP_CM_STORE, 0), 0);
        ASSERT_EQ(zip_file_set_encryption(za, at, ZIP_EM_TRAD_PKWARE, "pw"), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
    // The first member's data, past its local header and its encryption header.
    std::string bytes = ReadFileToString(path);
    // A local header has 30 fixed bytes, with the little-endian lengths of name and extra field at
    // 26 and 28; traditional encryption adds 12 bytes. For "small" without an extra field, that is
    // 30 + 5 + 0 + 12 = 47.
    const size_t data = 30 + (static_cast<unsigned char>(bytes[26]) | bytes[27] << 8) +
                        (static_cast<unsigned char>(bytes[28]) | bytes[29] << 8) + 12;
    // Byte 100 of 200 lies within the data, so the encryption header still accepts the password
    // and only the CRC can show the damage. XOR with a nonzero value changes the byte whatever it
    // was.
    bytes[data + 100] = static_cast<char>(bytes[data + 100] ^ 0x55);
    WriteStringToFile(path, bytes);

    EXPECT_EQ(CheckZipPassword(path, "pw"), ZipPasswordFit::Fits);
    EXPECT_EQ(CheckZipPassword(path, "other"), ZipPasswordFit::Wrong);
}

TEST(TestZipArchive, SaysWhenItIsNoZipArchive) {
    test::TempDir dir;
    for (const auto& path :
         {fixtures + "zip_truncated.zip", fixtures + "rar5_stored.rar", dir.file("missing.zip")}) {
        auto result = TestZipArchive(path, "");
        EXPECT_FALSE(result.opened) << path;
        EXPECT_FALSE(result.error.empty()) << path;
        EXPECT_FALSE(result.ok());
    }
    // An archive without members is not an error: it opens, and no entry is there to fail.
    EXPECT_TRUE(TestZipArchive(fixtures + "zip_empty.zip", "").ok());
}

} // namespace
} // namespace vd
