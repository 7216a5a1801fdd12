#include "restore_engine.h"

#include "archive_time.h"
#include "change_scan.h"
#include "file_utils.h"
#include "incremental_name.h"
#include "long_path.h"
#include "process_runner.h"
#include "processors.h"
#include "rar_lister.h"
#include "rar_tool.h"
#include "text_case.h"
#include "user_interface.h"
#include "zip_central_directory.h"
#include "zip_member_unpacker.h"
#include "zip_reader.h"
#include "zip_tester.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace vd {

namespace {

bool isZip(const std::string& path) {
    return UpperExtension(path) == ".ZIP";
}

struct IncrementalFound {
    std::string archive;
    bool hasArchive = true; // false: only its record is there
    bool operator<(const IncrementalFound& other) const { return archive < other.archive; }
};

// Local noon of the day an incremental archive's name begins with (YYYYMMDD); otherwise when.
int64_t noonOfNamedDay(const std::string& archive, int64_t otherwise) {
    const std::string name = ExtractFileName(archive);
    std::tm day{};
    if (name.size() < 8 ||
        std::sscanf(name.c_str(), "%4d%2d%2d", &day.tm_year, &day.tm_mon, &day.tm_mday) != 3)
        return otherwise;
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    const std::time_t noon = std::mktime(&day);
    return noon == static_cast<std::time_t>(-1) ? otherwise : static_cast<int64_t>(noon);
}

// The incremental archives of a base by the naming rule ("YYYYMMDD <base> incremental.zip"),
// and the records of jobs that found nothing new (the same name and the record's suffix, with no
// archive), by name.
std::vector<IncrementalFound> incrementalsOf(const std::string& base) {
    const std::string tail = IncrementalNameTail(base);
    std::string folder = ExtractFilePath(base);
    std::vector<IncrementalFound> found;
    std::set<std::string> records;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    while (const dirent* d = readdir(dir)) {
        const std::string_view name = d->d_name;
        if (IsIncrementalName(name, tail))
            found.push_back({folder + d->d_name, true});
        else if (name.ends_with(StateRecordSuffix) &&
                 IsIncrementalName(name.substr(0, name.size() - StateRecordSuffix.size()), tail))
            records.insert(folder +
                           std::string(name.substr(0, name.size() - StateRecordSuffix.size())));
    }
    closedir(dir);
    for (const IncrementalFound& f : found)
        records.erase(f.archive);
    for (const std::string& archive : records)
        found.push_back({archive, false});
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<ArchiveEntry> listArchive(const std::string& path) {
    if (isZip(path))
        return ListZipArchive(path);
    std::vector<ArchiveEntry> entries;
    std::string error;
    if (!ListRarArchive(path, entries, &error))
        throw FileError("\"" + path + "\" cannot be listed: " + error);
    return entries;
}

// A point's tree from an archive listing, for archives without a record.
std::vector<StateEntry> treeFromListing(const std::vector<ArchiveEntry>& listing) {
    std::vector<StateEntry> tree;
    for (const ArchiveEntry& e : listing) {
        StateEntry s;
        s.path = e.name;
        while (!s.path.empty() && s.path.back() == PathDelim)
            s.path.pop_back();
        s.type = e.isDirectory ? StateEntryType::Folder
                 : e.isLink    ? StateEntryType::Link
                               : StateEntryType::File;
        s.size = e.size;
        s.mtimeSeconds = e.hasUtcTime ? e.utcSeconds : 0;
        s.mode = e.isDirectory ? 0755 : 0644;
        tree.push_back(std::move(s));
    }
    return tree;
}

struct PointData {
    std::string base;
    std::string incremental; // empty for the base's own point and a job that found nothing new
    std::vector<StateEntry> tree;
    bool fromRecord = false;
    // From the record: paths the job could not archive, with the reason.
    std::unordered_map<std::string, std::string> leftOut;
    std::unordered_set<std::string> folders; // the tree's folders
    std::string root;                        // the backed-up folder, from the record
};

PointData pointData(const RestoreSet& set, size_t point) {
    PointData data;
    data.base = set.basePath;
    const RestorePoint& p = set.points.at(point);
    if (!p.unusable.empty())
        throw FileError(p.unusable);
    if (!p.isBase && p.hasArchive)
        data.incremental = p.archivePath;
    if (p.hasRecord) {
        StateRecord record = ReadStateRecordFile(StateRecordPath(p.archivePath));
        data.tree = std::move(record.entries);
        data.root = RelativeName(record.searchPath);
        while (!data.root.empty() && data.root.back() == PathDelim)
            data.root.pop_back();
        for (StateLeftOut& left : record.leftOut)
            data.leftOut.emplace(std::move(left.path), std::move(left.reason));
        data.fromRecord = true;
    } else {
        // The union of base and incremental: the incremental's copy wins.
        std::map<std::string, StateEntry> merged;
        for (const std::string& archive : {data.base, data.incremental})
            if (!archive.empty())
                for (StateEntry& e : treeFromListing(listArchive(archive)))
                    merged[e.path] = std::move(e);
        for (auto& [path, entry] : merged)
            data.tree.push_back(std::move(entry));
    }
    std::sort(data.tree.begin(), data.tree.end(),
              [](const StateEntry& a, const StateEntry& b) { return a.path < b.path; });
    for (const StateEntry& e : data.tree)
        if (e.type == StateEntryType::Folder)
            data.folders.insert(e.path);
    return data;
}

// Whether a stored relative name may be written below the target: no absolute name, no "..",
// no empty or "." part.
bool isSafeRelative(const std::string& path) {
    if (path.empty() || path.front() == PathDelim)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(PathDelim, start);
        const std::string_view part =
            std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool selected(const std::vector<std::string>& only, const std::string& path) {
    if (only.empty())
        return true;
    return std::any_of(only.begin(), only.end(), [&](const std::string& o) {
        std::string item = o;
        while (!item.empty() && item.back() == PathDelim)
            item.pop_back();
        return path == item || path.starts_with(item + PathDelim) || item.empty();
    });
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0)
            close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};

constexpr const char* cancelledText = "cancelled";
// How much of a file is copied between two looks at the window and the stop token.
constexpr uint64_t tickBytes = 4u << 20;
using KeepGoing = std::function<bool()>;

// Where a point's files come from: one archive.
class FileSource {
public:
    virtual ~FileSource() = default;
    virtual bool holds(const std::string& path) const = 0;
    // Whether the copy held is the one the entry describes: the same size and, where the archive
    // keeps a UTC time, the same second. Only for a path it holds.
    virtual bool matches(const StateEntry& e) const = 0;
    // Copies the file's data into out, calling keepGoing every few MiB (false: stop); the reason
    // when that fails, cancelledText when keepGoing said stop.
    virtual std::string copyTo(const std::string& path, int out, const KeepGoing& keepGoing) = 0;
    // A link's target as the archive holds it; false when it holds no such link. (A record
    // gives the targets; a listing alone does not.)
    virtual bool linkTarget(const std::string& path, std::string& target) = 0;
};

// Writes all of buffer; the reason when that fails.
std::string writeAll(int out, const char* buffer, size_t length) {
    for (size_t done = 0; done < length;) {
        const ssize_t n = write(out, buffer + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::strerror(errno);
        done += static_cast<size_t>(n);
    }
    return {};
}

// A ZIP archive's members by the names a point's tree gives them, read once from its directory
// and shared by the readers of every thread.
struct ZipMembers {
    std::vector<ArchiveEntry> entries; // in directory order, which is libzip's index order
    std::unordered_map<std::string_view, size_t> byName;

    explicit ZipMembers(const std::string& path) : entries(ListZipArchive(path)) {
        byName.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string& name = entries[i].name;
            while (!name.empty() && name.back() == PathDelim)
                name.pop_back();
            byName.insert_or_assign(name, i); // of two members of one name, the later
        }
    }
};

// A ZIP archive open for reading by one thread. Plain and deflated members are read straight
// from the file and inflated by libdeflate, several times faster than libzip's stream (which
// also opens the archive by reading its directory again and converting every member's time);
// encrypted and very large members, and any member that does not read back whole, go through
// libzip, opened when first needed, which checks each member's CRC at its end and says what is
// wrong.
class ZipSource : public FileSource {
public:
    ZipSource(const std::string& path, const std::string& password,
              std::shared_ptr<const ZipMembers> members)
        : path_(path), password_(password), members_(std::move(members)),
          fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ZipSource() override {
        if (fd_ >= 0)
            close(fd_);
    }
    ZipSource(const ZipSource&) = delete;
    ZipSource& operator=(const ZipSource&) = delete;
    bool holds(const std::string& name) const override { return members_->byName.count(name) > 0; }
    bool matches(const StateEntry& e) const override {
        const ArchiveEntry& member = members_->entries[members_->byName.at(e.path)];
        return member.size == e.size && (!member.hasUtcTime || member.utcSeconds == e.mtimeSeconds);
    }

    bool linkTarget(const std::string& path, std::string& target) override {
        if (!holds(path))
            return false;
        const int fd = memfd_create("vdrestore-link", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        FdCloser closer(fd);
        if (!copyTo(path, fd, [] { return true; }).empty())
            return false;
        target.assign(static_cast<size_t>(lseek(fd, 0, SEEK_CUR)), '\0');
        return pread(fd, target.data(), target.size(), 0) == static_cast<ssize_t>(target.size());
    }

    std::string copyTo(const std::string& path, int out, const KeepGoing& keepGoing) override {
        const size_t index = members_->byName.at(path);
        if (std::optional<std::string> done = copyDirect(members_->entries[index], out, keepGoing))
            return *done;
        return copyThroughLibzip(index, out, keepGoing);
    }

private:
    // Members up to this size are read whole into memory.
    static constexpr uint64_t wholeLimit = 64u << 20;
    // Read with the local header in one call: most names and extra fields fit in this.
    static constexpr size_t headerSlack = 512;
    static constexpr size_t localHeaderSize = 30;

    // The member read from its local header on and written out, calling keepGoing every few MiB;
    // nothing (and nothing written) when it is not a plain or deflated member of a size read
    // whole, or does not read back whole and with its CRC: libzip's stream then reads it and
    // tells what is wrong.
    std::optional<std::string> copyDirect(const ArchiveEntry& e, int out,
                                          const KeepGoing& keepGoing) {
        if (fd_ < 0 || e.encrypted || e.size > wholeLimit || e.packedSize > wholeLimit)
            return std::nullopt;
        const size_t want = localHeaderSize + headerSlack + e.packedSize;
        if (packed_.size() < want)
            packed_.resize(want);
        const ssize_t got =
            pread(fd_, packed_.data(), want, static_cast<off_t>(e.localHeaderOffset));
        const auto* header = reinterpret_cast<const unsigned char*>(packed_.data());
        if (got < static_cast<ssize_t>(localHeaderSize) || header[0] != 'P' || header[1] != 'K' ||
            header[2] != 3 || header[3] != 4)
            return std::nullopt;
        const size_t dataAt =
            localHeaderSize + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
        const char* packed = packed_.data() + dataAt;
        if (dataAt + e.packedSize > static_cast<size_t>(got)) {
            // A longer header than the slack: the data again, from where it starts.
            if (!ReadFileAt(fd_, e.localHeaderOffset + dataAt, packed_.data(), e.packedSize))
                return std::nullopt;
            packed = packed_.data();
        }
        const auto* data = reinterpret_cast<const char*>(unpacker_.Unpack(
            reinterpret_cast<const unsigned char*>(packed), e.packedSize, e.method, e.size, e.crc));
        if (!data)
            return std::nullopt;
        for (uint64_t written = 0; written < e.size;) {
            if (written > 0 && !keepGoing())
                return cancelledText;
            const size_t part = static_cast<size_t>(std::min(tickBytes, e.size - written));
            if (std::string failure = writeAll(out, data + written, part); !failure.empty())
                return failure;
            written += part;
        }
        return std::string();
    }

    std::string copyThroughLibzip(size_t index, int out, const KeepGoing& keepGoing) {
        if (!archive_) {
            int code = 0;
            archive_.reset(zip_open(path_.c_str(), ZIP_RDONLY, &code));
            if (!archive_) {
                zip_error_t error;
                zip_error_init_with_code(&error, code);
                const std::string why = zip_error_strerror(&error);
                zip_error_fini(&error);
                return "\"" + path_ + "\" cannot be opened: " + why;
            }
            if (!password_.empty())
                zip_set_default_password(archive_.get(), password_.c_str());
        }
        zip_file_t* member = zip_fopen_index(archive_.get(), index, 0);
        if (!member)
            return "cannot be read from \"" + path_ + "\": " + zip_strerror(archive_.get());
        char buffer[1 << 16];
        std::string failure;
        for (uint64_t copied = 0;;) {
            const zip_int64_t got = zip_fread(member, buffer, sizeof buffer);
            if (got < 0) {
                failure = "damaged in \"" + path_ + "\": " + zip_file_strerror(member);
                break;
            }
            if (got == 0)
                break;
            failure = writeAll(out, buffer, static_cast<size_t>(got));
            copied += static_cast<uint64_t>(got);
            if (failure.empty() && copied % tickBytes < static_cast<uint64_t>(got) && !keepGoing())
                failure = cancelledText;
            if (!failure.empty())
                break;
        }
        zip_fclose(member);
        return failure;
    }

    std::string path_;
    std::string password_;
    std::shared_ptr<const ZipMembers> members_;
    int fd_ = -1;
    std::unique_ptr<zip_t, ZipCloser> archive_; // opened when a member needs it
    std::vector<char> packed_;                  // grown to the largest member read directly
    ZipMemberUnpacker unpacker_;
};

// A RAR archive, extracted by RAR's own program (which checks the CRCs) into a private folder
// inside the target, from which its files are copied; the folder goes at the end.
class RarSource : public FileSource {
public:
    RarSource(UserInterface& ui, const std::string& archive, const RestoreOptions& options,
              int targetFd, const std::string& folderName)
        : targetFd_(targetFd), folderName_(folderName) {
        if (options.rarProgram.empty())
            throw FileError("\"" + archive +
                            "\" is a RAR archive: give RAR's console program to "
                            "restore it");
        if (mkdirat(targetFd, folderName.c_str(), 0700) != 0)
            throw FileError("Cannot make a temporary folder in \"" + options.target +
                            "\": " + std::strerror(errno));
        folderFd_ =
            openat(targetFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const std::string into = options.target + "/" + folderName + "/";
        std::string output;
        const int code =
            RunProgram(RarExtractArgs(options.rarProgram, archive, options.password, into),
                       {.ui = &ui,
                        .onOutput = [&output](std::string_view chunk) { output.append(chunk); }})
                .code();
        // Done, or done with warnings; anything else may have left files out, which then fail
        // one by one below.
        if (code != static_cast<int>(RarExit::Success) &&
            code != static_cast<int>(RarExit::Warning))
            failure_ = "RAR could not extract \"" + archive + "\" (exit code " +
                       std::to_string(code) + ")";
    }
    ~RarSource() override {
        if (folderFd_ >= 0)
            close(folderFd_);
        RemoveTreeAt(targetFd_, folderName_);
    }
    RarSource(const RarSource&) = delete;
    RarSource& operator=(const RarSource&) = delete;

    bool holds(const std::string& path) const override {
        struct stat st {};
        return folderFd_ >= 0 && fstatat(folderFd_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode);
    }
    bool linkTarget(const std::string& path, std::string& target) override {
        char buffer[PATH_MAX];
        const ssize_t n =
            folderFd_ < 0 ? -1 : readlinkat(folderFd_, path.c_str(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        target.assign(buffer, static_cast<size_t>(n));
        return true;
    }
    // By size: RAR 4 keeps local times to two seconds, which extraction turns into others.
    bool matches(const StateEntry& e) const override {
        struct stat st {};
        return fstatat(folderFd_, e.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               static_cast<uint64_t>(st.st_size) == e.size;
    }

    std::string copyTo(const std::string& path, int out, const KeepGoing& keepGoing) override {
        const int in = openat(folderFd_, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return failure_.empty() ? std::string(std::strerror(errno)) : failure_;
        FdCloser closer(in);
        char buffer[1 << 16];
        for (uint64_t copied = 0;;) {
            const ssize_t got = read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::strerror(errno);
            if (got == 0)
                return {};
            if (std::string failure = writeAll(out, buffer, static_cast<size_t>(got));
                !failure.empty())
                return failure;
            copied += static_cast<uint64_t>(got);
            if (copied % tickBytes < static_cast<uint64_t>(got) && !keepGoing())
                return cancelledText;
        }
    }

private:
    int targetFd_;
    std::string folderName_;
    int folderFd_ = -1;
    std::string failure_;
};

std::string temporaryName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".vdrestore-";
    for (int i = 0; i < 10; ++i)
        name += digits[random() % (sizeof digits - 1)];
    return name;
}

// The process's umask from /proc (reading it with umask(2) would change it for every thread
// for a moment); -1 when it cannot be told.
int processUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    int mask = -1;
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<int>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// What one thread of a restore works with: its own archive readers (libzip's are not to be
// shared between threads), the folder it last wrote into, and its part of the result.
struct Lane {
    std::unique_ptr<FileSource> ownBase;
    std::unique_ptr<FileSource> ownIncremental;
    FileSource* base = nullptr;
    FileSource* incremental = nullptr;
    RestoreResult result;
    bool cancelled = false;
    // The folders of the last path walked (their names and handles), and the folder of the
    // last file or link.
    std::vector<std::pair<std::string, int>> walk;
    std::string parentPath;

    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    ~Lane() {
        for (const auto& [name, fd] : walk)
            close(fd);
    }
};

class Restorer {
public:
    Restorer(UserInterface& ui, const RestoreOptions& options, RestoreResult& result)
        : ui_(ui), options_(options), result_(result) {}
    // The sources go first: an extracted RAR archive is removed through the target's handle.
    ~Restorer() {
        main_.reset();
        if (targetFd_ >= 0)
            close(targetFd_);
    }
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    void run(const PointData& data) {
        targetFd_ = open(options_.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (targetFd_ < 0) {
            result_.failed.push_back({options_.target, std::strerror(errno)});
            return;
        }
        data_ = &data;
        // Without the password that opens them, every file of an encrypted archive would fail
        // alone: said once instead.
        for (const std::string& archive : {data.base, data.incremental}) {
            if (archive.empty() || !isZip(archive))
                continue;
            const ZipPasswordFit fit = CheckZipPassword(archive, options_.password);
            if (fit == ZipPasswordFit::Missing || fit == ZipPasswordFit::Wrong) {
                result_.failed.push_back(
                    {archive, fit == ZipPasswordFit::Missing
                                  ? "No password: the archive is encrypted"
                                  : "Wrong password: it does not open the archive"});
                return;
            }
        }
        main_ = std::make_unique<Lane>();
        main_->ownBase = openSource(data.base);
        main_->base = main_->ownBase.get();
        if (!data.incremental.empty()) {
            main_->ownIncremental = openSource(data.incremental);
            main_->incremental = main_->ownIncremental.get();
        }

        // Folders and links first, here; then the files.
        std::vector<const StateEntry*> folders;
        std::vector<const StateEntry*> files;
        for (const StateEntry& e : data.tree) {
            if (stopRequested())
                main_->cancelled = true;
            if (main_->cancelled)
                break;
            if (!selected(options_.only, e.path))
                continue;
            if (!isSafeRelative(e.path)) {
                main_->result.failed.push_back(
                    {e.path, "refused: the name leads outside the target"});
                continue;
            }
            switch (e.type) {
            case StateEntryType::Folder:
                if (walkTo(*main_, e.path, true) >= 0)
                    folders.push_back(&e);
                break;
            case StateEntryType::Link:
                restoreLink(*main_, e);
                break;
            case StateEntryType::File:
                files.push_back(&e);
                totalBytes_ += e.size;
                break;
            }
        }
        // From here on the set of new folders is only read, by every thread.
        recordFresh_ = false;
        if (!main_->cancelled)
            restoreFiles(files);

        // Folder times last, deepest first: writing into a folder changes its time.
        std::sort(folders.begin(), folders.end(),
                  [](const StateEntry* a, const StateEntry* b) { return a->path > b->path; });
        // A folder that was there keeps its permission bits, and takes no time from the point
        // (it has the time of what this restore wrote into it), unless told to replace what
        // differs: a folder made private stays private.
        for (const StateEntry* f : folders)
            if (options_.overwrite == OverwriteRule::Replace || freshFolders_.count(f->path) > 0)
                setFolderFacts(*f);
        merge(*main_);
    }

private:
    bool stopRequested() const { return options_.stop && options_.stop->Requested(); }

    // Files on worker threads when nothing needs asking, else here one by one.
    void restoreFiles(const std::vector<const StateEntry*>& files) {
        const unsigned workers = std::min(UsableProcessors(), 4u);
        if (options_.overwrite == OverwriteRule::Ask || workers < 2 || files.size() < 64) {
            for (const StateEntry* e : files) {
                if (stopRequested() || main_->cancelled) {
                    main_->cancelled = true;
                    break;
                }
                if (targetFull_)
                    break;
                restoreFile(*main_, *e, [this] {
                    ui_.processEvents();
                    return !stopRequested();
                });
                doneBytes_ += e->size;
                showProgress();
                ui_.processEvents();
            }
            return;
        }
        std::vector<std::unique_ptr<Lane>> lanes;
        for (unsigned w = 0; w < workers; ++w) {
            auto lane = std::make_unique<Lane>();
            if (dynamic_cast<ZipSource*>(main_->base)) {
                lane->ownBase = openSource(data_->base);
                lane->base = lane->ownBase.get();
            } else {
                lane->base = main_->base; // an extracted folder is read by any thread
            }
            if (main_->incremental && dynamic_cast<ZipSource*>(main_->incremental)) {
                lane->ownIncremental = openSource(data_->incremental);
                lane->incremental = lane->ownIncremental.get();
            } else {
                lane->incremental = main_->incremental;
            }
            lanes.push_back(std::move(lane));
        }
        std::atomic<size_t> next{0};
        std::atomic<uint64_t> done{0};
        std::atomic<unsigned> running{workers};
        std::vector<std::thread> threads;
        for (auto& lane : lanes)
            threads.emplace_back([&, l = lane.get()] {
                auto keepGoing = [this] { return !stopRequested(); };
                for (size_t i; (i = next.fetch_add(1)) < files.size();) {
                    if (stopRequested()) {
                        l->cancelled = true;
                        break;
                    }
                    if (targetFull_)
                        break;
                    restoreFile(*l, *files[i], keepGoing);
                    done += files[i]->size;
                }
                --running;
            });
        // This thread serves the window and shows progress while the workers write.
        while (running > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            doneBytes_ = done;
            showProgress();
            ui_.processEvents();
        }
        for (std::thread& t : threads)
            t.join();
        doneBytes_ = done;
        showProgress();
        for (auto& lane : lanes)
            merge(*lane);
    }

    void showProgress() {
        if (totalBytes_ > 0)
            ui_.setProgress(static_cast<int>(doneBytes_ * 100 / totalBytes_));
    }

    void merge(Lane& lane) {
        result_.restored += lane.result.restored;
        result_.unchanged += lane.result.unchanged;
        result_.skipped.insert(result_.skipped.end(), lane.result.skipped.begin(),
                               lane.result.skipped.end());
        result_.failed.insert(result_.failed.end(), lane.result.failed.begin(),
                              lane.result.failed.end());
        result_.cancelled = result_.cancelled || lane.cancelled;
    }

    // The folder of a relative path below the target, opened (made when asked) one part at a
    // time and never through a link. The lane keeps the folders of the last path open, so the
    // next path, in sorted order, opens only the parts it does not share with it. The handle
    // stays the lane's; -1 (with the reason recorded) when it cannot be opened.
    int walkTo(Lane& lane, const std::string& path, bool create) {
        std::vector<std::string> parts;
        for (size_t start = 0; start < path.size();) {
            const size_t end = std::min(path.find(PathDelim, start), path.size());
            parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        size_t shared = 0;
        while (shared < parts.size() && shared < lane.walk.size() &&
               lane.walk[shared].first == parts[shared])
            ++shared;
        while (lane.walk.size() > shared) {
            close(lane.walk.back().second);
            lane.walk.pop_back();
        }
        std::string walked;
        for (size_t i = 0; i < shared; ++i)
            walked += (i ? "/" : "") + parts[i];
        for (size_t i = shared; i < parts.size(); ++i) {
            const int at = lane.walk.empty() ? targetFd_ : lane.walk.back().second;
            walked += (i ? "/" : "") + parts[i];
            if (create && mkdirat(at, parts[i].c_str(), 0700) == 0 && recordFresh_)
                freshFolders_.insert(walked);
            int next =
                openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Replacing what differs takes a link or a file where a folder belongs away (the
            // link itself, never what it points to); a folder in a file's place stays, with
            // all below it.
            // Only where the point has a folder below the backed-up one: a link at or above that
            // folder (a home folder's Documents that is a link, say) is the user's way to it,
            // not something that differs.
            if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && create &&
                options_.overwrite == OverwriteRule::Replace && walked != data_->root &&
                data_->folders.count(walked) > 0 && unlinkat(at, parts[i].c_str(), 0) == 0) {
                if (mkdirat(at, parts[i].c_str(), 0700) == 0 && recordFresh_)
                    freshFolders_.insert(walked);
                next =
                    openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0) {
                const int saved = errno;
                // Said once, for the folder; not again for each file below it.
                {
                    const std::lock_guard lock(refusedMutex_);
                    if (!refusedFolders_.insert(walked).second)
                        return -1;
                }
                lane.result.failed.push_back(
                    {walked, saved == ELOOP || saved == ENOTDIR
                                 ? "refused: a link or a file stands where a folder belongs"
                                 : std::strerror(saved)});
                return -1;
            }
            lane.walk.emplace_back(parts[i], next);
        }
        return lane.walk.empty() ? targetFd_ : lane.walk.back().second;
    }

    // The folder holding a path's last part (the lane's handle), and that part.
    int parentFd(Lane& lane, const std::string& path, std::string& name) {
        const size_t slash = path.rfind(PathDelim);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        lane.parentPath = slash == std::string::npos ? std::string() : path.substr(0, slash);
        return walkTo(lane, lane.parentPath, true);
    }

    // Whether the thing at the target may be replaced; false when it is kept (and listed).
    bool mayReplace(Lane& lane, int parent, const std::string& name, const StateEntry& e) {
        // Nothing stands in a folder this restore made.
        if (freshFolders_.count(lane.parentPath) > 0)
            return true;
        struct stat st {};
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        // A file's permission bits count where a record gives them (a listing gives none).
        const bool sameMode = e.type != StateEntryType::File || !data_->fromRecord ||
                              (st.st_mode & 07777) == (e.mode & 07777);
        const bool same =
            (e.type == StateEntryType::File ? S_ISREG(st.st_mode) : S_ISLNK(st.st_mode)) &&
            static_cast<uint64_t>(st.st_size) == e.size && st.st_mtim.tv_sec == e.mtimeSeconds &&
            sameMode;
        if (same) {
            ++lane.result.unchanged;
            return false;
        }
        OverwriteRule rule = options_.overwrite;
        if (rule == OverwriteRule::Ask) {
            // Only ever asked on the calling thread: Ask restores files one by one.
            const int answer = ui_.QueryYesNoCancel(
                "A file to restore already exists and differs",
                options_.target + "/" + e.path +
                    "\n\nYes replaces it and every other such file, No keeps them all, Cancel "
                    "stops the restore.");
            if (answer == mrCancel) {
                lane.cancelled = true;
                return false;
            }
            options_.overwrite = answer == mrYes ? OverwriteRule::Replace : OverwriteRule::Skip;
            rule = options_.overwrite;
        }
        if (rule == OverwriteRule::Skip) {
            lane.result.skipped.push_back(e.path);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            lane.result.failed.push_back({e.path, "a folder stands where a file belongs"});
            return false;
        }
        return true;
    }

    void restoreLink(Lane& lane, const StateEntry& e) {
        std::string target = e.linkTarget;
        if (!data_->fromRecord &&
            !(lane.incremental && lane.incremental->linkTarget(e.path, target)) &&
            !lane.base->linkTarget(e.path, target)) {
            lane.result.failed.push_back({e.path, "not in the archives"});
            return;
        }
        std::string name;
        const int parent = parentFd(lane, e.path, name);
        if (parent < 0 || !mayReplace(lane, parent, name, e))
            return;
        const std::string temp = temporaryName();
        if (symlinkat(target.c_str(), parent, temp.c_str()) != 0) {
            lane.result.failed.push_back({e.path, std::strerror(errno)});
            return;
        }
        const timespec times[2] = {{e.mtimeSeconds, static_cast<long>(e.mtimeNanoseconds)},
                                   {e.mtimeSeconds, static_cast<long>(e.mtimeNanoseconds)}};
        utimensat(parent, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
        if (renameat(parent, temp.c_str(), parent, name.c_str()) != 0) {
            lane.result.failed.push_back({e.path, std::strerror(errno)});
            unlinkat(parent, temp.c_str(), 0);
            return;
        }
        ++lane.result.restored;
    }

    // The archive to take a file from, or nullptr with the reason. With a record, the copy it
    // describes: the incremental archive may hold an older one, from an earlier run of the same
    // day after which the file was put back as it was at the base, and the base holds an older
    // one of a file this job could not read. A copy that matches neither is the one the job
    // took of a file that changed while it was read.
    FileSource* sourceOf(Lane& lane, const StateEntry& e, std::string& why) const {
        FileSource* incremental =
            lane.incremental && lane.incremental->holds(e.path) ? lane.incremental : nullptr;
        FileSource* base = lane.base->holds(e.path) ? lane.base : nullptr;
        why = "not in the archives";
        if (!data_->fromRecord)
            return incremental ? incremental : base;
        if (incremental && incremental->matches(e))
            return incremental;
        if (base && base->matches(e))
            return base;
        if (const auto left = data_->leftOut.find(e.path); left != data_->leftOut.end()) {
            why = "this backup could not archive it (" + left->second + ")";
            if (incremental || base)
                why += "; the archives hold only an older version";
            return nullptr;
        }
        if (incremental)
            return incremental;
        if (base && !lane.incremental)
            return base;
        if (base)
            why = "the archives hold only an older version, not the one this backup saw";
        return nullptr;
    }

    void restoreFile(Lane& lane, const StateEntry& e, const KeepGoing& keepGoing) {
        std::string why;
        FileSource* source = sourceOf(lane, e, why);
        if (!source) {
            lane.result.failed.push_back({e.path, why});
            return;
        }
        std::string name;
        const int parent = parentFd(lane, e.path, name);
        if (parent < 0 || !mayReplace(lane, parent, name, e))
            return;
        const std::string temp = temporaryName();
        // Created with its mode where the umask leaves it whole, which spares a call.
        const mode_t mode = static_cast<mode_t>(e.mode & 07777);
        const bool modeAtCreation =
            umask_ >= 0 && (mode & 07000) == 0 && (mode & ~static_cast<mode_t>(umask_)) == mode;
        const int out =
            openat(parent, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   modeAtCreation ? mode : 0600);
        if (out < 0) {
            lane.result.failed.push_back({e.path, std::strerror(errno)});
            return;
        }
        std::string failure;
        {
            FdCloser file(out);
            failure = source->copyTo(e.path, out, keepGoing);
            if (failure.empty()) {
                if (!modeAtCreation)
                    fchmod(out, mode);
                const timespec times[2] = {{e.mtimeSeconds, static_cast<long>(e.mtimeNanoseconds)},
                                           {e.mtimeSeconds, static_cast<long>(e.mtimeNanoseconds)}};
                futimens(out, times);
            }
        }
        if (failure.empty() && renameat(parent, temp.c_str(), parent, name.c_str()) != 0)
            failure = std::strerror(errno);
        if (!failure.empty()) {
            unlinkat(parent, temp.c_str(), 0);
            if (failure == cancelledText) {
                lane.cancelled = true;
            } else if (failure == std::strerror(ENOSPC) || failure == std::strerror(EDQUOT)) {
                // Every file after it would fail the same way: one line says it, not thousands.
                if (!targetFull_.exchange(true))
                    lane.result.failed.push_back(
                        {e.path, failure + ": the restore stopped here, the files after it were "
                                           "not restored"});
            } else {
                lane.result.failed.push_back({e.path, failure});
            }
            return;
        }
        ++lane.result.restored;
    }

    // A reader of the archive for one thread; a ZIP archive's directory is read by the first.
    std::unique_ptr<FileSource> openSource(const std::string& archive) {
        if (isZip(archive)) {
            std::shared_ptr<const ZipMembers>& members = zipMembers_[archive];
            if (!members)
                members = std::make_shared<const ZipMembers>(archive);
            return std::make_unique<ZipSource>(archive, options_.password, members);
        }
        return std::make_unique<RarSource>(ui_, archive, options_, targetFd_, temporaryName());
    }

    void setFolderFacts(const StateEntry& e) {
        const int fd = walkTo(*main_, e.path, false);
        if (fd < 0)
            return;
        fchmod(fd, static_cast<mode_t>(e.mode & 07777));
        const timespec times[2] = {{e.mtimeSeconds, static_cast<long>(e.mtimeNanoseconds)},
                                   {e.mtimeSeconds, static_cast<long>(e.mtimeNanoseconds)}};
        futimens(fd, times);
    }

    UserInterface& ui_;
    RestoreOptions options_;
    RestoreResult& result_;
    int targetFd_ = -1;
    const PointData* data_ = nullptr;
    // Folders this restore made (relative names), while folders are made; read by all later.
    std::unordered_set<std::string> freshFolders_;
    // Folders that could not be made or opened, by any thread.
    std::mutex refusedMutex_;
    std::unordered_set<std::string> refusedFolders_;
    std::map<std::string, std::shared_ptr<const ZipMembers>> zipMembers_; // by archive path
    bool recordFresh_ = true;
    const int umask_ = processUmask();
    std::unique_ptr<Lane> main_;
    std::atomic<bool> targetFull_{false}; // the target's file system ran out of room
    uint64_t totalBytes_ = 0;
    uint64_t doneBytes_ = 0;
};

} // namespace

RestoreSet FindRestorePoints(const std::string& baseArchive) {
    struct stat st {};
    if (stat(baseArchive.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError("The base archive \"" + baseArchive + "\" does not exist");
    RestoreSet set;
    set.basePath = baseArchive;
    std::vector<IncrementalFound> archives{{baseArchive, true}};
    for (IncrementalFound& incremental : incrementalsOf(baseArchive))
        archives.push_back(std::move(incremental));
    bool missingRecord = false;
    for (const auto& [archive, hasArchive] : archives) {
        RestorePoint point;
        point.archivePath = archive;
        point.isBase = archive == baseArchive;
        point.hasArchive = hasArchive;
        const std::string recordPath = StateRecordPath(archive);
        struct stat fileSt {};
        point.jobTime = stat(hasArchive ? archive.c_str() : recordPath.c_str(), &fileSt) == 0
                            ? fileSt.st_mtime
                            : 0;
        // An archive or record another user could have planted or changed would bring back
        // their files in place of the user's: such a point is named, and not restored from.
        if (const std::string reason = hasArchive ? UntrustedFileReason(archive) : std::string();
            !reason.empty()) {
            if (point.isBase)
                throw FileError("The base archive \"" + archive + "\" " + reason +
                                "; only your own archives, which nobody else may change, are "
                                "restored from");
            point.unusable = "\"" + archive + "\" is not used: it " + reason + ".";
        } else if (IsAnythingAt(recordPath)) {
            if (const std::string recordReason = UntrustedFileReason(recordPath);
                !recordReason.empty()) {
                point.unusable =
                    "The state record \"" + recordPath + "\" is not used: it " + recordReason + ".";
            } else {
                try {
                    const StateRecord record = ReadStateRecordFile(recordPath);
                    point.hasRecord = true;
                    point.jobTime = record.jobTime;
                    for (const StateEntry& e : record.entries)
                        if (e.type != StateEntryType::Folder) {
                            ++point.files;
                            point.totalSize += e.size;
                        }
                    if (!hasArchive && record.kind != StateJobKind::Unchanged)
                        point.unusable = "The archive \"" + archive +
                                         "\" is missing: only its state record is there.";
                } catch (const StateRecordError& e) {
                    point.unusable = "The state record \"" + recordPath + "\" is damaged (" +
                                     e.what() +
                                     "): repair it with ruvelin from the archive's PAR2 files, "
                                     "where it has them, or restore another point.";
                }
            }
        } else {
            // Made by an older version or another program: known by its archive alone.
            missingRecord = true;
        }
        if (!point.unusable.empty()) {
            set.warnings.push_back(point.unusable);
            // Its file's time may be that of a copy: the day its name gives is the job's.
            if (!point.hasRecord && !point.isBase)
                point.jobTime = noonOfNamedDay(archive, point.jobTime);
        }
        set.points.push_back(point);
    }
    if (missingRecord)
        set.warnings.push_back(
            "Some archives have no state record (made by an older version or another "
            "program): they are ordered by name, and restoring them brings back files deleted "
            "since the base.");
    // The base first; incrementals by job time where every one has a record, else by name.
    auto byTime = [](const RestorePoint& a, const RestorePoint& b) {
        return a.jobTime < b.jobTime;
    };
    if (!missingRecord)
        std::stable_sort(set.points.begin() + 1, set.points.end(), byTime);
    // Incrementals older than the base belong to a base made before it, which is gone.
    const int64_t baseTime = set.points[0].jobTime;
    if (set.points[0].hasRecord) {
        const auto stale =
            std::remove_if(set.points.begin() + 1, set.points.end(), [&](const RestorePoint& p) {
                return p.hasRecord && p.jobTime < baseTime;
            });
        if (stale != set.points.end()) {
            set.warnings.push_back("Incremental archives older than the base belong to an "
                                   "earlier base and are left out.");
            set.points.erase(stale, set.points.end());
        }
    }
    return set;
}

size_t PointOnOrBefore(const RestoreSet& set, int year, int month, int day) {
    std::tm end{};
    end.tm_year = year - 1900;
    end.tm_mon = month - 1;
    end.tm_mday = day + 1;
    end.tm_isdst = -1;
    const std::time_t limit = std::mktime(&end);
    size_t found = set.points.size();
    for (size_t i = 0; i < set.points.size(); ++i)
        if (set.points[i].jobTime < limit)
            found = i;
    return found;
}

std::vector<RestoreTreeEntry> PointTree(const RestoreSet& set, size_t point) {
    std::vector<RestoreTreeEntry> tree;
    for (const StateEntry& e : pointData(set, point).tree)
        tree.push_back({e.path, e.type, e.size, e.mtimeSeconds});
    return tree;
}

RestoreResult RestorePointTo(UserInterface& ui, const RestoreSet& set, size_t point,
                             const RestoreOptions& options) {
    RestoreResult result;
    PointData data;
    try {
        data = pointData(set, point);
    } catch (const std::exception& e) {
        result.failed.push_back({set.points.at(point).archivePath, e.what()});
        return result;
    }
    ui.setProgressVisible(true);
    try {
        Restorer(ui, options, result).run(data);
    } catch (const std::exception& e) {
        result.failed.push_back({set.basePath, e.what()});
    }
    ui.setProgressVisible(false);
    return result;
}

} // namespace vd
