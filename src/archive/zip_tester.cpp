#include "zip_tester.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace vd {

namespace {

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
    if (test.status == ZipEntryStatus::Ok && (st.valid & ZIP_STAT_SIZE) && total != st.size) {
        test.status = ZipEntryStatus::DataError;
        test.message = "Size mismatch: read " + std::to_string(total) + " of " +
                       std::to_string(st.size) + " bytes";
    }
    zip_fclose(file);
    return test;
}

// What the central directory says of a member, to hold its local header against.
struct CentralRecord {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    std::string name;
};

struct File {
    FILE* f;
    ~File() {
        if (f)
            fclose(f);
    }
};

bool readAt(FILE* f, uint64_t offset, void* data, size_t size) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(data, 1, size, f) == size;
}

uint64_t le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The central directory's records in their order (libzip's index order), or nothing when the
// directory cannot be walked here; libzip has opened the archive, so this only adds checks.
std::optional<std::vector<CentralRecord>> readCentralDirectory(FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0)
        return std::nullopt;
    const auto fileSize = static_cast<uint64_t>(ftello(f));
    const uint64_t tailSize = std::min<uint64_t>(fileSize, 65557);
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !readAt(f, fileSize - tailSize, tail.data(), tailSize))
        return std::nullopt;
    size_t eocd = tailSize - 22;
    while (!(tail[eocd] == 'P' && tail[eocd + 1] == 'K' && tail[eocd + 2] == 5 &&
             tail[eocd + 3] == 6)) {
        if (eocd == 0)
            return std::nullopt;
        --eocd;
    }
    uint64_t count = le(&tail[eocd + 10], 2);
    uint64_t cdSize = le(&tail[eocd + 12], 4);
    uint64_t cdOffset = le(&tail[eocd + 16], 4);
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        unsigned char locator[20], end64[56];
        const uint64_t eocdPos = fileSize - tailSize + eocd;
        if (eocdPos < 20 || !readAt(f, eocdPos - 20, locator, 20) || le(locator, 4) != 0x07064b50 ||
            !readAt(f, le(locator + 8, 8), end64, 56) || le(end64, 4) != 0x06064b50)
            return std::nullopt;
        count = le(end64 + 32, 8);
        cdSize = le(end64 + 40, 8);
        cdOffset = le(end64 + 48, 8);
    }
    if (cdSize > fileSize || count > cdSize / 46)
        return std::nullopt;
    std::vector<unsigned char> cd(cdSize);
    if (!readAt(f, cdOffset, cd.data(), cdSize))
        return std::nullopt;
    std::vector<CentralRecord> records;
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (pos + 46 > cd.size() || le(&cd[pos], 4) != 0x02014b50)
            return std::nullopt;
        const unsigned char* h = &cd[pos];
        CentralRecord r;
        r.flags = static_cast<uint16_t>(le(h + 8, 2));
        r.method = static_cast<uint16_t>(le(h + 10, 2));
        r.crc = static_cast<uint32_t>(le(h + 16, 4));
        r.compressedSize = le(h + 20, 4);
        r.size = le(h + 24, 4);
        r.localOffset = le(h + 42, 4);
        const size_t nameLen = le(h + 28, 2), extraLen = le(h + 30, 2), commentLen = le(h + 32, 2);
        if (pos + 46 + nameLen + extraLen + commentLen > cd.size())
            return std::nullopt;
        r.name.assign(reinterpret_cast<const char*>(h + 46), nameLen);
        // The ZIP64 field holds, in this order, those of the three that overflowed.
        for (size_t x = 46 + nameLen; x + 4 <= 46 + nameLen + extraLen;) {
            const uint64_t id = le(h + x, 2), len = le(h + x + 2, 2);
            if (id == 1) {
                size_t v = x + 4;
                for (uint64_t* field : {&r.size, &r.compressedSize, &r.localOffset})
                    if (*field == 0xFFFFFFFF && v + 8 <= x + 4 + len) {
                        *field = le(h + v, 8);
                        v += 8;
                    }
            }
            x += 4 + len;
        }
        records.push_back(std::move(r));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return records;
}

// Why the member's local header does not fit its directory record, or "" when it does.
std::string localHeaderFault(FILE* f, const CentralRecord& r) {
    unsigned char h[30];
    if (!readAt(f, r.localOffset, h, 30))
        return "Local header missing: the archive ends before it";
    if (le(h, 4) != 0x04034b50)
        return "Local header signature missing at offset " + std::to_string(r.localOffset);
    std::string name(le(h + 26, 2), '\0');
    if (!readAt(f, r.localOffset + 30, name.data(), name.size()) || name != r.name)
        return "Local header names another file";
    if (le(h + 8, 2) != r.method)
        return "Local header gives another compression method";
    // With a data descriptor, the local header may carry zeros; ZIP64 sizes live in its extra
    // field.
    if (!(r.flags & 8)) {
        const uint64_t compressedSize = le(h + 18, 4), size = le(h + 22, 4);
        if (le(h + 14, 4) != r.crc ||
            (compressedSize != 0xFFFFFFFF && compressedSize != r.compressedSize) ||
            (size != 0xFFFFFFFF && size != r.size))
            return "Local header gives another CRC or size";
    }
    return {};
}

} // namespace

bool ZipTestResult::ok() const {
    return opened && std::all_of(entries.begin(), entries.end(), [](const ZipEntryTest& e) {
               return e.status == ZipEntryStatus::Ok;
           });
}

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

std::vector<const ZipEntryTest*> ZipTestResult::damaged() const {
    std::vector<const ZipEntryTest*> result;
    if (wrongPassword())
        return result;
    for (const ZipEntryTest& e : entries)
        if (e.status != ZipEntryStatus::Ok)
            result.push_back(&e);
    return result;
}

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
    File file{fopen(archivePath.c_str(), "rb")};
    const auto records =
        file.f ? readCentralDirectory(file.f) : std::optional<std::vector<CentralRecord>>();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const bool checkHeaders = records && records->size() == static_cast<size_t>(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntryTest test = testEntry(archive, static_cast<zip_uint64_t>(i), password);
        // libzip finds the data from the local header's lengths alone; a header that does not
        // fit its record is damage even when the data happens to read through.
        if (checkHeaders && test.status != ZipEntryStatus::Unsupported)
            if (std::string fault = localHeaderFault(file.f, (*records)[static_cast<size_t>(i)]);
                !fault.empty() && test.status != ZipEntryStatus::CrcError &&
                test.status != ZipEntryStatus::DataError) {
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
    int tried = 0, opened = 0;
    std::optional<zip_uint64_t> smallestOpened;
    zip_uint64_t smallestSize = 0;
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
        zip_file_t* file = zip_fopen_index_encrypted(archive, index, 0, password.c_str());
        if (!file) {
            zip_error_clear(archive);
            continue;
        }
        zip_fclose(file);
        ++opened;
        if (!smallestOpened || st.size < smallestSize) {
            smallestOpened = index;
            smallestSize = st.size;
        }
    }
    if (tried == 0)
        return ZipPasswordFit::NotEncrypted;
    if (opened == 0)
        return ZipPasswordFit::Wrong;
    // Several headers all taking the password cannot be chance; otherwise the data decides.
    if (opened == tried && opened >= 3)
        return ZipPasswordFit::Fits;
    return testEntry(archive, *smallestOpened, password).status == ZipEntryStatus::Ok
               ? ZipPasswordFit::Fits
               : ZipPasswordFit::Wrong;
}

} // namespace vd
