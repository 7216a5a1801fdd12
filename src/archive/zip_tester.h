#pragma once

#include <string>
#include <vector>

namespace vd {

// The outcome of reading one member through.
enum class ZipEntryStatus {
    Ok,
    CrcError,      // the data does not match its stored CRC
    DataError,     // the compressed data is corrupt or its size is wrong
    BadHeader,     // the member's local header is missing or disagrees with the directory
    WrongPassword, // the encryption header does not fit the password: wrong password or damage
    NoPassword,    // the member is encrypted and no password was given
    Unsupported,   // a compression or encryption method that cannot be read here
    ReadError,     // anything else that stopped the read
};

struct ZipEntryTest {
    std::string name;
    ZipEntryStatus status = ZipEntryStatus::Ok;
    bool encrypted = false;
    std::string message; // the reason for a failure; empty when Ok
};

struct ZipTestResult {
    bool opened = false; // false: not a ZIP archive or unreadable; error says why
    std::string error;
    std::vector<ZipEntryTest> entries;

    // Every member read through intact.
    bool ok() const;
    // The password does not fit the archive: some encrypted member refused it (or needed one that
    // was not given) and none read through intact with it. When one does, the password is right
    // and the members that refuse it have damaged encryption headers.
    bool wrongPassword() const;
    // The members that failed, each counted once; none when the password does not fit.
    std::vector<const ZipEntryTest*> damaged() const;
};

// Why a member failed, in a few words: "CRC mismatch", "bad compressed data", "bad local header",
// "bad encryption header", "unsupported method" or "cannot be read" with the library's words.
std::string DamageReason(const ZipEntryTest& entry);

// Test extraction as strict as "unzip -t": reads every member of the archive through to its end,
// decrypting with the password when a member is encrypted, checks its data against the stored
// CRC and size, and checks its local header against the central directory (signature, name,
// method, and CRC and sizes unless a data descriptor carries them). Never stops at a failed
// member. Nothing is written.
ZipTestResult TestZipArchive(const std::string& archivePath, const std::string& password);

// Whether a password opens an archive's encrypted members.
enum class ZipPasswordFit {
    NotEncrypted, // no member is encrypted (or the archive cannot be read here)
    Fits,         // the password opens them
    Missing,      // members are encrypted and no password was given
    Wrong,        // the password does not open them
};

// Checks the encryption headers of up to eight encrypted members against the password, and reads
// one member through when that alone cannot tell (a wrong password passes a traditional header's
// one-byte check once in 256 tries). Quick: member data is read only then.
ZipPasswordFit CheckZipPassword(const std::string& archivePath, const std::string& password);

} // namespace vd
