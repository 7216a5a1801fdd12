#pragma once

#include <string>
#include <vector>

namespace rarstandin {

// RAR's exit codes.
enum ExitCode {
    Success = 0,
    Warning = 1,
    FatalError = 2,
    CrcError = 3,
    OpenError = 6,
    UserError = 7,
    CreateError = 9,
    NoFiles = 10,
};

struct AddOptions {
    bool recurse = false;              // -r
    bool update = false;               // -u
    int recoveryPercent = 0;           // -rr<n>%
    std::vector<std::string> excludes; // -x<mask> and the lines of -x@<file>
};

// rar a: adds the named files, folders and masks to the archive (created or updated).
int AddCommand(const AddOptions& options, const std::string& archive,
               const std::vector<std::string>& names);
// rar t: checks every header and every member's data.
int TestCommand(const std::string& archive);
// rar x: extracts every member below destination (the current folder when empty), replacing
// files already there; a member whose data fails its CRC is reported and left out.
int ExtractCommand(const std::string& archive, const std::string& destination);
// rar r: writes fixed.<name> (mended by the recovery record) or rebuilt.<name> (the intact
// members) into destination, the current folder when empty.
int RepairCommand(const std::string& archive, const std::string& destination);

// Reads a whole archive for t, r and x: Success, or after RAR's message OpenError (cannot be
// read) or FatalError (no RAR archive).
int ReadArchive(const std::string& archive, std::string& bytes);

// The last line of t and x, as RAR writes it: "All OK" and Success, or the number of members in
// error and CrcError.
int ErrorSummary(int errors);

// Progress as the real program shows it: a percentage, then as many backspaces.
void ShowProgress(unsigned percent);

} // namespace rarstandin
