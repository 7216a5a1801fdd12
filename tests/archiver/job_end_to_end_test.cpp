#include "archive_job.h"
#include "archive_time.h"
#include "change_scan.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "process_runner.h"
#include "zip_reader.h"
#include "zip_tester.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

int unzipTest(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"unzip", "-tq"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {.onOutput = [](std::string_view) {}}).code();
}

// A real folder tree through a base job and two incremental jobs on the same day.
class EndToEnd : public testing::Test, public test::JobFixture {
protected:
    std::string rel(const std::string& relative) { return RelativeName(dir.file(relative)); }
    Strings rels(std::initializer_list<const char*> relatives) {
        Strings out;
        for (const char* r : relatives)
            out.push_back(rel(r));
        std::sort(out.begin(), out.end());
        return out;
    }
    Strings readerNames(const std::string& archive) {
        Strings names;
        for (const auto& e : ListZipArchive(archive))
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    const time_t past = 1700000000;

    void SetUp() override {
        for (const char* f : {"data/a.txt", "data/b.txt", "data/keep.txt", "data/sub/c.txt",
                              "data/sub/deep/d.txt", "data/.hidden", "data/cache/skip.txt",
                              "data/cache/inner/e.txt", "data/\xc3\xa9t\xc3\xa9.txt"})
            test::SetMtime(dir.write(f, std::string("content of ") + f), past);
        test::SetMtime(dir.write("data/junk.tmp", "temporary"), past);
        settings.excludeext = ".tmp";
        settings.excludedirs = dir.file("data/cache");
    }
};

TEST_F(EndToEnd, BaseThenIncrementalJobsHoldExactlyTheNewAndChangedFiles) {
    // Base job.
    JobResult base = run(JobMode::Base);
    ASSERT_TRUE(base.archiveStepRun);
    const std::string baseZip = dir.file("backup/base.zip");
    const Strings baseSet =
        rels({"data/a.txt", "data/b.txt", "data/keep.txt", "data/sub/c.txt", "data/sub/deep/d.txt",
              "data/.hidden", "data/\xc3\xa9t\xc3\xa9.txt"});
    EXPECT_EQ(ui.statuses.back(), " Successfully added 7 files to ZIP archive");
    EXPECT_EQ(test::UnzipNames(baseZip), baseSet);
    EXPECT_EQ(readerNames(baseZip), baseSet);
    EXPECT_EQ(unzipTest({baseZip}), 0);

    // Changes: a size, a time more than two hours later, a time one hour later (our archives
    // hold UTC times, so any second counts), new files (one excluded by extension, two in the
    // excluded folder's subtree).
    test::SetMtime(dir.write("data/a.txt", "content of data/a.txt, now longer"), past);
    test::SetMtime(dir.file("data/b.txt"), past + 2 * 3600 + 120);
    test::SetMtime(dir.file("data/keep.txt"), past + 3600);
    dir.write("data/sub/new.txt", "new");
    dir.write("data/new.tmp", "excluded");
    dir.write("data/cache/new.txt", "excluded folder");
    dir.write("data/cache/inner/new.txt", "excluded with the whole subtree");

    nextJob();
    settings.incremarchivename = "";
    settings.runFlag = true; // take the automatic name without asking
    JobResult first = run(JobMode::Incremental);
    const std::string automatic = dir.file("backup/20240619 base incremental.zip");
    ASSERT_EQ(first.acceptedOutputName, automatic);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(ui.statuses.back(), " Successfully added 4 files to ZIP archive");
    const Strings firstSet =
        rels({"data/a.txt", "data/b.txt", "data/keep.txt", "data/sub/new.txt"});
    EXPECT_EQ(test::UnzipNames(automatic), firstSet);
    EXPECT_EQ(readerNames(automatic), firstSet);
    EXPECT_EQ(unzipTest({automatic}), 0);

    // A second incremental job the same day adds to the same archive.
    dir.write("data/sub/deep/later.txt", "later");
    nextJob();
    JobResult second = run(JobMode::Incremental);
    EXPECT_EQ(second.outputName, automatic);
    EXPECT_EQ(ui.statuses.back(), " Successfully added 5 files to ZIP archive");
    Strings both = firstSet;
    both.push_back(rel("data/sub/deep/later.txt"));
    std::sort(both.begin(), both.end());
    EXPECT_EQ(test::UnzipNames(automatic), both);
    EXPECT_EQ(unzipTest({automatic}), 0);
    // The base is untouched by incremental jobs.
    EXPECT_EQ(test::UnzipNames(baseZip), baseSet);
}

TEST_F(EndToEnd, APasswordEncryptsTheArchive) {
    settings.pw = "  open sesame  ";
    settings.maxcompress = true;
    run(JobMode::Base);
    const std::string baseZip = dir.file("backup/base.zip");
    EXPECT_EQ(unzipTest({"-P", "open sesame", baseZip}), 0);
    EXPECT_NE(unzipTest({"-P", "wrong", baseZip}), 0);
    EXPECT_TRUE(TestZipArchive(baseZip, "open sesame").ok());
    EXPECT_TRUE(TestZipArchive(baseZip, "wrong").wrongPassword());

    // A password of blanks only encrypts nothing, once the user agrees to leave the changed
    // files unencrypted.
    nextJob();
    settings.pw = "   ";
    settings.incremarchivename = dir.file("backup/plain.zip");
    dir.write("data/new.txt", "new");
    ui.answerYesNo(true);
    run(JobMode::Incremental);
    EXPECT_EQ(ui.entries.front().title, "The base archive is encrypted, and no password was given");
    EXPECT_EQ(unzipTest({dir.file("backup/plain.zip")}), 0);
    EXPECT_TRUE(TestZipArchive(dir.file("backup/plain.zip"), "").ok());
}

TEST_F(EndToEnd, TheIncrementalJobComparesStoredLocalTimes) {
    // What the base stores must read back as the time the scan sees, or every file would look
    // changed (or none would).
    run(JobMode::Base);
    for (const auto& e : ListZipArchive(dir.file("backup/base.zip"))) {
        struct stat st {};
        ASSERT_EQ(stat(("/" + e.name).c_str(), &st), 0) << e.name;
        EXPECT_NEAR(e.time, DateTimeFromUnix(st.st_mtime), 2.0 / 86400) << e.name;
        EXPECT_EQ(e.size, static_cast<uint64_t>(st.st_size)) << e.name;
    }
}

} // namespace
} // namespace vd
