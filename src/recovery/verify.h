#pragma once

#include "recovery_inputs.h"

#include <functional>
#include <string>

namespace vd {

class UserInterface;

// Test-extracts a ZIP archive that has no PAR2 file and shows the outcome.
using ZipVerifier =
    std::function<void(UserInterface& ui, const std::string& archive, const std::string& password)>;

// The Verify command. With a PAR2 file beside the archive, the PAR2 tool decides (for a ZIP
// archive, or when RAR's program is missing); otherwise a ZIP archive goes to verifyZip (nothing
// happens when it is empty) and any other archive to RAR's test. Shows messages only.
void Verify(UserInterface& ui, const RecoveryInputs& inputs, const ZipVerifier& verifyZip);

// Verifies the archive against its PAR2 file with the PAR2 tool and shows the outcome.
void VerifyPar2(UserInterface& ui, const std::string& par2File);

// Tests the archive with RAR's program and shows the outcome; after a failure, offers to verify
// against the PAR2 file when there is one.
void TestRar(UserInterface& ui, const std::string& rarExe, const std::string& archive,
             const std::string& password);

} // namespace vd
