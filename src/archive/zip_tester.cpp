#include "zip_tester.h"

#include <zip.h>

#include <algorithm>
#include <memory>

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

} // namespace

bool ZipTestResult::ok() const {
    return opened && std::all_of(entries.begin(), entries.end(), [](const ZipEntryTest& e) {
               return e.status == ZipEntryStatus::Ok;
           });
}

bool ZipTestResult::wrongPassword() const {
    return std::any_of(entries.begin(), entries.end(), [](const ZipEntryTest& e) {
        return e.status == ZipEntryStatus::WrongPassword || e.status == ZipEntryStatus::NoPassword;
    });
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
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        result.entries.push_back(testEntry(archive, static_cast<zip_uint64_t>(i), password));
    zip_discard(archive);
    return result;
}

} // namespace vd
