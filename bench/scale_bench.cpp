// The change scan at scale: a tree of empty files in nested folders, scanned against a catalogue
// holding every one of them (nothing changed), and once more collecting every name as a base job
// does. Prints the time and the peak memory per entry of each step, for two tree sizes, so that
// a step that grows faster than the number of files shows up in the time per file.
//
//   scale_bench <empty work folder> [files, default 1000000]
//
// Each measurement runs in a child process of its own, so that its peak memory is its own. The
// incremental scan's memory includes its catalogue; its time is the scan's alone.

#include "archive_time.h"
#include "catalogue.h"
#include "change_scan.h"
#include "user_interface.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class SilentUserInterface : public vd::UserInterface {
public:
    void MessageOK(const std::string& title, const std::string&, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", title.c_str());
    }
    bool QueryYesNo(const std::string&, const std::string&) override { return false; }
    int QueryYesNoCancel(const std::string&, const std::string&) override { return vd::mrNo; }
    void setStatus(const std::string&) override {}
    void setProgressVisible(bool) override {}
    void setProgress(int) override {}
    void processEvents() override {}
};

constexpr size_t filesPerFolder = 1000;
constexpr size_t foldersPerGroup = 100;

// The folder and file name of file number i: g<group>/f<folder>/<i>.dat.
std::string folderOf(size_t i) {
    const size_t folder = i / filesPerFolder;
    return "g" + std::to_string(folder / foldersPerGroup) + "/f" + std::to_string(folder);
}

void makeTree(const std::string& root, size_t files) {
    for (size_t i = 0; i < files; ++i) {
        const std::string folder = root + "/" + folderOf(i);
        if (i % filesPerFolder == 0)
            fs::create_directories(folder);
        const int fd = open((folder + "/" + std::to_string(i) + ".dat").c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("create");
            std::exit(1);
        }
        close(fd);
    }
}

long residentKb() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f || std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        std::exit(1);
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Step {
    double seconds = 0;
    long peakGrowthKb = 0;
    size_t count = 0;
};

// Runs step in a child and reads back its figures.
template <typename Fn> Step measure(Fn step) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = residentKb();
        const Step s = step(before);
        if (write(fds[1], &s, sizeof s) != sizeof s)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Step s;
    const bool got = read(fds[0], &s, sizeof s) == sizeof s;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measurement failed\n");
        std::exit(1);
    }
    return s;
}

// The catalogue of the tree as the base archive's listing would give it: every file, its
// relative name, size 0 and its time.
void fillCatalogue(vd::TMyRecList& catalogue, const std::string& root, size_t files) {
    struct stat st {};
    stat((root + "/" + folderOf(0) + "/0.dat").c_str(), &st);
    const double time = vd::DateTimeFromUnix(st.st_mtim.tv_sec, 0);
    const std::string relativeRoot = vd::RelativeName(root);
    for (size_t i = 0; i < files; ++i)
        catalogue.Add(
            {relativeRoot + "/" + folderOf(i) + "/" + std::to_string(i) + ".dat", 0, time});
    catalogue.Sort();
}

void report(const char* what, const Step& s, size_t files) {
    std::printf("  %-46s %8.2f s %8.2f us/file %8.0f MB %7.0f bytes/file  (%zu)\n", what, s.seconds,
                s.seconds * 1e6 / static_cast<double>(files), s.peakGrowthKb / 1024.0,
                s.peakGrowthKb * 1024.0 / static_cast<double>(files), s.count);
}

void benchmark(const std::string& root, size_t files) {
    std::printf("\n%zu files in %zu folders\n", files,
                (files + filesPerFolder - 1) / filesPerFolder);
    SilentUserInterface ui;

    const Step fill = measure([&](long before) {
        const auto t0 = Clock::now();
        vd::TMyRecList catalogue;
        fillCatalogue(catalogue, root, files);
        return Step{since(t0), peakKb() - before, catalogue.Count()};
    });
    report("catalogue: fill and sort", fill, files);

    const Step changes = measure([&](long before) {
        vd::TMyRecList catalogue;
        fillCatalogue(catalogue, root, files);
        const auto t0 = Clock::now();
        vd::ScanOptions options;
        options.searchPath = root;
        options.mode = vd::ScanMode::Changes;
        options.catalogue = &catalogue;
        const size_t collected =
            vd::ChangeScan(ui, options, [](const vd::ScanItem&) {}).Run().collected;
        return Step{since(t0), peakKb() - before, collected};
    });
    report("incremental: scan against it (nothing changed)", changes, files);

    const Step all = measure([&](long before) {
        const auto t0 = Clock::now();
        std::vector<std::string> names;
        vd::ScanOptions options;
        options.searchPath = root;
        options.mode = vd::ScanMode::ListAll;
        vd::ChangeScan(ui, options, [&](const vd::ScanItem& item) {
            names.push_back(item.relativeName);
        }).Run();
        return Step{since(t0), peakKb() - before, names.size()};
    });
    report("base: scan collecting every name", all, files);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scale_bench <empty work folder> [files]\n");
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).lexically_normal().string();
    const size_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const size_t quarter = files / 4;
    for (size_t n : {quarter, files}) {
        const std::string root = work + "/tree" + std::to_string(n);
        const auto t0 = Clock::now();
        makeTree(root, n);
        std::printf("\n(tree of %zu files made in %.1f s)", n, since(t0));
        benchmark(root, n);
        fs::remove_all(root);
    }
    return 0;
}
