#include "verify.h"

#include "exit_messages.h"
#include "file_utils.h"
#include "hourglass.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "user_interface.h"

namespace vd {

void Verify(UserInterface& ui, const RecoveryInputs& inputs, const ZipVerifier& verifyZip) {
    if (!IsExistingFile(inputs.archive)) {
        ui.MessageOK(FileNotFoundText(inputs.archive), "");
        return;
    }
    const bool zip = IsZipFile(inputs.archive);
    const std::string par2File = Par2FileName(inputs.archive);
    BusyScope busy;
    if (zip || !IsExistingFile(inputs.rarExe)) {
        if (IsExistingFile(par2File))
            VerifyPar2(ui, par2File);
        else if (zip) {
            if (verifyZip)
                verifyZip(ui, inputs.archive, inputs.password);
        } else
            ui.MessageOK("RAR.EXE not found, and PAR recovery record not found", "");
        return;
    }
    TestRar(ui, inputs.rarExe, inputs.archive, inputs.password);
}

void VerifyPar2(UserInterface& ui, const std::string& par2File) {
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(Par2ToolMissingText("verified"), "");
        return;
    }
    BusyScope busy;
    const int code = RunConsoleProgram(Par2VerifyArgs(*tool, par2File));
    if (code == 0)
        ui.MessageOK("Verification successful using the PAR Recovery record.", "");
    else
        Par2VerifyMessage(ui, tool->kind, code);
}

void TestRar(UserInterface& ui, const std::string& rarExe, const std::string& archive,
             const std::string& password) {
    BusyScope busy;
    const int code = RunConsoleProgram(RarTestArgs(rarExe, archive, password));
    if (code == 0) {
        ui.MessageOK("Archive file verifies OK", "");
        return;
    }
    RarExitMessage(ui, code);
    const std::string par2File = Par2FileName(archive);
    if (IsExistingFile(par2File) &&
        ui.QueryYesNo("A PAR recovery record was found.  Do you want to verify the RAR file "
                      "using the PAR recovery record?",
                      "")) {
        // Let the window repaint after the question before the tool blocks it again.
        ui.processEvents();
        VerifyPar2(ui, par2File);
    }
}

} // namespace vd
