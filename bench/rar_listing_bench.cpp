// How long the RAR lister takes over a base archive of 20,000 entries (200 folders of 99 files),
// written by the RAR stand-in with the switches of a base job.
#include "process_runner.h"
#include "rar_lister.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

// Each folder counts as an entry beside its files, so 200 + 200 * 99 = 20,000; changing either
// constant changes the size that the benchmark's name states.
constexpr int Folders = 200;
constexpr int FilesPerFolder = 99;

// Builds the archive on the first call and hands back the same path afterwards. The static dir
// keeps the TempDir object alive between calls, until the program exits.
const std::string& archive() {
    static std::unique_ptr<vd::test::TempDir> dir;
    static std::string path;
    if (!path.empty())
        return path;
    dir = std::make_unique<vd::test::TempDir>();
    std::string root = dir->path() + "/data";
    for (int f = 0; f < Folders; ++f) {
        std::string folder = root + "/folder" + std::to_string(f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < FilesPerFolder; ++i)
            std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << "entry " << f << i;
    }
    path = dir->path() + "/base.rar";
    std::string output;
    vd::RunOptions options;
    // Collected only to give the exception below the program's own messages.
    options.onOutput = [&](std::string_view chunk) { output += chunk; };
    const vd::ProgramRun run =
        vd::RunProgram({RAR_STANDIN, "a", "-r", "-m3", path, root + "/*.*"}, options);
    if (run.code() != 0)
        throw std::runtime_error("the RAR stand-in failed:\n" + output);
    return path;
}

// Fetching the path before the loop keeps building the tree and packing it out of the measured
// time.
void BM_ListRarArchive20000(benchmark::State& state) {
    const std::string& path = archive();
    std::vector<vd::ArchiveEntry> entries;
    for (auto _ : state) {
        if (!vd::ListRarArchive(path, entries))
            state.SkipWithError("listing failed");
        // Keeps the compiler from dropping a listing that nothing in the loop reads.
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(entries.size());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_ListRarArchive20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
