#include "processors.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace vd {
namespace {

// A process started with `taskset -c 0` gets one worker per processor it may use, not one per
// processor of the machine.
TEST(UsableProcessors, CountsTheAffinityMaskNotTheMachine) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const unsigned all = UsableProcessors();
    EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&before)));

    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = UsableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(narrowed, 1u);
}

} // namespace
} // namespace vd
