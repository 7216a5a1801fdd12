#include "huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vd {
namespace {

// A container grows from small storage into huge pages and back: its contents survive every
// move, and storage of a huge page or more starts on a huge page, so that all of it can be
// backed by them.
TEST(HugePageAllocator, GrowsAcrossTheHugePageSizeAndKeepsItsContents) {
    std::vector<uint32_t, HugePageAllocator<uint32_t>> values;
    for (uint32_t i = 0; i < 3 * hugePageSize / sizeof(uint32_t); ++i) {
        values.push_back(i * 2654435761u);
        if (values.capacity() * sizeof(uint32_t) >= hugePageSize) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(values.data()) % hugePageSize, 0u);
        }
    }
    for (uint32_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * 2654435761u);
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values[9], 9 * 2654435761u);
}

} // namespace
} // namespace vd
