/*
 * Checks that THourglass counts nested On and Off calls and reports busy or idle through the
 * cursor setter.
 */
#include "hourglass.h"

#include <gtest/gtest.h>

#include <vector>

namespace vd {
namespace {

TEST(THourglass, NestsAndRestoresTheCursorOnlyAtTheOutermostOff) {
    THourglass h;
    std::vector<bool> cursor;
    h.setCursorSetter([&](bool busy) { cursor.push_back(busy); });
    h.On();
    h.On();
    h.Off();
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(cursor.back(), true);
    h.Off();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(cursor.back(), false);
    cursor.clear();
    h.Off(); // an extra Off is harmless and changes nothing
    EXPECT_EQ(h.Count(), 0);
    EXPECT_TRUE(cursor.empty());
    h.On();
    h.On();
    h.ForceOff();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(cursor.back(), false);
    // The lambda refers to cursor, which is destroyed before h; dropping it here leaves h nothing
    // that could reach the dead vector.
    h.setCursorSetter(nullptr);
}

} // namespace
} // namespace vd
