#pragma once

#include <string>
#include <vector>

namespace vd {

// The outcome of reading one member through.
enum class ZipEntryStatus {
    Ok,
    CrcError,      // the data does not match its stored CRC
    DataError,     // the compressed data is corrupt or its size is wrong
    WrongPassword, // the password does not fit this encrypted member
    NoPassword,    // the member is encrypted and no password was given
    Unsupported,   // a compression or encryption method that cannot be read here
    ReadError,     // anything else that stopped the read
};

struct ZipEntryTest {
    std::string name;
    ZipEntryStatus status = ZipEntryStatus::Ok;
    std::string message; // libzip's words for a failure; empty when Ok
};

struct ZipTestResult {
    bool opened = false; // false: not a ZIP archive or unreadable; error says why
    std::string error;
    std::vector<ZipEntryTest> entries;

    // Every member read through intact.
    bool ok() const;
    // At least one member refused the password (or needed one that was not given).
    bool wrongPassword() const;
};

// Test extraction: reads every member of the archive through, decrypting with the password when
// a member is encrypted, and checks its data against the stored CRC and size. Nothing is written.
ZipTestResult TestZipArchive(const std::string& archivePath, const std::string& password);

} // namespace vd
