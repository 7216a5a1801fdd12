#include "verify_zip.h"

#include "user_interface.h"
#include "zip_error.h"
#include "zip_tester.h"

namespace vd {

void VerifyZip(UserInterface& ui, const std::string& archive, const std::string& password,
               int& crcErrors) {
    crcErrors = 0;
    const ZipTestResult result = TestZipArchive(archive, password);
    if (!result.opened)
        throw ZipError("Invalid zip file: " + result.error);
    if (result.wrongPassword()) {
        ui.MessageOK(password.empty() ? "Password required.\r\rThe archive is encrypted. Enter "
                                        "its password and verify it again."
                                      : "Wrong password.\r\rThe password does not fit the "
                                        "archive's encrypted files.",
                     "");
        return;
    }
    const ZipEntryTest* untested = nullptr;
    for (const ZipEntryTest& entry : result.entries) {
        if (entry.status == ZipEntryStatus::CrcError || entry.status == ZipEntryStatus::DataError)
            ++crcErrors;
        else if (entry.status != ZipEntryStatus::Ok && !untested)
            untested = &entry;
    }
    if (crcErrors > 0)
        ui.MessageOK(
            "CRC Errors found in the Archive.\r\rCorrupt files: " + std::to_string(crcErrors), "");
    if (untested)
        throw ZipError("Cannot test \"" + untested->name + "\" in " + archive + ": " +
                       untested->message);
    if (crcErrors == 0)
        ui.MessageOK("Verification successful", "");
}

} // namespace vd
