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
    } cases[] = {{"the helper never fails", 0}, {"the helper fails now and then", 3}};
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

} // namespace
} // namespace vd
