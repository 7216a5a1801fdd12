#pragma once

#include "par2_tool.h"
#include "rar_tool.h"

#include <string>

namespace vd {

class UserInterface;

// The texts that explain a PAR2 tool's exit code (RAR's are RarExitText). A code of -1 means the
// tool could not be started. The texts follow the tool's own table: par2j reports bit flags,
// par2cmdline one value per outcome.
std::string Par2VerifyText(Par2ToolKind kind, int code);
std::string Par2RepairText(Par2ToolKind kind, int code);

// Show those texts (RarExitText for RAR) in an information message and return when it is closed.
void RarExitMessage(UserInterface& ui, int code);
void Par2VerifyMessage(UserInterface& ui, Par2ToolKind kind, int code);
void Par2RepairMessage(UserInterface& ui, Par2ToolKind kind, int code);

} // namespace vd
