#include "folder_read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vd {
namespace {

// A made-up tree: every folder above the given depth has `fanOut` subfolders named by digit.
struct Tree {
    int depth;
    int fanOut;
    std::vector<std::string> children(const std::string& path) const {
        std::vector<std::string> below;
        if (static_cast<int>(std::count(path.begin(), path.end(), '/')) < depth)
            for (int i = 0; i < fanOut; ++i)
                below.push_back(path + "/" + std::to_string(i));
        return below;
    }
};

// The walk takes every folder's listing in depth-first order, from either thread, whoever gets
// there first: each folder is listed exactly once and the walk gets its own folder's listing,
// also when the helper fails on some folders (the walk then lists them itself).
TEST(FolderReadAhead, EveryFolderIsListedOnceAndReachesTheWalk) {
    struct Case {
        const char* what;
        int failEvery; // the helper's listing of every n-th folder it takes throws; 0: none
        size_t lead;   // the lead's budget in folders, starting just before the walk; 0: none
    } cases[] = {{"the helper never fails", 0, 0},
                 {"the helper fails now and then", 3, 0},
                 {"the helper leads, and the walk catches up with it", 0, 200},
                 {"the helper leads and fails now and then", 3, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Tree tree{4, 5};
        std::mutex mutex;
        std::map<std::string, int> listed;
        std::atomic<int> helperCalls{0};
        const std::thread::id walker = std::this_thread::get_id();
        FolderReadAhead<std::vector<std::string>> readAhead([&](const std::string& path) {
            if (std::this_thread::get_id() != walker && c.failEvery > 0 &&
                ++helperCalls % c.failEvery == 0)
                throw std::runtime_error("cannot list");
            // Slow enough for both threads to meet on the same folders.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            std::lock_guard lock(mutex);
            ++listed[path];
            return tree.children(path);
        });
        if (c.lead > 0)
            readAhead.lead(
                "r",
                [&](const std::string&, const std::vector<std::string>& below) {
                    return FolderReadAhead<std::vector<std::string>>::Lead{below, 1};
                },
                c.lead);
        size_t walked = 0;
        std::function<void(const std::string&)> walk = [&](const std::string& path) {
            const std::vector<std::string> below = readAhead.take(path);
            EXPECT_EQ(below, tree.children(path)) << path;
            ++walked;
            readAhead.announce(below);
            for (const std::string& folder : below)
                walk(folder);
        };
        walk("r");
        // 1 + 5 + 25 + 125 + 625 folders.
        EXPECT_EQ(walked, 781u);
        EXPECT_EQ(listed.size(), 781u);
        for (const auto& [path, times] : listed)
            EXPECT_EQ(times, 1) << path;
    }
}

// Leading while the walk has not begun, the helper lists the folders the walk will enter first,
// in its order, and stops at its budget; the walk then gets every folder, each listed once.
TEST(FolderReadAhead, TheLeadListsTheWalksFirstFoldersAndStopsAtItsBudget) {
    const Tree tree{4, 5};
    std::mutex mutex;
    std::vector<std::string> order;
    FolderReadAhead<std::vector<std::string>> readAhead([&](const std::string& path) {
        std::lock_guard lock(mutex);
        order.push_back(path);
        return tree.children(path);
    });
    readAhead.lead(
        "r",
        [](const std::string&, const std::vector<std::string>& below) {
            return FolderReadAhead<std::vector<std::string>>::Lead{below, 1};
        },
        10);
    auto listedSoFar = [&] {
        std::lock_guard lock(mutex);
        return order.size();
    };
    for (int wait = 0; wait < 1000 && listedSoFar() < 10; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Time for a lead that would not stop to go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard lock(mutex);
        const std::vector<std::string> first = {"r",         "r/0",       "r/0/0",     "r/0/0/0",
                                                "r/0/0/0/0", "r/0/0/0/1", "r/0/0/0/2", "r/0/0/0/3",
                                                "r/0/0/0/4", "r/0/0/1"};
        EXPECT_EQ(order, first);
    }
    size_t walked = 0;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        EXPECT_EQ(readAhead.take(path), tree.children(path)) << path;
        ++walked;
        const std::vector<std::string> below = tree.children(path);
        readAhead.announce(below);
        for (const std::string& folder : below)
            walk(folder);
    };
    walk("r");
    EXPECT_EQ(walked, 781u);
    std::lock_guard lock(mutex);
    std::map<std::string, int> times;
    for (const std::string& path : order)
        ++times[path];
    EXPECT_EQ(times.size(), 781u);
    for (const auto& [path, n] : times)
        EXPECT_EQ(n, 1) << path;
}

} // namespace
} // namespace vd
