#include "temp_dir.h"
#include "zip_prepare_pipeline.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace vd {
namespace {

// The writer takes each file's data from the workers, however the memory budget, the number of
// workers and the order of taking fall: every file comes back whole and the writer is never left
// waiting for data no worker may make. The last case takes every file but the first, in order,
// so that the workers reach the limit of how far they may run ahead of the first file not taken.
TEST(ZipPreparePipeline, EveryFileIsHandedOverWhateverTheBudgetAndOrder) {
    struct Case {
        const char* what;
        unsigned workers;
        size_t budget;
        size_t files;
        bool skipFirst;
    };
    const std::vector<Case> cases = {
        {"one worker, a budget smaller than a file", 1, 1000, 60, false},
        {"three workers, the usual budget", 3, 16u << 20, 200, false},
        {"the first file never taken", 2, 16u << 20, 4200, true},
    };
    test::TempDir dir;
    std::vector<std::string> paths, contents;
    for (size_t i = 0; i < 4200; ++i) {
        contents.push_back(i % 7 == 0 ? std::string(3000 + i, static_cast<char>('a' + i % 26))
                                      : std::to_string(i));
        paths.push_back(dir.write("f" + std::to_string(i), contents.back()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipPrepareSource> sources;
        sources.reserve(c.files);
        std::vector<const ZipPrepareSource*> pointers;
        for (size_t i = 0; i < c.files; ++i) {
            sources.push_back({paths[i], ZipItemKind::File});
            pointers.push_back(&sources.back());
        }
        ZipPreparePipeline pipeline(std::move(pointers), 5, "", c.workers, c.budget);
        for (size_t i = c.skipFirst ? 1 : 0; i < c.files; ++i) {
            const PreparedZipData data = pipeline.take(i, {});
            ASSERT_TRUE(data.ok) << i;
            EXPECT_EQ(data.size, contents[i].size()) << i;
            const auto* bytes = reinterpret_cast<const Bytef*>(contents[i].data());
            EXPECT_EQ(data.crc, crc32(0, bytes, static_cast<uInt>(contents[i].size()))) << i;
        }
    }
}

} // namespace
} // namespace vd
