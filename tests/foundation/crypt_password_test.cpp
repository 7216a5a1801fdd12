#include "crypt_password.h"

#include <gtest/gtest.h>

#include <nettle/blowfish.h>

#include <cstring>

namespace vd {
namespace {

// The cipher under everything: the published Blowfish vector for an all-zero key and block.
TEST(CryptPassword, BlowfishMatchesThePublishedVector) {
    blowfish_ctx ctx;
    const uint8_t key[8] = {};
    blowfish_set_key(&ctx, sizeof key, key);
    uint8_t block[8] = {};
    blowfish_encrypt(&ctx, sizeof block, block, block);
    const uint8_t expected[8] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
    EXPECT_EQ(std::memcmp(block, expected, sizeof block), 0);
}

// Stored texts under the default passphrase, computed once with an independent implementation.
// If these change, profiles written by earlier builds no longer read back.
TEST(CryptPassword, KnownStoredTexts) {
    struct Case {
        const char* password;
        const char* stored;
    } cases[] = {
        {"Secret pw 123", "sF1ayf95BkG0sKR/DA=="},
        {"a", "gg=="},
        {"Pässwörd €", "s8foUvUdov1G9lGcVns="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CryptPassword(c.password, true), c.stored);
        EXPECT_EQ(CryptPassword(c.stored, false), c.password);
    }
}

TEST(CryptPassword, RoundTripsEveryLengthUpToTheValueLimit) {
    std::string password;
    for (size_t n = 0; n <= 1533; ++n) {
        std::string stored = CryptPassword(password, true);
        ASSERT_EQ(stored.size(), 4 * ((n + 2) / 3)) << n;
        ASSERT_EQ(CryptPassword(stored, false), password) << n;
        password += static_cast<char>(n * 37 % 256); // every byte value, zero included
    }
    EXPECT_LE(CryptPassword(std::string(1533, 'x'), true).size(), 2047u);
}

TEST(CryptPassword, PaddingOfShortPasswords) {
    struct Case {
        const char* password;
        size_t length;
        size_t padding;
    } cases[] = {{"1", 4, 2}, {"12", 4, 1}, {"123", 4, 0}, {"1234", 8, 2}};
    for (const auto& c : cases) {
        std::string stored = CryptPassword(c.password, true);
        EXPECT_EQ(stored.size(), c.length) << c.password;
        EXPECT_EQ(stored.size() - stored.find_last_not_of('=') - 1, c.padding) << stored;
    }
    EXPECT_EQ(CryptPassword("", true), "");
    EXPECT_EQ(CryptPassword("", false), "");
}

TEST(CryptPassword, EqualPasswordsGiveEqualStoredTexts) {
    EXPECT_EQ(CryptPassword("same", true), CryptPassword("same", true));
    EXPECT_NE(CryptPassword("same", true), CryptPassword("Same", true));
    // Every call starts afresh: a shared prefix encrypts alike.
    EXPECT_EQ(CryptPassword("abc", true), CryptPassword("abcdef", true).substr(0, 4));
}

TEST(CryptPassword, DecodingToleratesDamagedStoredTexts) {
    const std::string stored = CryptPassword("Secret pw 123", true);
    // Characters after the last complete group of four are left out.
    EXPECT_EQ(CryptPassword(stored + "AB", false), "Secret pw 123");
    EXPECT_EQ(CryptPassword(stored.substr(0, 17), false), "Secret pw 12");
    EXPECT_EQ(CryptPassword("abc", false), "");
    // Hand-edited plain text or characters outside the alphabet decode to something, quietly.
    struct Case {
        std::string stored;
        size_t bytes;
    } cases[] = {
        {"my password", 6},
        {"!!!!", 3},
        {"====", 1},
        {"A=BC", 3},
        {std::string("\xff\xfe\0\x01", 4), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CryptPassword(c.stored, false).size(), c.bytes) << c.stored;
}

} // namespace
} // namespace vd
