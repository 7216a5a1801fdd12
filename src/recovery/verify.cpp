/*
 * Decides whether an archive is intact by running an external PAR2 or RAR tool, or a ZIP member
 * test, and turns the outcome into a message and a Verdict. Verify picks the route: a ZIP archive,
 * or any archive without RAR's program, goes to its PAR2 set if there is one, and the rest go to
 * TestRar, which can still hand over to VerifyPar2 after a failure. Exit codes become verdicts in
 * Par2Verdict and RarTestVerdict. Every tool run checks for a stop before its exit code or output
 * is used, so a cancelled run never yields a verdict.
 */
#include "verify.h"

#include "exit_messages.h"
#include "file_utils.h"
#include "hourglass.h"
#include "process_runner.h"
#include "rar_tool.h"
#include "user_interface.h"
#include "verify_zip.h"
#include "zip_tester.h"

#include <algorithm>

namespace vd {

// The two tool kinds number their results differently: par2cmdline's codes are compared whole,
// while the other kind's are tested bit by bit, so the same code can give different verdicts.
Verdict Par2Verdict(Par2ToolKind kind, int code) {
    if (code == 0)
        return Verdict::Intact;
    if (kind == Par2ToolKind::Par2cmdline)
        return code == 1   ? Verdict::Repairable
               : code == 2 ? Verdict::NotRepairable
                           : Verdict::NotTested;
    // Must come before the bit test: 16 does not contain bit 4 and would end as NotTested.
    if (code == 16)
        return Verdict::Intact; // repaired
    // The sign is checked first because -1, the code of a tool that could not be started, has
    // every bit set and would otherwise pass as Repairable.
    if (code < 0 || !(code & 4))
        return Verdict::NotTested;
    // Bit 4 is set here, and one of the three higher bits decides: 36 (32 + 4) gives Repairable, 4
    // alone NotRepairable.
    return code & (128 | 64 | 32) ? Verdict::Repairable : Verdict::NotRepairable;
}

int RunPar2Tool(UserInterface& ui, const std::vector<std::string>& argv, const StopToken* stop) {
    const ProgramRun run =
        RunProgram(argv, {.ui = &ui, .onOutput = [](std::string_view) {}, .stop = stop});
    if (run.stopped)
        throw Cancelled();
    return run.code();
}

Verdict RarTestVerdict(int code) {
    switch (static_cast<RarExit>(code)) {
    case RarExit::Success:
        return Verdict::Intact;
    case RarExit::Warning:
    case RarExit::FatalError:
    case RarExit::CrcError:
        // Damaged; RAR's repair command may mend it from its recovery record.
        return Verdict::Repairable;
    default:
        return Verdict::NotTested;
    }
}

Verdict Verify(UserInterface& ui, const RecoveryInputs& inputs, const ZipVerifier& verifyZip,
               const NotesViewer& showNotes, const StopToken* stop) {
    if (!IsExistingFile(inputs.archive)) {
        ui.MessageOK(FileNotFoundText(inputs.archive), "");
        return Verdict::NotTested;
    }
    const bool zip = IsZipFile(inputs.archive);
    const std::string par2File = Par2FileName(inputs.archive);
    const std::string rarExe = RarProgramToRun(inputs.rarExe);
    BusyScope busy;
    if (zip || !IsExistingFile(rarExe)) {
        // A set that is refused ends the command as NotTested, even for a ZIP archive that
        // verifyZip could have tested.
        if (IsAnythingAt(par2File)) {
            if (const std::string reason = UntrustedPar2SetReason(inputs.archive);
                !reason.empty()) {
                ui.MessageOK(UntrustedPar2SetText(reason), "");
                return Verdict::NotTested;
            }
            // The empty name for a non-ZIP archive turns off the member test in VerifyPar2,
            // leaving the tool's exit code to decide alone.
            return VerifyPar2(ui, par2File, zip ? inputs.archive : "", inputs.password, stop);
        }
        if (zip)
            return verifyZip ? verifyZip(ui, inputs.archive, inputs.password) : Verdict::Intact;
        ui.MessageOK("RAR.EXE not found, and PAR recovery record not found", "");
        return Verdict::NotTested;
    }
    return TestRar(ui, rarExe, inputs.archive, inputs.password, showNotes, stop);
}

bool Par2SetFitsArchive(UserInterface& ui, const Par2Tool& tool, const std::string& par2File,
                        const std::string& archive, const StopToken* stop) {
    if (tool.kind != Par2ToolKind::Par2cmdline)
        return false;
    // RunPar2Tool drops the output, so the verification runs a second time here to collect it. It
    // is parsed only once complete, as a chunk may end in the middle of a line.
    std::string output;
    const ProgramRun run =
        RunProgram({tool.path, "verify", "-q", "--", par2File},
                   {.ui = &ui,
                    .onOutput = [&output](std::string_view chunk) { output.append(chunk); },
                    .stop = stop});
    if (run.stopped)
        throw Cancelled();
    const std::vector<std::string> found = Par2FoundTargets(output);
    return std::find(found.begin(), found.end(), ExtractFileName(archive)) != found.end();
}

Verdict VerifyPar2(UserInterface& ui, const std::string& par2File, const std::string& zipArchive,
                   const std::string& password, const StopToken* stop) {
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(Par2ToolMissingText("verified"), "");
        return Verdict::NotTested;
    }
    BusyScope busy;
    const int code = RunPar2Tool(ui, Par2VerifyArgs(*tool, par2File), stop);
    if (code == 0) {
        ui.MessageOK("Verification successful using the PAR Recovery record.", "");
        return Verdict::Intact;
    }
    if (zipArchive.empty()) {
        Par2VerifyMessage(ui, tool->kind, code);
        return Par2Verdict(tool->kind, code);
    }
    // The set may describe an earlier version of the archive, written again without a new set;
    // or it fits the archive and only the archive's state record is damaged.
    const ZipTestResult test = TestZipArchive(zipArchive, password);
    if (test.ok()) {
        if (Par2SetFitsArchive(ui, *tool, par2File, zipArchive, stop)) {
            ui.MessageOK(CompanionDamagedText, par2File);
            return Verdict::Repairable;
        }
        ui.MessageOK(StalePar2VerifyText, par2File);
        return Verdict::Intact;
    }
    // The set's verdict stands: its bytes differ from the archive's. The member test says which
    // members are damaged, or that the password kept it from telling (and so from telling a stale
    // set too).
    ui.MessageOK(Par2VerifyText(tool->kind, code), ZipTestFindingsText(test, password));
    return Par2Verdict(tool->kind, code);
}

Verdict TestRar(UserInterface& ui, const std::string& rarExe, const std::string& archive,
                const std::string& password, const NotesViewer& showNotes, const StopToken* stop) {
    BusyScope busy;
    RarOutputCollector output;
    const ProgramRun run =
        RunProgram(RarTestArgs(rarExe, archive, password),
                   {.ui = &ui,
                    .onOutput = [&](std::string_view chunk) { output.append(chunk); },
                    .stop = stop});
    if (run.stopped)
        throw Cancelled();
    const int code = run.code();
    Verdict verdict = RarTestVerdict(code);
    if (!run.started())
        ui.MessageOK(RarCannotStartText(rarExe, run.startError), "");
    else {
        if (showNotes)
            showNotes(RarTestNotesTitle, output.text());
        // Only a passed test returns here; a failed one and a program that did not start both go
        // on to the PAR2 offer.
        if (code == 0) {
            ui.MessageOK("Archive file verifies OK", "");
            return verdict;
        }
        RarExitMessage(ui, code);
    }
    const std::string par2File = Par2FileName(archive);
    if (IsExistingFile(par2File) && UntrustedPar2SetReason(archive).empty() &&
        ui.Ask(Question::VerifyRarWithPar2,
               "A PAR recovery record was found.  Do you want to verify the RAR file using the "
               "PAR recovery record?",
               "")) {
        // The window repaints where the question was at once, not only when the tool's first
        // slice of waiting is over.
        ui.processEvents();
        // The set's verdict replaces RAR's: Repairable after a CRC error becomes NotRepairable if
        // par2cmdline then returns 2. Without this step RAR's verdict stands.
        verdict = VerifyPar2(ui, par2File, {}, {}, stop);
    }
    return verdict;
}

} // namespace vd
