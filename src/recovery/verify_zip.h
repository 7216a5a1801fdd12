#pragma once

#include "stop_token.h"
#include "verdict.h"
#include "zip_tester.h"

#include <string>

namespace vd {

class UserInterface;

// Verifies a ZIP archive that has no PAR2 file by a test extraction as strict as "unzip -t"
// (TestZipArchive) and shows the verdict. An intact archive is told by ZipArchiveQuicklyIntact,
// during which the window handles its events; only an archive it doubts is tested member by
// member. The verdicts:
// - "CRC Errors found in the Archive.\r\rCorrupt files: " and the number of damaged members,
//   each named with its reason in the message's text; NotRepairable;
// - "Verification successful"; Intact;
// - a missing or wrong password, only when no encrypted member opens with it; NotTested;
// - "Invalid zip file: " and the reason, for a file that cannot be read as a ZIP archive at all
//   (truncated, directory damaged, not a ZIP archive); NotRepairable.
// crcErrors counts the damaged members, from 0. A stop request during the quick check throws
// Cancelled.
Verdict VerifyZip(UserInterface& ui, const std::string& archive, const std::string& password,
                  int& crcErrors, const StopToken* stop = nullptr);

// The verdict texts for a ZIP archive whose password does not fit.
std::string ZipPasswordText(const std::string& password);

// What a member test found, worded as VerifyZip words it, for a verdict reached otherwise (a PAR2
// set's): "Invalid zip file: " and the reason; the password text (ZipPasswordText), since then no
// member could be tested; or "Corrupt files: " and the number of damaged members, then each named
// with its reason, a line each. Empty when every member tested intact.
std::string ZipTestFindingsText(const ZipTestResult& result, const std::string& password);

} // namespace vd
