#pragma once

#include "par2_tool.h"
#include "recovery_inputs.h"
#include "stop_token.h"
#include "verdict.h"

#include <functional>
#include <string>
#include <vector>

namespace vd {

class UserInterface;

// Test-extracts a ZIP archive that has no PAR2 file, shows the outcome and returns the verdict.
using ZipVerifier = std::function<Verdict(UserInterface& ui, const std::string& archive,
                                          const std::string& password)>;
// Shows a tool's report (title, text) in the notes window, or wherever the caller shows text.
using NotesViewer = std::function<void(const std::string& title, const std::string& text)>;

// How the notes window shows RAR's test report.
inline constexpr const char* RarTestNotesTitle = "RAR Test Results";

// The Verify command. With a PAR2 file beside the archive, the PAR2 tool decides (for a ZIP
// archive, or when RAR's program is missing); otherwise a ZIP archive goes to verifyZip (Intact
// without a message when it is empty) and any other archive to RAR's test, whose report goes to
// showNotes. Shows messages only; returns the verdict.
// A stop request ends the running tool; the command then throws Cancelled without a verdict.
// Verifying writes no file, so nothing is left behind.
Verdict Verify(UserInterface& ui, const RecoveryInputs& inputs, const ZipVerifier& verifyZip,
               const NotesViewer& showNotes = {}, const StopToken* stop = nullptr);

// Verifies the archive against its PAR2 file with the PAR2 tool and shows the outcome. When the
// set calls the archive damaged and zipArchive (the archive, when it is a ZIP archive) tests
// intact with the password, the set belongs to another version of it: StalePar2VerifyText.
// Otherwise the set's verdict is shown with what the member test found in the message's text
// (ZipTestFindingsText: each damaged member and its reason, or that the password does not fit).
Verdict VerifyPar2(UserInterface& ui, const std::string& par2File,
                   const std::string& zipArchive = {}, const std::string& password = {},
                   const StopToken* stop = nullptr);

// Tests the archive with RAR's program, hands its cleaned report to showNotes (before the
// verdict), and shows the outcome; after a failure, offers to verify against the PAR2 file when
// there is one (Question::VerifyRarWithPar2). A program that cannot be started is named with the
// system's reason. A stopped test throws Cancelled, with neither report nor question.
Verdict TestRar(UserInterface& ui, const std::string& rarExe, const std::string& archive,
                const std::string& password, const NotesViewer& showNotes = {},
                const StopToken* stop = nullptr);

// Runs the PAR2 tool with argv and returns its exit code (-1 when it could not be started). The
// window handles its events while the tool runs; the tool's progress output is read and dropped,
// since its exit code is its verdict. Throws Cancelled when a stop request ended the tool.
int RunPar2Tool(UserInterface& ui, const std::vector<std::string>& argv,
                const StopToken* stop = nullptr);

// What an exit code of the PAR2 tool's verification or of RAR's test says of the archive.
Verdict Par2Verdict(Par2ToolKind kind, int code);
Verdict RarTestVerdict(int code);

// Whether the PAR2 set describes this very archive though the set's verification failed: only
// another file of the set (the archive's state record) is damaged or missing. par2cmdline only;
// par2j's sets hold the archive alone.
bool Par2SetFitsArchive(UserInterface& ui, const Par2Tool& tool, const std::string& par2File,
                        const std::string& archive, const StopToken* stop = nullptr);

inline constexpr const char* CompanionDamagedText =
    "The archive is intact and fits its PAR2 recovery file, but the archive's state record is "
    "damaged or missing.\r\rRepair puts it back from the PAR2 file.";

inline constexpr const char* StalePar2VerifyText =
    "The archive tests intact, but its PAR2 recovery file calls it damaged: the PAR2 file belongs "
    "to another version of the archive.\r\rDo not repair the archive from it.";

} // namespace vd
