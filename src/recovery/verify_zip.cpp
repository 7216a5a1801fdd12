#include "verify_zip.h"

#include "user_interface.h"
#include "zip_quick_check.h"
#include "zip_tester.h"

namespace vd {

namespace {

// More names than this would not fit a message box; the count says how many there are.
constexpr size_t listedMembers = 50;

// Each damaged member with its reason, a line each.
std::string damagedMembersText(const ZipTestResult& result) {
    const auto damaged = result.damaged();
    std::string names;
    for (size_t i = 0; i < damaged.size() && i < listedMembers; ++i)
        names += (i ? "\r" : "") + damaged[i]->name + ": " + DamageReason(*damaged[i]);
    if (damaged.size() > listedMembers)
        names += "\rand " + std::to_string(damaged.size() - listedMembers) + " more";
    return names;
}

} // namespace

std::string ZipPasswordText(const std::string& password) {
    return password.empty()
               ? "Password required.\r\rThe archive is encrypted. Enter its password and verify it "
                 "again."
               : "Wrong password.\r\rThe password does not fit the archive's encrypted files.";
}

std::string ZipTestFindingsText(const ZipTestResult& result, const std::string& password) {
    if (!result.opened)
        return "Invalid zip file: " + result.error;
    if (result.wrongPassword())
        return ZipPasswordText(password);
    const size_t damaged = result.damaged().size();
    if (damaged == 0)
        return {};
    return "Corrupt files: " + std::to_string(damaged) + "\r" + damagedMembersText(result);
}

Verdict VerifyZip(UserInterface& ui, const std::string& archive, const std::string& password,
                  int& crcErrors, const StopToken* stop) {
    crcErrors = 0;
    // Most archives are intact, which the quick check tells on every core; only an archive it
    // doubts is tested member by member to tell what is wrong.
    if (ZipArchiveQuicklyIntact(archive, [&ui, stop] {
            ui.processEvents();
            StopIfRequested(stop);
        })) {
        ui.MessageOK("Verification successful", "");
        return Verdict::Intact;
    }
    const ZipTestResult result = TestZipArchive(archive, password);
    if (!result.opened) {
        ui.MessageOK("Invalid zip file: " + result.error,
                     "The archive is damaged or is not a ZIP archive.");
        return Verdict::NotRepairable;
    }
    if (result.wrongPassword()) {
        ui.MessageOK(ZipPasswordText(password), "");
        return Verdict::NotTested;
    }
    crcErrors = static_cast<int>(result.damaged().size());
    if (crcErrors == 0) {
        ui.MessageOK("Verification successful", "");
        return Verdict::Intact;
    }
    ui.MessageOK("CRC Errors found in the Archive.\r\rCorrupt files: " + std::to_string(crcErrors),
                 damagedMembersText(result));
    return Verdict::NotRepairable;
}

} // namespace vd
