#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vd {

// Exit code of a console run whose command line could not be used.
inline constexpr int ConsoleUsageExit = 4;

// True when the arguments (the program first) ask for a console run ("-console").
bool IsRecoveryConsoleRun(const std::vector<std::string>& args);

// The recovery tool without a window, for scripts:
//   ruvelin -console -verify FILE [-pw PW | -pwfile FILE] [-rarexe RAR]
//   ruvelin -console -repair FILE [-pw PW | -pwfile FILE] [-rarexe RAR]
// The password is -pw's, else the first line of -pwfile's file (refused unless only the user may
// read it, see ReadPasswordFile), else handedPassword: what the caller took from
// RUVELIN_PASSWORD, the way the archiver hands it over. An unknown option (named with the closest
// known one), a stray word, a value option without its value or an unusable password source is
// refused with the usage, before anything is tested.
// Every verdict, message and tool report goes to err; questions are answered by what they ask:
// Yes to verifying a RAR archive against its PAR2 file after RAR's test failed
// (Question::VerifyRarWithPar2), No to any other. Returns the verdict as the exit code: 0 intact,
// 1 damaged and repairable, 2 damaged and not repairable, 3 could not be tested (missing file or
// tool, missing or wrong password), 4 usage. SIGINT, SIGTERM and SIGHUP stop the command (see
// StopOnSignals): "Cancelled", and 128 plus the signal (130 for SIGINT, 143 for SIGTERM).
int RunRecoveryConsole(const std::vector<std::string>& args, std::ostream& err,
                       const std::string& handedPassword = {});

} // namespace vd
