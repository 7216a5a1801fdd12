#include "zip_traditional_encryption.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vd {
namespace {

// The header's random bytes make every encryption of the same data different, also across the
// many members one thread encrypts and across threads.
TEST(ZipTraditionalEncryption, EqualDataEncryptsDifferentlyEveryTime) {
    const ZipTraditionalEncryption encryption("s3cret word");
    const std::string data(ZipTraditionalEncryption::headerSize + 100, 'x');
    std::set<std::string> seen;
    auto encryptMany = [&](std::vector<std::string>& out) {
        for (int i = 0; i < 200; ++i) {
            std::string copy = data;
            encryption.Encrypt(reinterpret_cast<unsigned char*>(copy.data()), copy.size(), 0xA7);
            out.push_back(copy);
        }
    };
    std::vector<std::string> here, there;
    encryptMany(here);
    std::thread other([&] { encryptMany(there); });
    other.join();
    for (const std::vector<std::string>* all : {&here, &there})
        for (const std::string& encrypted : *all)
            EXPECT_TRUE(seen.insert(encrypted).second);
    EXPECT_EQ(seen.size(), 400u);
}

} // namespace
} // namespace vd
