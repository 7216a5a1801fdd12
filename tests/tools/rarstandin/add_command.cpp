/*
 * Merges files from disk with the members of an existing archive and writes the whole archive
 * anew. Collector turns each argument into paths, readMember loads one path into a Member, and
 * readArchive supplies the old members, held in memory with their data. New and old meet under the
 * name storedName makes, so a later file with the same stored name replaces the earlier one. The
 * result goes to a temporary file that takes the archive's place by a rename.
 */
#include "commands.h"
#include "rar5_archive.h"
#include "recovery_data.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rarstandin {

namespace {

// The temporary archive being written, for the signal handler: RAR removes its own when it is
// stopped (Ctrl+C, SIGTERM) and ends with exit code 255, "user break".
char temporaryBeingWritten[4096];

// Calls just unlink and _exit, which are allowed inside a signal handler; stream clean-up here
// could deadlock on the interrupted write. AddCommand fills in the path before it installs the
// handler.
extern "C" void userBreak(int) {
    if (temporaryBeingWritten[0] != '\0')
        unlink(temporaryBeingWritten);
    _exit(255);
}

// RAR's masks: '*' any run of characters, '?' any one; "*.*" means every name.
bool matches(std::string_view mask, std::string_view name) {
    if (mask == "*.*")
        return true;
    // star is the place of the last '*' met, resume the point in the name where its run ends. On a
    // mismatch the run grows by one character and matching restarts behind the star: for "*ab"
    // against "aab", 'b' fails at index 1, resume becomes 1, and "ab" matches from there. '/' is
    // an ordinary character here, so '*' runs across folder borders.
    size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool hasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// The name stored for a path: without leading separators, "./" and "../" (RAR never stores a
// path that climbs out of the extraction folder).
std::string storedName(std::string path) {
    // Repeats because one removal can uncover another prefix: "/./../tmp/a" becomes "./../tmp/a",
    // then "../tmp/a", then "tmp/a".
    for (;;) {
        if (!path.empty() && path[0] == '/')
            path.erase(0, 1);
        else if (path.rfind("./", 0) == 0)
            path.erase(0, 2);
        else if (path.rfind("../", 0) == 0)
            path.erase(0, 3);
        else
            return path;
    }
}

struct Candidate {
    std::string path; // as found on disk
    bool isDirectory;
};

class Collector {
public:
    Collector(const AddOptions& options) : options_(options) {}

    // A mask in the last path part is matched in its folder and goes deeper just with -r, while a
    // folder named outright is walked whole with or without -r. Wildcards in earlier parts are
    // taken literally.
    void add(const std::string& arg) {
        size_t slash = arg.rfind('/');
        std::string folder = slash == std::string::npos ? "" : arg.substr(0, slash);
        std::string last = slash == std::string::npos ? arg : arg.substr(slash + 1);
        if (hasWildcard(last)) {
            walk(folder, last, options_.recurse);
            return;
        }
        std::error_code ec;
        fs::file_status st = fs::status(arg, ec);
        if (fs::is_directory(st)) {
            if (!excluded(arg, true)) {
                take(arg, true);
                walk(arg, "*", true);
            }
        } else if (fs::is_regular_file(st)) {
            if (!excluded(arg, false))
                take(arg, false);
        } else {
            // A listed file that vanished since the list was made: RAR's open error.
            std::printf("Cannot open %s\nNo such file or directory\n", arg.c_str());
            openErrors_ = true;
        }
    }

    const std::vector<Candidate>& found() const { return found_; }
    bool warnings() const { return warnings_; }
    bool openErrors() const { return openErrors_; }

private:
    // The mask filters files; when recursing, folders are taken whatever the mask, each ahead of
    // its contents. An excluded folder is not entered, so nothing below it is considered.
    void walk(const std::string& folder, const std::string& mask, bool recurse) {
        std::error_code ec;
        std::vector<fs::directory_entry> items;
        for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
             it.increment(ec))
            items.push_back(*it);
        // Directory order is unspecified; sorting keeps the member order the same from run to run.
        std::sort(items.begin(), items.end());
        for (const auto& item : items) {
            std::string name = item.path().filename().string();
            std::string path = folder.empty() ? name : folder + "/" + name;
            // A link to a folder is neither entered nor taken, which keeps link cycles from
            // recursing without end. A link to a regular file passes the test further down and is
            // packed as that file.
            if (item.is_directory(ec) && !item.is_symlink(ec)) {
                if (recurse && !excluded(path, true)) {
                    take(path, true);
                    walk(path, mask, recurse);
                }
            } else if (item.is_regular_file(ec) && matches(mask, name) && !excluded(path, false)) {
                take(path, false);
            }
        }
    }

    // Masks with a '/' are compared with the whole path, and one ending in '/' names a folder:
    // that folder and everything below it. Other masks are compared with a file's name.
    bool excluded(const std::string& path, bool isDirectory) const {
        std::string name = path.substr(path.rfind('/') + 1);
        for (const auto& mask : options_.excludes) {
            if (!mask.empty() && mask.back() == '/') {
                std::string folderMask = mask.substr(0, mask.size() - 1);
                // Tests each parent folder in turn, and the full path just when it is a folder
                // itself. For mask "a/b/" and file "a/b/c.txt", cut is 1 and "a" fails, then cut
                // is 3 and "a/b" matches. A plain file called "a/b" is not excluded by it.
                for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
                    if ((cut != std::string::npos || isDirectory) &&
                        matches(folderMask, path.substr(0, cut)))
                        return true;
                    if (cut == std::string::npos)
                        break;
                }
            } else if (mask.find('/') != std::string::npos) {
                if (matches(mask, path))
                    return true;
            } else if (!isDirectory && matches(mask, name)) {
                return true;
            }
        }
        return false;
    }

    void take(const std::string& path, bool isDirectory) { found_.push_back({path, isDirectory}); }

    const AddOptions& options_;
    std::vector<Candidate> found_;
    bool warnings_ = false;
    bool openErrors_ = false;
};

bool readMember(const Candidate& c, Member& m) {
    struct stat st {};
    if (::stat(c.path.c_str(), &st) != 0)
        return false;
    m.name = storedName(c.path);
    m.isDirectory = c.isDirectory;
    m.mtime = st.st_mtim.tv_sec;
    m.nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    m.mode = st.st_mode; // type and permission bits, as RAR stores them for Unix
    if (c.isDirectory)
        return true;
    std::ifstream in(c.path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    m.data = data.str();
    return static_cast<bool>(in) || m.data.empty();
}

// The members of an existing archive and its recovery percentage; false when it is damaged or
// holds anything the stand-in cannot copy.
bool readArchive(const std::string& bytes, std::vector<Member>& members, int& recoveryPercent) {
    if (bytes.compare(0, Signature.size(), Signature) != 0)
        return false;
    Block b;
    for (uint64_t pos = Signature.size(); ReadBlock(bytes, pos, b); pos = b.end) {
        // EncodeArchive writes members as stored, so a compressed one could not be carried over,
        // and damaged data would get a fresh matching CRC and pass as intact.
        if (!DataIntact(b) || b.method != 0)
            return false;
        // Success needs an end header. A damaged or cut-off archive leaves the loop through a
        // failed ReadBlock and yields false, so it is not rewritten with members missing.
        if (b.type == EndBlock)
            return true;
        if (b.type == FileBlock) {
            // b.data is a view into bytes; this assignment makes the copy that outlives that
            // string.
            b.member.data = b.data;
            members.push_back(b.member);
        } else if (b.type == ServiceBlock && b.member.name == RecoveryName) {
            // Just the percentage is kept, as EncodeArchive computes the recovery data afresh for
            // the new content.
            recoveryPercent = RecoveryPercent(b.data);
        }
    }
    return false;
}

// Within the same second the nanoseconds decide. Equal times do not count as newer, so -u leaves
// such a member alone.
bool newer(const Member& disk, const Member& archived) {
    return disk.mtime > archived.mtime ||
           (disk.mtime == archived.mtime && disk.nanoseconds > archived.nanoseconds);
}

} // namespace

int AddCommand(const AddOptions& options, const std::string& archive,
               const std::vector<std::string>& names) {
    std::vector<Member> members;
    int recoveryPercent = 0;
    bool exists = fs::exists(archive);
    if (exists) {
        std::ifstream in(archive, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in || !readArchive(bytes.str(), members, recoveryPercent)) {
            std::printf("%s is not a RAR archive the stand-in can update\n", archive.c_str());
            return FatalError;
        }
    }
    // Zero means no percentage was given, and the archive's own is kept.
    if (options.recoveryPercent > 0)
        recoveryPercent = options.recoveryPercent;

    Collector collector(options);
    for (const auto& name : names.empty() ? std::vector<std::string>{"*"} : names)
        collector.add(name);
    if (collector.found().empty()) {
        std::printf("WARNING: No files\n");
        return NoFiles;
    }

    std::printf("\n%s archive %s\n\n", exists ? "Updating" : "Creating", archive.c_str());
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < members.size(); ++i)
        index[members[i].name] = i;
    bool warnings = collector.warnings();
    bool openErrors = collector.openErrors();
    int changed = 0;
    for (const Candidate& c : collector.found()) {
        Member m;
        if (!readMember(c, m)) {
            std::printf("Cannot open %s\nThe file cannot be read\n", c.path.c_str());
            openErrors = true;
            continue;
        }
        auto at = index.find(m.name);
        if (at != index.end() && options.update && !newer(m, members[at->second]))
            continue;
        std::printf("%s %s", at == index.end() ? "Adding   " : "Updating ", c.path.c_str());
        ShowProgress(0);
        ShowProgress(100);
        std::printf("  OK \n");
        if (at == index.end()) {
            // The name has to be read before the move below may empty m.
            index[m.name] = members.size();
            members.push_back(std::move(m));
        } else {
            members[at->second] = std::move(m);
        }
        ++changed;
    }

    if (changed > 0) {
        // Written beside the archive and renamed over it, so a failure leaves the old one.
        std::string temporary = archive + ".standin-tmp";
        if (temporary.size() < sizeof temporaryBeingWritten) {
            std::memcpy(temporaryBeingWritten, temporary.c_str(), temporary.size() + 1);
            std::signal(SIGINT, userBreak);
            std::signal(SIGTERM, userBreak);
        }
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << EncodeArchive(members, recoveryPercent);
        // Closing flushes the last bytes, so a full disk shows in the stream state before the
        // rename.
        out.close();
        std::error_code ec;
        // The comma expression renames just when writing worked, then tests the error code the
        // rename set.
        if (!out || (fs::rename(temporary, archive, ec), ec)) {
            fs::remove(temporary, ec);
            std::printf("Cannot create %s\n", archive.c_str());
            return CreateError;
        }
    }
    std::printf("Done\n");
    // Open errors outrank warnings; the files that could be read are in the archive even then.
    return openErrors ? OpenError : warnings ? Warning : Success;
}

} // namespace rarstandin
