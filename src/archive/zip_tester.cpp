/*
 * Reads ZIP members through with libzip, discarding their data, and turns each outcome into a
 * ZipEntryStatus from which the archive's state and the password's fit are judged. The full test
 * opens the archive twice: libzip decrypts and unpacks the members, while a second descriptor
 * reads the directory and local headers raw to compare them. The quick password check first only
 * opens encrypted members and uses the same read-through when that does not settle the matter. The
 * queries on a test's result work from the collected entries alone.
 */
#include "zip_tester.h"

#include "zip_central_directory.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vd {

namespace {

// Codes without a case fall to ReadError, the one status for which DamageReason shows libzip's own
// message.
ZipEntryStatus statusOf(int zipError) {
    switch (zipError) {
    case ZIP_ER_CRC:
        return ZipEntryStatus::CrcError;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return ZipEntryStatus::DataError;
    case ZIP_ER_WRONGPASSWD:
        return ZipEntryStatus::WrongPassword;
    case ZIP_ER_NOPASSWD:
        return ZipEntryStatus::NoPassword;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return ZipEntryStatus::Unsupported;
    default:
        return ZipEntryStatus::ReadError;
    }
}

// The status starts as Ok and changes only on a failure, so reaching the end with no change means
// the member read through.
ZipEntryTest testEntry(zip_t* archive, zip_uint64_t index, const std::string& password) {
    ZipEntryTest test;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) {
        test.status = statusOf(zip_error_code_zip(zip_get_error(archive)));
        test.message = zip_strerror(archive);
        return test;
    }
    test.name = st.name ? st.name : "";
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // Asked to open a member in an encryption it does not know, libzip 1.7 fails but leaks the
    // member's reader: ask first.
    if (encrypted && !zip_encryption_method_supported(st.encryption_method, 0)) {
        zip_error_t error;
        zip_error_init_with_code(&error, ZIP_ER_ENCRNOTSUPP);
        test.status = ZipEntryStatus::Unsupported;
        test.message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return test;
    }
    test.encrypted = encrypted;
    // An empty password goes in as null, so that an encrypted member fails as NoPassword rather
    // than WrongPassword.
    zip_file_t* file = zip_fopen_index_encrypted(
        archive, index, 0, encrypted && !password.empty() ? password.c_str() : nullptr);
    if (!file) {
        test.status = statusOf(zip_error_code_zip(zip_get_error(archive)));
        test.message = zip_strerror(archive);
        zip_error_clear(archive);
        return test;
    }
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    zip_uint64_t total = 0;
    // The loop has to run until a read returns 0: libzip compares the CRC only at the end of the
    // data.
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer.get(), 1 << 16);
        if (n < 0) {
            test.status = statusOf(zip_error_code_zip(zip_file_get_error(file)));
            test.message = zip_file_strerror(file);
            break;
        }
        if (n == 0)
            break;
        total += static_cast<zip_uint64_t>(n);
    }
    // A read that already failed keeps its own status. Otherwise a stored size of 1000 with 900
    // bytes read gives DataError.
    if (test.status == ZipEntryStatus::Ok && (st.valid & ZIP_STAT_SIZE) && total != st.size) {
        test.status = ZipEntryStatus::DataError;
        test.message = "Size mismatch: read " + std::to_string(total) + " of " +
                       std::to_string(st.size) + " bytes";
    }
    // The error text belongs to the open file, so it was copied into the message before this
    // close.
    zip_fclose(file);
    return test;
}

// Owns the descriptor, negative when open failed. It must not be copied, as each copy would close
// the same descriptor.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// Why the member's local header does not fit its directory record, or "" when it does.
std::string localHeaderFault(int fd, const ZipCentralRecord& r) {
    unsigned char h[30];
    if (!ReadFileAt(fd, r.localOffset, h, 30))
        return "Local header missing: the archive ends before it";
    // The name's length is the two bytes at offset 26, low byte first: 05 00 means 5 bytes, which
    // follow the 30 fixed ones.
    std::string name(ZipLittleEndian(h + 26, 2), '\0');
    if (!ReadFileAt(fd, r.localOffset + 30, name.data(), name.size()))
        name.clear();
    return ZipLocalHeaderFault(h, name, r);
}

} // namespace

// An archive that opened with no members counts as ok, since all_of is true for an empty list.
bool ZipTestResult::ok() const {
    return opened && std::all_of(entries.begin(), entries.end(), [](const ZipEntryTest& e) {
               return e.status == ZipEntryStatus::Ok;
           });
}

// Plain members that read well say nothing about the password. One plain Ok beside two
// WrongPassword gives true; one encrypted Ok beside them gives false.
bool ZipTestResult::wrongPassword() const {
    auto refused = [](const ZipEntryTest& e) {
        return e.status == ZipEntryStatus::WrongPassword || e.status == ZipEntryStatus::NoPassword;
    };
    auto opened = [](const ZipEntryTest& e) {
        return e.encrypted && e.status == ZipEntryStatus::Ok;
    };
    return std::any_of(entries.begin(), entries.end(), refused) &&
           std::none_of(entries.begin(), entries.end(), opened);
}

// The pointers lead into entries, so they hold only while this result lives and its entries are
// not changed.
std::vector<const ZipEntryTest*> ZipTestResult::damaged() const {
    std::vector<const ZipEntryTest*> result;
    if (wrongPassword())
        return result;
    for (const ZipEntryTest& e : entries)
        if (e.status != ZipEntryStatus::Ok)
            result.push_back(&e);
    return result;
}

// The switch has no default, which lets the compiler warn when a new status is not handled.
std::string DamageReason(const ZipEntryTest& entry) {
    switch (entry.status) {
    case ZipEntryStatus::Ok:
        return {};
    case ZipEntryStatus::CrcError:
        return "CRC mismatch";
    case ZipEntryStatus::DataError:
        return "bad compressed data";
    case ZipEntryStatus::BadHeader:
        return "bad local header";
    case ZipEntryStatus::WrongPassword:
    case ZipEntryStatus::NoPassword:
        return "bad encryption header";
    case ZipEntryStatus::Unsupported:
        return "unsupported method";
    case ZipEntryStatus::ReadError:
        break;
    }
    return "cannot be read (" + entry.message + ")";
}

ZipTestResult TestZipArchive(const std::string& archivePath, const std::string& password) {
    ZipTestResult result;
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        result.error = zip_error_strerror(&error);
        zip_error_fini(&error);
        return result;
    }
    result.opened = true;
    const Fd file{open(archivePath.c_str(), O_RDONLY | O_CLOEXEC)};
    const auto records = file.fd >= 0 ? ReadZipCentralDirectory(file.fd)
                                      : std::optional<std::vector<ZipCentralRecord>>();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Records and libzip's entries are paired by index, so with 10 records against 9 entries no
    // header is checked.
    const bool checkHeaders = records && records->size() == static_cast<size_t>(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntryTest test = testEntry(archive, static_cast<zip_uint64_t>(i), password);
        // libzip finds the data from the local header's lengths alone; a header that does not
        // fit its record is damage even when the data happens to read through.
        if (checkHeaders && test.status != ZipEntryStatus::Unsupported)
            if (std::string fault = localHeaderFault(file.fd, (*records)[static_cast<size_t>(i)]);
                !fault.empty() && test.status != ZipEntryStatus::CrcError &&
                test.status != ZipEntryStatus::DataError) {
                // A CRC or data error keeps its own finding; other statuses that get here, Ok
                // included, give way to this one.
                test.status = ZipEntryStatus::BadHeader;
                test.message = fault;
            }
        result.entries.push_back(std::move(test));
    }
    zip_discard(archive);
    return result;
}

ZipPasswordFit CheckZipPassword(const std::string& archivePath, const std::string& password) {
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return ZipPasswordFit::NotEncrypted;
    const std::unique_ptr<zip_t, decltype(&zip_discard)> closer(archive, zip_discard);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    int tried = 0;
    // The size comes first so that sorting the pairs puts the smallest member in front.
    std::vector<std::pair<zip_uint64_t, zip_uint64_t>> opened; // size, index
    // Only encrypted members that libzip can decrypt count towards the eight; others are passed
    // over without using up a try.
    for (zip_int64_t i = 0; i < count && tried < 8; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE ||
            !zip_encryption_method_supported(st.encryption_method, 0))
            continue;
        if (password.empty())
            return ZipPasswordFit::Missing;
        ++tried;
        // Opening already checks the password against the encryption header, before any member
        // data is read.
        zip_file_t* file = zip_fopen_index_encrypted(archive, index, 0, password.c_str());
        if (!file) {
            zip_error_clear(archive);
            continue;
        }
        zip_fclose(file);
        opened.emplace_back(st.size, index);
    }
    if (tried == 0)
        return ZipPasswordFit::NotEncrypted;
    if (opened.empty())
        return ZipPasswordFit::Wrong;
    // Several headers all taking the password cannot be chance; otherwise the data decides,
    // smallest member first. One member that reads back whole is enough: a damaged member fails
    // its test under the right password too, and must not make it look wrong.
    if (opened.size() == static_cast<size_t>(tried) && opened.size() >= 3)
        return ZipPasswordFit::Fits;
    // Members get here when fewer than three opened or some refused, such as 5 of 8. With a
    // one-byte check, a wrong password opens at least one of eight in about 3 percent of cases, so
    // an opened member alone proves nothing.
    std::sort(opened.begin(), opened.end());
    for (const auto& [size, index] : opened)
        if (testEntry(archive, index, password).status == ZipEntryStatus::Ok)
            return ZipPasswordFit::Fits;
    return ZipPasswordFit::Wrong;
}

} // namespace vd
