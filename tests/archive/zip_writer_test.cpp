#include "archive_time.h"
#include "file_utils.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "time_zone_scope.h"
#include "zip_error.h"
#include "zip_prepared_data.h"
#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_tester.h"
#include "zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

// The time of the file itself, also when it is a link.
void setMtime(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

double localDosTime(time_t when) {
    tm t{};
    localtime_r(&when, &t);
    return EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                          t.tm_sec & ~1);
}

// 1980-01-01 00:00 local, where DOS date-times begin.
time_t firstDosTime() {
    tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    return mktime(&first);
}

std::vector<std::string> names(const std::string& archive) {
    std::vector<std::string> out;
    for (const auto& e : ListZipArchive(archive))
        out.push_back(e.name);
    return out;
}

// Everything in the folder except the archive itself: libzip's temporary files would show here.
std::vector<std::string> strayFiles(const std::string& folder, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != keep && e.path().filename() != "src")
            out.push_back(e.path().filename());
    return out;
}

// Bytes that deflate cannot shrink, the same for every run.
std::string noise(size_t n, unsigned seed = 12345) {
    std::string s;
    s.reserve(n);
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s += static_cast<char>(x >> 16);
    }
    return s;
}

// Each member's compression method as libzip reads it back.
std::vector<int> methods(const std::string& archive) {
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(za, nullptr);
    std::vector<int> out;
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back(st.comp_method);
    }
    if (za)
        zip_discard(za);
    return out;
}

// Both testers, with the password where one is given.
void expectToolsAccept(const std::string& archive, const std::string& password) {
    std::string output;
    std::vector<std::string> unzip = {"unzip", "-t"};
    std::vector<std::string> sevenZip = {"7z", "t", "-p" + password};
    if (!password.empty())
        unzip.insert(unzip.end(), {"-P", password});
    unzip.push_back(archive);
    sevenZip.push_back(archive);
    EXPECT_EQ(test::RunTool(unzip, &output), 0) << output;
    EXPECT_EQ(test::RunTool(sevenZip, &output), 0) << output;
}

// Writes a file below folders nested so deep under root that its path is longer than the kernel
// takes in one call, and returns that path.
std::string writeDeepFile(const std::string& root, const std::string& name,
                          const std::string& content, time_t mtime) {
    const std::string step(200, 'd');
    std::string path = root;
    int folder = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (folder >= 0 && path.size() <= 4200) {
        mkdirat(folder, step.c_str(), 0755);
        const int next = openat(folder, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = next;
        path += "/" + step;
    }
    EXPECT_GE(folder, 0);
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    EXPECT_EQ(utimensat(folder, name.c_str(), times, 0), 0);
    close(folder);
    return path + "/" + name;
}

// The extra fields of one member: how many there are and how many of them carry the id, in the
// local header and in the central directory.
struct ExtraFieldCounts {
    int local, localWithId, central, centralWithId;
    bool operator==(const ExtraFieldCounts&) const = default;
};

ExtraFieldCounts extraFieldCounts(const std::string& archive, zip_uint64_t index, zip_uint16_t id) {
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(za, nullptr);
    if (!za)
        return {};
    ExtraFieldCounts counts{zip_file_extra_fields_count(za, index, ZIP_FL_LOCAL),
                            zip_file_extra_fields_count_by_id(za, index, id, ZIP_FL_LOCAL),
                            zip_file_extra_fields_count(za, index, ZIP_FL_CENTRAL),
                            zip_file_extra_fields_count_by_id(za, index, id, ZIP_FL_CENTRAL)};
    zip_discard(za);
    return counts;
}

class ZipWriterTest : public testing::Test {
protected:
    test::TempDir dir;
    std::string archive = dir.file("out.zip");

    std::string text(size_t n) {
        std::string s;
        while (s.size() < n)
            s += "line " + std::to_string(s.size()) + " of some compressible text\n";
        return s;
    }
};

TEST_F(ZipWriterTest, StoresNamesSizesLocalTimesAndUtf8Flag) {
    const std::string eName = "src/\xc3\xa9t\xc3\xa9 \xe6\xbc\xa2.txt";
    auto a = dir.write("src/a.txt", text(5000));
    auto e = dir.write(eName, text(200));
    auto hidden = dir.write("src/.hidden", "");
    setMtime(a, 1718800259); // odd second: stored two-second steps round down
    setMtime(e, 946684800);
    std::vector<ZipAddItem> items = {{a, "data/a.txt"}, {e, "data/" + eName}, {hidden, ".hidden"}};
    std::vector<std::pair<size_t, size_t>> progress;
    auto result = AddFilesToZip(archive, items, {9, "", false}, [&](size_t s, size_t t) {
        progress.push_back({s, t});
    });
    EXPECT_EQ(result.added, 3u);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    auto entries = ListZipArchive(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "data/a.txt");
    EXPECT_EQ(entries[0].size, text(5000).size());
    EXPECT_DOUBLE_EQ(entries[0].time, localDosTime(1718800259));
    EXPECT_EQ(entries[1].name, "data/" + eName);
    EXPECT_DOUBLE_EQ(entries[1].time, localDosTime(946684800));
    EXPECT_EQ(entries[2].name, ".hidden");
    EXPECT_EQ(entries[2].size, 0u);

    // Bit 11 only where the name needs it; bits 1-2 say "maximum" for level 9 where the data
    // is deflated (the empty file is stored).
    auto flags = test::CentralDirectoryFlags(ReadFileToString(archive));
    EXPECT_EQ(flags, (std::vector<uint16_t>{0x0002, 0x0802, 0x0000}));
    std::string output;
    EXPECT_EQ(test::RunTool({"unzip", "-t", archive}, &output), 0) << output;
    EXPECT_EQ(test::RunTool({"unzip", "-l", archive}, &output), 0);
    EXPECT_NE(output.find(eName.substr(4)), std::string::npos) << output;
}

// Every kind of item, with and without a password, read back by the reader and by Info-ZIP and
// 7-Zip: names of any bytes stay as they are, every member carries its UTC time, folders and
// links come back as such, and links are stored, never followed.
TEST_F(ZipWriterTest, EveryKindOfItemComesBackAsItWas) {
    using Kind = ZipItemKind;
    struct Item {
        std::string name; // the source below src/ and the member name given
        Kind kind;
        std::string data; // the file's content or the link's target
        time_t mtime;
        std::string stored; // the member name read back
        bool utf8Flag = false;
        bool deep = false; // below a path longer than the kernel takes at once
    };
    const std::vector<Item> table = {
        {"plain.txt", Kind::File, "plain text\n", 1718800259, "plain.txt"},
        {"caf\xe9.txt", Kind::File, "Latin-1 name", 1600000000, "caf\xe9.txt"},
        {"\xc3\xa9t\xc3\xa9.txt", Kind::File, "UTF-8 name", 1600000001, "\xc3\xa9t\xc3\xa9.txt",
         true},
        {"a\\b.txt", Kind::File, "one name", 1600000002, "a\\b.txt"},
        {"folder", Kind::Folder, "", 1500000000, "folder/"},
        {"tofile", Kind::Link, "plain.txt", 1400000000, "tofile"},
        {"dangling", Kind::Link, "nowhere/at all", 1400000001, "dangling"},
        {"tofolder", Kind::Link, "folder", 1400000002, "tofolder"},
        {"old.txt", Kind::File, "before 1970", -20000000, "old.txt"},
        {"future.txt", Kind::File, "after 2038", 2210000000, "future.txt"},
        {"deep.txt", Kind::File, "far down", 1300000000, "deep.txt", false, true},
    };
    // The deep tree is beyond what the temporary folder's removal can reach.
    struct RemoveDeepTree {
        std::string path;
        ~RemoveDeepTree() { test::RunTool({"rm", "-rf", path}); }
    } removeDeepTree{dir.file("deep")};
    std::vector<ZipAddItem> items;
    for (const Item& t : table) {
        std::string path = dir.file("src/" + t.name);
        if (t.deep) {
            fs::create_directories(dir.file("deep"));
            path = writeDeepFile(dir.file("deep"), t.name, t.data, t.mtime);
        } else if (t.kind == Kind::File) {
            dir.write("src/" + t.name, t.data);
        } else if (t.kind == Kind::Folder) {
            fs::create_directories(path);
        } else {
            fs::create_directories(dir.file("src"));
            ASSERT_EQ(symlink(t.data.c_str(), path.c_str()), 0);
        }
        items.push_back({path, t.name, t.kind});
    }
    for (const Item& t : table)
        if (!t.deep)
            setMtime(dir.file("src/" + t.name), t.mtime);

    for (const std::string password : {"", "secret"}) {
        SCOPED_TRACE("password " + password);
        const auto result = AddFilesToZip(archive, items, {5, password, true});
        EXPECT_EQ(result.added, table.size());
        for (const auto& s : result.skipped)
            ADD_FAILURE() << s.sourcePath << ": " << s.reason;

        const auto entries = ListZipArchive(archive);
        const auto flags = test::CentralDirectoryFlags(ReadFileToString(archive));
        ASSERT_EQ(entries.size(), table.size());
        ASSERT_EQ(flags.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            const Item& t = table[i];
            SCOPED_TRACE(t.stored);
            EXPECT_EQ(entries[i].name, t.stored);
            EXPECT_EQ(entries[i].size, t.data.size());
            EXPECT_EQ(entries[i].isDirectory, t.kind == Kind::Folder);
            EXPECT_EQ(entries[i].isLink, t.kind == Kind::Link);
            EXPECT_TRUE(entries[i].hasUtcTime);
            EXPECT_EQ(entries[i].utcSeconds, t.mtime);
            // DOS dates begin in 1980.
            EXPECT_DOUBLE_EQ(entries[i].time, t.mtime < 400000000
                                                  ? EncodeDateTime(1980, 1, 1, 0, 0, 0)
                                                  : localDosTime(t.mtime));
            EXPECT_EQ((flags[i] & 0x0800) != 0, t.utf8Flag);
            // Info-ZIP never encrypts a folder.
            EXPECT_EQ((flags[i] & 0x0001) != 0, !password.empty() && t.kind != Kind::Folder);
            EXPECT_EQ(extraFieldCounts(archive, i, 0x5455), (ExtraFieldCounts{1, 1, 1, 1}));
        }
        expectToolsAccept(archive, password);

        // Info-ZIP reads the UTC times (after 2038 too; it ignores those before 1970, even its own)
        // and makes the links and the folder again.
        std::string output;
        {
            test::TimeZoneScope utc("UTC");
            EXPECT_EQ(test::RunTool({"zipinfo", "-v", archive}, &output), 0) << output;
        }
        for (const Item& t : table) {
            if (t.mtime < 0)
                continue;
            char when[64];
            tm parts{};
            gmtime_r(&t.mtime, &parts);
            strftime(when, sizeof when, "(UT extra field modtime): %Y %b %d %H:%M:%S UTC", &parts);
            EXPECT_NE(output.find(when), std::string::npos) << t.stored << " " << when;
        }
        const std::string out = dir.file("out" + password);
        std::vector<std::string> unzip = {"unzip", "-q"};
        if (!password.empty())
            unzip.insert(unzip.end(), {"-P", password});
        unzip.insert(unzip.end(), {archive, "-d", out});
        ASSERT_EQ(test::RunTool(unzip, &output), 0) << output;
        for (const Item& t : table) {
            SCOPED_TRACE(t.stored);
            const std::string path = out + "/" + t.name;
            struct stat st {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            if (t.kind == Kind::Link) {
                ASSERT_TRUE(S_ISLNK(st.st_mode));
                EXPECT_EQ(fs::read_symlink(path).string(), t.data);
            } else if (t.kind == Kind::Folder) {
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_TRUE(fs::is_empty(path));
            } else {
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(ReadFileToString(path), t.data);
                EXPECT_EQ(st.st_mtime, t.mtime < 0 ? firstDosTime() : t.mtime);
            }
        }
    }
}

// Adding to an archive from Info-ZIP's zip: a member is found by its name's bytes (the same name
// twice in one add is one member, the later file's; a name that only reads the same in code page
// 437 is another file, which cannot be added beside it), and a replaced member gets the new time
// in place of the extra fields that described the file before.
TEST_F(ZipWriterTest, ReplacedMembersAreFoundByTheirBytesAndLoseTheirOldFields) {
    const std::string latin = dir.write("src/caf\xe9.txt", "old");
    const std::string plain = dir.write("src/plain.txt", "old");
    setMtime(latin, 1000000000);
    setMtime(plain, 1000000000);
    std::string output;
    {
        test::ScopedEnv locale("LC_ALL", "C");
        ASSERT_EQ(test::RunTool({"zip", "-q", "-j", archive, latin, plain}, &output), 0) << output;
    }
    ASSERT_EQ(extraFieldCounts(archive, 0, 0x5455).localWithId, 1);
    ASSERT_GT(extraFieldCounts(archive, 0, 0x5455).local, 1); // Unix owner too

    const std::string newer = dir.write("src/newer", "new content");
    const std::string newest = dir.write("src/newest", "newest content");
    setMtime(newer, 1600000000);
    setMtime(newest, 1700000000);
    const std::string theta = dir.write("src/caf\xce\x98.txt", "theta");
    const auto result = AddFilesToZip(archive,
                                      {{newer, "caf\xe9.txt"},
                                       {newer, "plain.txt"},
                                       {theta, "caf\xce\x98.txt"},
                                       {newest, "caf\xe9.txt"}},
                                      {});
    EXPECT_EQ(result.added, 2u);
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].sourcePath, theta);
    const auto entries = ListZipArchive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "caf\xe9.txt");
    EXPECT_EQ(entries[0].utcSeconds, 1700000000);
    EXPECT_EQ(entries[1].name, "plain.txt");
    EXPECT_EQ(entries[1].utcSeconds, 1600000000);
    for (zip_uint64_t i = 0; i < 2; ++i)
        EXPECT_EQ(extraFieldCounts(archive, i, 0x5455), (ExtraFieldCounts{1, 1, 1, 1})) << i;
    ASSERT_EQ(test::RunTool({"unzip", "-p", archive, "caf\xe9.txt"}, &output), 0);
    EXPECT_EQ(output, "newest content");
    expectToolsAccept(archive, "");
}

// A new archive given one name twice holds one member of it, the later item's in the place of
// the first, as adding to an archive does; a folder's name is the same with or without its '/'.
TEST_F(ZipWriterTest, ANameGivenTwiceIsOneMemberOfTheLaterItem) {
    const auto first = dir.write("src/first", "first");
    const auto other = dir.write("src/other", "other");
    const auto second = dir.write("src/second", "second");
    fs::create_directories(dir.file("src/folder"));
    const auto result = AddFilesToZip(archive,
                                      {{first, "a"},
                                       {other, "b"},
                                       {dir.file("src/folder"), "d", ZipItemKind::Folder},
                                       {second, "a"},
                                       {dir.file("src/folder"), "d/", ZipItemKind::Folder}},
                                      {});
    EXPECT_EQ(result.added, 3u);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(names(archive), (std::vector<std::string>{"a", "b", "d/"}));
    std::string output;
    ASSERT_EQ(test::RunTool({"unzip", "-p", archive, "a"}, &output), 0);
    EXPECT_EQ(output, "second");
    expectToolsAccept(archive, "");
}

TEST_F(ZipWriterTest, LevelFiveIsNormalDeflate) {
    auto a = dir.write("src/a.txt", text(20000));
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}}, {5, "", false}).added, 1u);
    EXPECT_EQ(test::CentralDirectoryFlags(ReadFileToString(archive)),
              std::vector<uint16_t>{0x0000});
    EXPECT_LT(fs::file_size(archive), 20000u / 4);
}

TEST_F(ZipWriterTest, PasswordGivesTraditionalEncryption) {
    auto a = dir.write("src/a.txt", text(3000));
    auto b = dir.write("src/b.bin", std::string(1000, '\0'));
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}, {b, "b.bin"}}, {5, "pass word\"", false}).added,
              2u);
    std::string output;
    EXPECT_EQ(test::RunTool({"unzip", "-t", "-P", "pass word\"", archive}, &output), 0) << output;
    EXPECT_NE(test::RunTool({"unzip", "-t", "-P", "wrong", archive}, &output), 0) << output;

    EXPECT_TRUE(TestZipArchive(archive, "pass word\"").ok());
    auto wrong = TestZipArchive(archive, "wrong");
    EXPECT_TRUE(wrong.wrongPassword());
    EXPECT_FALSE(wrong.ok());
    EXPECT_TRUE(TestZipArchive(archive, "").wrongPassword());
}

TEST_F(ZipWriterTest, AddingKeepsTheMembersAlreadyThereAndReplacesSameNames) {
    auto a = dir.write("src/a.txt", "first");
    auto b = dir.write("src/b.txt", "bee");
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}, {b, "b.txt"}}, {}).added, 2u);
    dir.write("src/a.txt", "second version");
    auto c = dir.write("src/c.txt", "sea");
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}, {c, "c.txt"}}, {}).added, 2u);
    auto entries = ListZipArchive(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].size, 14u);
    EXPECT_EQ(entries[1].name, "b.txt");
    EXPECT_EQ(entries[2].name, "c.txt");
    EXPECT_TRUE(TestZipArchive(archive, "").ok());
}

// Adding to an archive whose members are encrypted: a replaced member takes the new password
// (or none), and the members kept stay as they were.
TEST_F(ZipWriterTest, ReplacingEncryptedMembers) {
    struct Case {
        std::string password;
        std::string content;
    };
    for (const Case& c :
         {Case{"second", text(20000)}, Case{"", text(30000)}, Case{"third", noise(5000)}}) {
        SCOPED_TRACE(c.password);
        auto kept = dir.write("src/kept.txt", text(1000));
        auto a = dir.write("src/a.txt", text(500));
        ASSERT_EQ(
            AddFilesToZip(archive, {{kept, "kept.txt"}, {a, "a.txt"}}, {5, "first", true}).added,
            2u);
        dir.write("src/a.txt", c.content);
        ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}}, {5, c.password, false}).added, 1u);
        std::string output;
        EXPECT_EQ(test::RunTool({"unzip", "-tq", "-P", "first", archive, "kept.txt"}, &output), 0)
            << output;
        std::vector<std::string> extract = {"unzip", "-p"};
        if (!c.password.empty())
            extract.insert(extract.end(), {"-P", c.password});
        extract.insert(extract.end(), {archive, "a.txt"});
        ASSERT_EQ(test::RunTool(extract, &output), 0);
        EXPECT_EQ(output, c.content);
    }
}

// Items missing or not of their kind: a file that is a folder, a FIFO or a link (never followed),
// a folder that is a file, a link that is a file.
TEST_F(ZipWriterTest, UnreadableItemsAreLeftOutAndNamed) {
    using Kind = ZipItemKind;
    auto a = dir.write("src/a.txt", "aaa");
    auto c = dir.write("src/c.txt", "ccc");
    fs::create_directories(dir.file("src/folder"));
    ASSERT_EQ(mkfifo(dir.file("src/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("a.txt", dir.file("src/link").c_str()), 0);
    // Opens fine but fails on the first read: found only while the archive is being written.
    const std::string failsWhileRead = "/proc/self/mem";
    std::vector<ZipAddItem> items = {{a, "a.txt"},
                                     {dir.file("src/gone.txt"), "gone.txt"},
                                     {failsWhileRead, "mem"},
                                     {dir.file("src/folder"), "folder"},
                                     {dir.file("src/fifo"), "fifo"},
                                     {dir.file("src/link"), "link"},
                                     {a, "a-as-folder", Kind::Folder},
                                     {a, "a-as-link", Kind::Link},
                                     {dir.file("src/gone"), "gone", Kind::Link},
                                     {c, "c.txt"}};
    auto result = AddFilesToZip(archive, items, {});
    EXPECT_EQ(result.added, 2u);
    std::vector<std::string> skipped;
    for (const auto& s : result.skipped)
        skipped.push_back(s.sourcePath);
    EXPECT_EQ(skipped,
              (std::vector<std::string>{dir.file("src/gone.txt"), failsWhileRead,
                                        dir.file("src/folder"), dir.file("src/fifo"),
                                        dir.file("src/link"), a, a, dir.file("src/gone")}));
    for (const auto& s : result.skipped)
        EXPECT_FALSE(s.reason.empty());
    EXPECT_EQ(result.skipped.at(4).reason, "a symbolic link");
    EXPECT_EQ(names(archive), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(test::RunTool({"unzip", "-tq", archive}), 0);
}

// A file in /proc says its size is 0 and gives its text a page at a time: it is read to its end,
// not taken as ending at the first short read.
TEST_F(ZipWriterTest, AFileThatSaysNoSizeIsReadToItsEnd) {
    std::ifstream maps("/proc/self/smaps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    if (text.size() < 3 * 4096)
        GTEST_SKIP() << "/proc/self/smaps is too short here to span several reads";
    ASSERT_EQ(AddFilesToZip(archive, {{"/proc/self/smaps", "smaps"}}, {}).added, 1u);
    const auto entries = ListZipArchive(archive);
    ASSERT_EQ(entries.size(), 1u);
    // The mappings change a little as the program runs, but not by pages.
    EXPECT_GT(entries[0].size, text.size() / 2);
}

TEST_F(ZipWriterTest, AReplacementThatCannotBeReadKeepsTheOldMember) {
    auto a = dir.write("src/a.txt", "original");
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}}, {}).added, 1u);
    auto b = dir.write("src/b.txt", "bee");
    auto result = AddFilesToZip(archive, {{"/proc/self/mem", "a.txt"}, {b, "b.txt"}}, {});
    EXPECT_EQ(result.added, 1u);
    auto entries = ListZipArchive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].size, 8u);
}

TEST_F(ZipWriterTest, NothingReadableLeavesTheArchiveAsItWas) {
    auto a = dir.write("src/a.txt", "original");
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}}, {}).added, 1u);
    const std::string before = ReadFileToString(archive);
    for (bool replace : {false, true}) {
        auto result = AddFilesToZip(archive, {{"/proc/self/mem", "x"}, {dir.file("no"), "y"}},
                                    {5, "", replace});
        EXPECT_EQ(result.added, 0u);
        EXPECT_EQ(result.skipped.size(), 2u);
        EXPECT_EQ(ReadFileToString(archive), before) << replace;
    }
    // And no archive at all is made from nothing.
    auto none = AddFilesToZip(dir.file("new.zip"), {{dir.file("no"), "y"}}, {});
    EXPECT_EQ(none.added, 0u);
    EXPECT_FALSE(fs::exists(dir.file("new.zip")));
}

TEST_F(ZipWriterTest, ReplacingWritesOnlyTheNewMembers) {
    auto a = dir.write("src/a.txt", "old");
    ASSERT_EQ(AddFilesToZip(archive, {{a, "a.txt"}}, {}).added, 1u);
    auto b = dir.write("src/b.txt", "new");
    ASSERT_EQ(AddFilesToZip(archive, {{b, "b.txt"}}, {5, "", true}).added, 1u);
    EXPECT_EQ(names(archive), std::vector<std::string>{"b.txt"});
}

TEST_F(ZipWriterTest, NotAZipArchiveIsAnErrorAndStaysUntouched) {
    auto a = dir.write("src/a.txt", "aaa");
    dir.write("out.zip", "this is no archive at all, just some text");
    EXPECT_THROW(AddFilesToZip(archive, {{a, "a.txt"}}, {}), ZipError);
    EXPECT_EQ(ReadFileToString(archive), "this is no archive at all, just some text");
}

// An archive holds the user's files: a new one is the owner's only, whatever the umask; one that
// is updated keeps the mode the user gave it.
TEST_F(ZipWriterTest, NewArchiveIsTheOwnersOnlyAndAnUpdatedOneKeepsItsMode) {
    auto a = dir.write("src/a.txt", "aaa");
    mode_t old = umask(022);
    AddFilesToZip(archive, {{a, "a.txt"}}, {});
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    chmod(archive.c_str(), 0640);
    AddFilesToZip(archive, {{dir.write("src/b.txt", "bbb"), "b.txt"}}, {});
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(umask(old), 022u) << "the process's mask is given back";
}

// Blocks of noise repeated a few kilobytes apart, each copy with some bytes changed, as in a
// database or an object file: every byte value about equally common, yet deflate finds the
// repeats.
std::string repeatedNoise(size_t n) {
    std::string s;
    unsigned block = 0;
    while (s.size() < n) {
        std::string copy = noise(1500, 777 + block++ % 5);
        for (size_t i = block % 40; i < copy.size(); i += 40)
            copy[i] = static_cast<char>(i * block);
        s += copy;
    }
    s.resize(n);
    return s;
}

// Four-byte words drawn from a few thousand: every byte value about equally common, and no run
// longer than a word repeats, yet deflate shrinks it by a third.
std::string words(size_t n) {
    const std::string vocabulary = noise(4000 * 4, 99);
    std::string s;
    unsigned x = 7;
    while (s.size() < n) {
        x = x * 1103515245 + 12345;
        s.append(vocabulary, (x >> 8) % 4000 * 4, 4);
    }
    s.resize(n);
    return s;
}

// Noise that never takes 8 of the 256 byte values: deflate's codes for the rest gain about 0.5 %.
std::string unevenNoise(size_t n) {
    std::string s = noise(n, 4321);
    for (char& c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) % 248);
    return s;
}

// Many files of every kind through the worker threads: text is deflated, noise and empty files
// are stored (with a password: in deflate's stored blocks), noise that repeats, noise made of
// words and noise with uneven values are deflated, a file with a compressible head and a noisy
// tail is still deflated, and every member comes back byte for byte, with and without
// encryption, whatever the number of workers. A new archive is written in one pass that leaves a
// failing file out; adding to an archive, that file costs a second pass, which must not encrypt
// twice.
TEST_F(ZipWriterTest, WorkersDeflateOrStoreEachFileByItsContent) {
    struct Kind {
        std::string suffix;
        std::string content;
        int method;
    };
    const std::vector<Kind> kinds = {
        {".txt", text(30000), ZIP_CM_DEFLATE},
        {".bin", noise(200000), ZIP_CM_STORE},
        {".empty", "", ZIP_CM_STORE},
        {".mixed", text(100000) + noise(100000), ZIP_CM_DEFLATE},
        {".small", "ab", ZIP_CM_STORE},
        {".db", repeatedNoise(120000), ZIP_CM_DEFLATE},
        {".words", words(120000), ZIP_CM_DEFLATE},
        {".uneven", unevenNoise(120000), ZIP_CM_DEFLATE},
    };
    std::vector<ZipAddItem> items;
    std::vector<int> expectedMethods;
    for (int i = 0; i < 60; ++i) {
        const Kind& k = kinds[i % kinds.size()];
        std::string name = "f";
        name += std::to_string(i);
        name += k.suffix;
        items.push_back({dir.write("src/" + name, k.content), name});
        expectedMethods.push_back(k.method);
    }
    items.insert(items.begin() + 30, {"/proc/self/mem", "mem"});
    struct Case {
        std::string password;
        unsigned workers;
        bool add; // to an archive that holds the first file's name already
    };
    for (const Case& c : {Case{"", 2, false}, Case{"s3cret word", 2, true},
                          Case{"s3cret word", 3, false}, Case{"", 1, false}}) {
        SCOPED_TRACE(c.password + " " + std::to_string(c.workers) + (c.add ? " add" : ""));
        if (c.add) {
            fs::remove(archive);
            ASSERT_EQ(AddFilesToZip(archive, {{items[0].sourcePath, items[0].entryName}}, {}).added,
                      1u);
        }
        ZipAddOptions options{5, c.password, !c.add};
        options.workers = c.workers;
        std::vector<size_t> started;
        auto result =
            AddFilesToZip(archive, items, options, [&](size_t s, size_t) { started.push_back(s); });
        EXPECT_EQ(result.added, items.size() - 1);
        ASSERT_EQ(result.skipped.size(), 1u);
        EXPECT_EQ(result.skipped[0].sourcePath, "/proc/self/mem");
        // Adding, the first pass got as far as the failing file and the second went through.
        const size_t firstPass = c.add ? 31 : 0;
        EXPECT_EQ(started.size(), firstPass + items.size() - (c.add ? 1 : 0));
        EXPECT_TRUE(std::is_sorted(started.begin() + firstPass, started.end()));
        // With a password, what would be stored is kept in deflate's stored blocks, which the
        // workers can encrypt.
        std::vector<int> expected = expectedMethods;
        if (!c.password.empty())
            std::fill(expected.begin(), expected.end(), ZIP_CM_DEFLATE);
        EXPECT_EQ(methods(archive), expected);
        expectToolsAccept(archive, c.password);
        ASSERT_TRUE(TestZipArchive(archive, c.password).ok());
    }
    std::string output;
    ASSERT_EQ(test::RunTool({"unzip", "-p", archive, "f3.mixed"}, &output), 0);
    EXPECT_EQ(output, kinds[3].content);
}

// Files above the in-memory limit are streamed through libzip: deflated, or stored when their
// first part does not shrink. Sparse files keep this quick.
TEST_F(ZipWriterTest, LargeFilesAreStreamed) {
    const off_t size = static_cast<off_t>(zipInMemoryLimit) + (1 << 20) + 3;
    auto sparse = [&](const std::string& name, const std::string& head) {
        const std::string path = dir.write("src/" + name, head);
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    };
    std::vector<ZipAddItem> items = {{sparse("zeros", ""), "zeros"},
                                     {sparse("noisy", noise(1 << 20)), "noisy"},
                                     {dir.write("src/after.txt", text(1000)), "after.txt"}};
    int idleCalls = 0;
    auto result = AddFilesToZip(archive, items, {5, "secret", true}, {}, [&] { ++idleCalls; });
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(methods(archive), (std::vector<int>{ZIP_CM_DEFLATE, ZIP_CM_STORE, ZIP_CM_DEFLATE}));
    auto entries = ListZipArchive(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].size, static_cast<uint64_t>(size));
    EXPECT_EQ(entries[1].size, static_cast<uint64_t>(size));
    EXPECT_GT(idleCalls, 0); // the window is served while a large file is streamed
    expectToolsAccept(archive, "secret");
    EXPECT_LT(fs::file_size(archive), static_cast<uintmax_t>(size) * 3 / 2);
}

// A file written to while it is read is still archived, but named: its member may mix old and
// new data.
TEST_F(ZipWriterTest, FilesThatChangeWhileTheyAreReadAreNamed) {
    const std::string growing = dir.write("src/growing.log", "start");
    ASSERT_EQ(truncate(growing.c_str(), static_cast<off_t>(zipInMemoryLimit) + (8 << 20)), 0);
    const std::string quiet = dir.write("src/quiet.txt", text(1000));
    auto result = AddFilesToZip(archive, {{growing, "growing.log"}, {quiet, "quiet.txt"}},
                                {5, "", true}, {}, [&] {
                                    // Appends while the writer streams the large file.
                                    std::ofstream(growing, std::ios::app) << "x";
                                });
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(result.changedWhileRead, std::vector<std::string>{growing});
}

// Runs the add in a child process that the given hook may limit or kill.
int addInChild(const std::string& archive, const std::vector<ZipAddItem>& items, bool replace,
               const std::function<void()>& beforeAdd, const ZipAddProgress& progress) {
    pid_t pid = fork();
    if (pid == 0) {
        beforeAdd();
        try {
            AddFilesToZip(archive, items, {9, "", replace}, progress);
            _exit(0);
        } catch (const ZipError&) {
            _exit(3);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class ZipAtomicReplace : public ZipWriterTest {
protected:
    std::string before;
    std::vector<ZipAddItem> bigItems;

    void SetUp() override {
        auto small = dir.write("src/small.txt", "small");
        ASSERT_EQ(AddFilesToZip(archive, {{small, "small.txt"}}, {}).added, 1u);
        before = ReadFileToString(archive);
        std::string noise;
        unsigned x = 12345;
        for (int i = 0; i < 400000; ++i) {
            x = x * 1103515245 + 12345;
            noise += static_cast<char>(x >> 16);
        }
        for (int i = 0; i < 8; ++i)
            bigItems.push_back(
                {dir.write("src/big" + std::to_string(i), noise), "big" + std::to_string(i)});
    }
};

// Adding to the archive and writing a new one over it.
TEST_F(ZipAtomicReplace, AFailedWriteLeavesThePreviousArchive) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        // The file size limit makes the writes of the new archive fail part-way (as a full disk
        // would).
        int status = addInChild(archive, bigItems, replace,
                                [] {
                                    signal(SIGXFSZ, SIG_IGN);
                                    rlimit limit{1 << 20, 1 << 20};
                                    setrlimit(RLIMIT_FSIZE, &limit);
                                },
                                {});
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3); // reported as an error, not as success
        EXPECT_EQ(ReadFileToString(archive), before);
        EXPECT_TRUE(strayFiles(dir.path(), "out.zip").empty());
    }
}

TEST_F(ZipAtomicReplace, AKilledWriteLeavesThePreviousArchive) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        int status = addInChild(
            archive, bigItems, replace, [] {},
            [](size_t started, size_t) {
                if (started == 5)
                    kill(getpid(), SIGKILL);
            });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadFileToString(archive), before);
        EXPECT_TRUE(TestZipArchive(archive, "").ok());
        // What the killed writer left is its temporary file beside the archive, never a file
        // under the archive's name.
        for (const auto& name : strayFiles(dir.path(), "out.zip"))
            EXPECT_EQ(name.rfind("out.zip.", 0), 0u) << name;
    }
}

} // namespace
} // namespace vd
