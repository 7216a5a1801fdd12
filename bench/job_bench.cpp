// Measures the archive job's two costly parts beside Info-ZIP on the same data in the same run:
// the change scan of a large tree against a catalogue as large (files per second, peak memory),
// and the ZIP writing of a mixed corpus at levels 5 and 9 (MB/s, output size, peak memory).
//
//   job_bench run <empty work folder> [files] [corpus MB]
//
// Each measured command runs as its own process (our side as this program again), so its time
// and peak memory are its own; every figure is the median of three runs.

#include "archive_job.h"
#include "catalogue.h"
#include "change_scan.h"
#include "user_interface.h"
#include "zip_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The program plays both launcher and measured process: main hands run to a driver, which starts
// this same executable again with scan or basejob. The driver writes the generated tree and corpus
// first, then zips the tree as the base, because the scan children read both. A scan child passes
// its figures back as one line on standard output, which the driver parses. A basejob child leaves
// an archive in the work folder, whose size the driver reads afterwards.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The job's user interface for a run nobody watches.
class SilentUserInterface : public vd::UserInterface {
public:
    void MessageOK(const std::string& title, const std::string& text, const std::string&) override {
        // Messages go to standard error because standard output of a scan child carries the
        // figures the driver parses.
        std::fprintf(stderr, "message: %s %s\n", title.c_str(), text.c_str());
    }
    // Both questions are answered Yes at once, so a child never waits for input while its time is
    // being taken.
    bool QueryYesNo(const std::string&, const std::string&) override { return true; }
    int QueryYesNoCancel(const std::string&, const std::string&) override { return vd::mrYes; }
    void setStatus(const std::string&) override {}
    void setProgressVisible(bool) override {}
    void setProgress(int) override {}
    void processEvents() override {}
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Run {
    double wall = 0;   // seconds
    double peakMb = 0; // maximum resident set
    int status = 0;
    std::string output; // standard output, when captured
};

// Runs a program to its end; standard output is captured or discarded.
Run runProcess(const std::vector<std::string>& argv, bool capture) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture && pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn; the
    // null pointer marks the end of the list. The cast only satisfies the signature, as
    // posix_spawnp does not modify the strings.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Run run;
    // The clock runs from before the spawn until the child has been waited for, so process
    // start-up and the reading of captured output count towards the wall time.
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        // The parent has to drop its own copy of the write end, or the read loop would never see
        // end of file after the child exits.
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        // The pipe is emptied before waiting: a child with more output than the pipe holds would
        // block on its write and never exit.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage for all children would keep the largest
    // peak of any earlier run.
    wait4(pid, &run.status, 0, &usage);
    run.wall = seconds(Clock::now() - start);
    // Linux reports the peak in KiB, so 51200 becomes 50 MB.
    run.peakMb = usage.ru_maxrss / 1024.0;
    return run;
}

// The median of three runs by wall time.
Run median3(const std::vector<std::string>& argv, bool capture = false,
            const std::function<void()>& before = {}) {
    std::vector<Run> runs;
    for (int i = 0; i < 3; ++i) {
        if (before)
            before();
        runs.push_back(runProcess(argv, capture));
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
    return runs[1];
}

// ---- data ----

void writeFile(const fs::path& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::fclose(f);
}

// A nested tree of small files: 100 folders of 10 subfolders of files.
void makeTree(const fs::path& root, size_t files) {
    // The fixed seed gives the same sequence of file sizes on every run.
    std::mt19937 rng(42);
    // With 100000 files this gives 100 per subfolder, hence 100 top folders. With 2500 it gives 2,
    // and the outer loop goes on to 125 top folders. Below 1000 files the minimum of 1 keeps the
    // loops advancing.
    const size_t perFolder = std::max<size_t>(1, files / 1000);
    size_t made = 0;
    // All three loops test the same counter, so the tree stops at exactly the requested number of
    // files, even in the middle of a folder.
    for (int a = 0; made < files; ++a)
        for (int b = 0; b < 10 && made < files; ++b) {
            fs::path folder = root / ("dir" + std::to_string(a)) / ("sub" + std::to_string(b));
            fs::create_directories(folder);
            for (size_t i = 0; i < perFolder && made < files; ++i, ++made)
                writeFile(folder / ("file" + std::to_string(i) + ".txt"),
                          std::string(rng() % 64, 'x'));
        }
}

// About 40 % text, 30 % random bytes and 30 % partly compressible data, in files of 16 KiB to
// 1 MiB, nested.
void makeCorpus(const fs::path& root, size_t megabytes) {
    std::mt19937 rng(7);
    static const char* words[] = {"archive", "backup", "folder", "incremental", "the", "of",
                                  "file",    "change", "base",   "zip",         "and", "time"};
    const size_t total = megabytes << 20;
    size_t made = 0;
    for (int i = 0; made < total; ++i) {
        // A file gets 16 KiB plus a random part below 1 MiB. The last one is cut to what remains,
        // so it may be smaller, and the corpus totals exactly the requested size.
        const size_t size = std::min<size_t>(total - made, (16u << 10) + rng() % (1u << 20));
        std::string data;
        data.reserve(size);
        // The kind follows the file number: of every ten files, 0 to 3 are text, 4 to 6 random and
        // 7 to 9 mixed. The shares therefore hold by number of files and only roughly by bytes.
        const int kind = i % 10;
        if (kind < 4) {
            while (data.size() < size) {
                data += words[rng() % 12];
                data += rng() % 9 ? ' ' : '\n';
            }
        } else if (kind < 7) {
            while (data.size() < size)
                data += static_cast<char>(rng());
        } else {
            // Each round adds 96 bytes: 64 letters worth 2 bits each, about 16 bytes of
            // information, and 32 random bytes. Roughly half the size is thus the best a
            // compressor can reach here.
            while (data.size() < size) {
                // Runs of a small alphabet between random stretches.
                for (int k = 0; k < 64; ++k)
                    data += static_cast<char>('a' + rng() % 4);
                for (int k = 0; k < 32; ++k)
                    data += static_cast<char>(rng());
            }
        }
        // The word and mixed loops can overshoot by part of their last piece; cutting back keeps
        // the file at the size counted in the total.
        data.resize(size);
        // Since 7 and 3 share no factor, the files spread over 21 folders. The file number in the
        // name keeps names unique within them.
        fs::path folder = root / ("part" + std::to_string(i % 7)) / ("set" + std::to_string(i % 3));
        fs::create_directories(folder);
        writeFile(folder / ("doc" + std::to_string(i) + (kind < 4 ? ".txt" : ".bin")), data);
        made += size;
    }
}

// ---- our side, as child processes ----

int childScan(const std::string& tree, const std::string& base) {
    const auto t0 = Clock::now();
    vd::TMyRecList catalogue;
    vd::ReadZipDirectory(base, [&](const vd::ArchiveEntry& e) {
        if (!e.isDirectory)
            catalogue.Add({e.name, e.size, e.time});
    });
    catalogue.Sort();
    const auto t1 = Clock::now();
    SilentUserInterface ui;
    vd::ScanOptions options;
    options.searchPath = tree;
    options.mode = vd::ScanMode::Changes;
    options.catalogue = &catalogue;
    size_t collected = vd::ChangeScan(ui, options, [](const std::string&) {}).Run();
    const auto t2 = Clock::now();
    // The order and format of these four fields must match the sscanf in drive: catalogue entries,
    // files collected, seconds to fill, seconds to scan.
    std::printf("%zu %zu %.6f %.6f\n", catalogue.Count(), collected, seconds(t1 - t0),
                seconds(t2 - t1));
    return 0;
}

int childBaseJob(const std::string& corpus, const std::string& out, int level) {
    vd::JobSettings settings;
    settings.origarchive = out;
    settings.path = corpus;
    settings.recursive = true;
    // The job has only a switch for maximum compression, so level 9 turns it on and any other
    // number leaves it off.
    settings.maxcompress = level == 9;
    SilentUserInterface ui;
    vd::ArchiveJob job;
    vd::JobResult result = job.Run(ui, vd::JobMode::Base, settings);
    return result.filesAdded > 0 ? 0 : 1;
}

// ---- the driver ----

double folderMegabytes(const fs::path& root) {
    uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            bytes += e.file_size();
    return bytes / 1048576.0;
}

int drive(const fs::path& work, size_t files, size_t corpusMb) {
    // The link gives the full path of the running executable, so the children start correctly even
    // when this program was called by a relative name or found through PATH.
    const std::string self = fs::read_symlink("/proc/self/exe");
    const fs::path tree = work / "tree";
    const fs::path corpus = work / "corpus";
    std::printf("Generating %zu files and a %zu MB corpus in %s ...\n", files, corpusMb,
                work.c_str());
    std::fflush(stdout);
    makeTree(tree, files);
    makeCorpus(corpus, corpusMb);

    // The base of the tree: stored, so that writing it costs little; zip strips the leading
    // separator just as the job does.
    const fs::path base = work / "base.zip";
    // Leaving out folder entries with -D keeps the archive to files alone, so its entry count can
    // be compared with the number of files made.
    runProcess({"zip", "-r", "-q", "-0", "-D", base, tree}, false);

    // A program's peak memory includes what it inherited from this launcher before its exec.
    const Run floor = median3({"true"});

    // ---- scan ----
    Run ours = median3({self, "scan", tree, base}, true);
    size_t entries = 0, collected = 0;
    double fill = 0, scan = 0;
    std::sscanf(ours.output.c_str(), "%zu %zu %lf %lf", &entries, &collected, &fill, &scan);
    const fs::path diff = work / "diff.zip";
    Run zipDiff = median3({"zip", "-r", "-q", base, tree, "-DF", "--out", diff}, false,
                          [&] { fs::remove(diff); });
    // The doubled backslash hands find the two characters \n, which it expands itself. Printing
    // size and time makes it fetch the metadata of every file, a fair match for a scan that
    // compares both.
    Run find = median3({"find", tree, "-type", "f", "-printf", "%s %T@\\n"});

    std::printf("\nChange scan of %zu files against a catalogue of %zu entries (nothing "
                "changed; %zu collected), median of 3\n",
                files, entries, collected);
    std::printf("  %-44s %9s %12s %9s\n", "", "time s", "files/s", "peak MB");
    std::printf("  %-44s %9.3f %12.0f %9.1f\n", "vardock: read catalogue + scan", ours.wall,
                files / ours.wall, ours.peakMb);
    std::printf("  %-44s %9.3f\n", "    of which reading the base's directory", fill);
    std::printf("  %-44s %9.3f %12.0f\n", "    of which the scan", scan, files / scan);
    std::printf("  %-44s %9.3f %12.0f %9.1f\n", "zip -r base.zip DIR -DF --out diff.zip",
                zipDiff.wall, files / zipDiff.wall, zipDiff.peakMb);
    std::printf("  %-44s %9.3f %12.0f %9.1f\n", "find DIR -type f -printf '%s %T@'", find.wall,
                files / find.wall, find.peakMb);
    std::printf("  ratio zip time / vardock time: %.2f;  vardock time / find time: %.2f\n",
                zipDiff.wall / ours.wall, ours.wall / find.wall);
    std::printf("  (every peak includes %.1f MB that a process started from here shows anyway)\n",
                floor.peakMb);

    // ---- ZIP writing ----
    const double megabytes = folderMegabytes(corpus);
    std::printf("\nZIP writing of a mixed corpus of %.1f MB (base job: file list and write), "
                "median of 3\n",
                megabytes);
    std::printf("  %-6s %-22s %9s %9s %11s %9s\n", "level", "", "time s", "MB/s", "output MB",
                "peak MB");
    for (int level : {5, 9}) {
        const fs::path ourZip = work / ("ours" + std::to_string(level) + ".zip");
        const fs::path theirZip = work / ("zip" + std::to_string(level) + ".zip");
        // The old archive is removed before each run, so that none starts with an output already
        // there; zip would otherwise update the existing archive. The third run's file is left in
        // place for the size check below.
        Run o = median3({self, "basejob", corpus, ourZip, std::to_string(level)}, false,
                        [&] { fs::remove(ourZip); });
        Run z = median3({"zip", "-r", "-q", "-" + std::to_string(level), theirZip, corpus}, false,
                        [&] { fs::remove(theirZip); });
        const double ourSize = fs::file_size(ourZip) / 1048576.0;
        const double theirSize = fs::file_size(theirZip) / 1048576.0;
        std::printf("  %-6d %-22s %9.3f %9.1f %11.2f %9.1f\n", level, "vardock", o.wall,
                    megabytes / o.wall, ourSize, o.peakMb);
        std::printf("  %-6d %-22s %9.3f %9.1f %11.2f %9.1f\n", level,
                    ("zip -r -q -" + std::to_string(level)).c_str(), z.wall, megabytes / z.wall,
                    theirSize, z.peakMb);
        // A time ratio above 1 means our side was faster; an output ratio below 1 means our
        // archive is smaller. With 6 s for zip and 2 s for ours, the first prints 3.00.
        std::printf("  %-6d ratio zip time / vardock time: %.2f;  output vardock / zip: %.3f\n",
                    level, z.wall / o.wall, ourSize / theirSize);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // scan and basejob are meant for the driver's own children and need their exact argument
    // count; a mismatch falls through to the usage text and exit code 2. run fills in 100000 files
    // and 64 MB when those arguments are left out.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "scan" && argc == 4)
        return childScan(argv[2], argv[3]);
    if (command == "basejob" && argc == 5)
        return childBaseJob(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "run" && argc >= 3)
        return drive(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100000,
                     argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 64);
    std::fprintf(stderr, "usage: %s run <empty work folder> [files] [corpus MB]\n", argv[0]);
    return 2;
}
