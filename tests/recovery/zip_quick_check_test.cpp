/*
 * Holds the quick check, ZipArchiveQuicklyIntact, against the full test, TestZipArchive. The
 * agreement needed is one-sided: an archive the quick check passes must also pass the full test,
 * while a refusal only leaves the decision to the full test. The tests try this on stored
 * fixtures, on a small archive damaged at each byte in turn, and on a large one damaged inside
 * chosen members.
 */
#include "file_utils.h"
#include "temp_dir.h"
#include "zip_quick_check.h"
#include "zip_reader.h"
#include "zip_tester.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace vd {
namespace {

const std::string fixtures = std::string(VD_FIXTURES_DIR) + "/archives/";

// The callback does nothing, because these tests look only at the result.
bool quicklyIntact(const std::string& archive) {
    return ZipArchiveQuicklyIntact(archive, [] {});
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated. Random bytes
// hardly shrink under deflate, which keeps the stored data about as large as the input.
std::string randomBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST(ZipQuickCheck, PassesOnlyArchivesTheFullTestFindsIntact) {
    const std::pair<const char*, bool> cases[] = {
        {"zip_7zip_deflate.zip", true},
        {"zip_backslash_names.zip", true},
        {"zip_dir_data_descriptor.zip", true},
        {"zip_empty.zip", true},
        {"zip_msdos_dirs.zip", true},
        {"zip_utf8_names.zip", true},
        {"zip_zip64_eocd.zip", true},
        {"zip_zip64_streamed.zip", true},
        // Damaged, or members the quick check leaves to the full test.
        {"zip_bad_crc.zip", false},
        {"zip_leading_junk_1k.zip", false},
        {"zip_pkware_strong_encryption.zip", false},
        {"zip_truncated.zip", false},
        {"zip_winzip_aes256.zip", false},
        {"zip_zip64_size_over_4gib.zip", false},
        {"zip_zipcrypto.zip", false},
        {"zip_zipcrypto_mixed.zip", false},
        {"rar5_stored.rar", false},
    };
    for (const auto& [fixture, intact] : cases) {
        SCOPED_TRACE(fixture);
        EXPECT_EQ(quicklyIntact(fixtures + fixture), intact);
        // Only a pass is compared with the full test. A refusal such as that of the AES archive
        // says nothing about damage.
        if (intact) {
            EXPECT_TRUE(TestZipArchive(fixtures + fixture, "").ok());
        }
    }
}

TEST(ZipQuickCheck, NoDamagedByteGetsPastIt) {
    test::TempDir dir;
    const std::string archive = dir.file("small.zip");
    AddFilesToZip(archive,
                  {{dir.write("text.txt", "some text, some text, some more text\n"), "text.txt"},
                   {dir.write("noise.bin", randomBytes(300, 1)), "sub/noise.bin"},
                   {dir.write("empty", ""), "empty"}},
                  {});
    // Without this check a function that refuses everything would get through the loop below.
    ASSERT_TRUE(quicklyIntact(archive));
    const std::string original = ReadFileToString(archive);
    for (size_t at = 0; at < original.size(); ++at) {
        std::string bytes = original;
        // XOR with a value other than zero changes every byte: 0x50 becomes 0x71. Starting from
        // the original each time keeps the damage to this one byte.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
        const std::string damaged = dir.write("damaged.zip", bytes);
        // Some bytes (times, attributes, comments) are checked by neither.
        if (quicklyIntact(damaged)) {
            EXPECT_TRUE(TestZipArchive(damaged, "").ok()) << "byte " << at;
        }
    }
}

TEST(ZipQuickCheck, MembersOfEverySizeAreReadThrough) {
    test::TempDir dir;
    const std::string archive = dir.file("sizes.zip");
    // Small members share a read; one larger than a read's share is read on its own, and one
    // too large to inflate in memory goes through libzip's stream.
    std::vector<ZipAddItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back({dir.write("small" + std::to_string(i), randomBytes(40000, i)),
                         "small" + std::to_string(i)});
    // Random data keeps this member near 3 MiB in the archive, whereas the 40 MiB of one letter
    // below shrink to a small fraction and are large only once inflated.
    items.push_back({dir.write("large", randomBytes(3 << 20, 99)), "large"});
    items.push_back({dir.write("huge", std::string(40 << 20, 'z')), "huge"});
    ZipAddOptions fast;
    fast.level = 1;
    AddFilesToZip(archive, items, fast);
    ASSERT_TRUE(quicklyIntact(archive));

    const std::string original = ReadFileToString(archive);
    const std::vector<ArchiveEntry> members = ListZipArchive(archive);
    ASSERT_EQ(members.size(), items.size());
    // There are 42 members, so this picks 0 and 20 from the small ones, 40 for the large one and
    // 41 for the huge one.
    for (size_t m : {size_t(0), size_t(20), members.size() - 2, members.size() - 1}) {
        SCOPED_TRACE(members[m].name);
        // A byte well inside the member's data.
        const size_t next =
            m + 1 < members.size() ? members[m + 1].localHeaderOffset : original.size() - 100;
        // Halfway between this local header and the next one. The last member has no next header,
        // so a point 100 bytes before the end of the archive is used, and halving brings the
        // position back into the data.
        const size_t at = (members[m].localHeaderOffset + next) / 2;
        std::string bytes = original;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
        const std::string damaged = dir.write("damaged.zip", bytes);
        // The damage is in member data here, so both checks must refuse, unlike in the test above
        // where some bytes may go unnoticed.
        EXPECT_FALSE(quicklyIntact(damaged));
        EXPECT_FALSE(TestZipArchive(damaged, "").ok());
    }
}

} // namespace
} // namespace vd
