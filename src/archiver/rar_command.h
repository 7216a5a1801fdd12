#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// What the RAR command of a job is built from.
struct RarCommandInput {
    bool baseMode = false;
    bool recursive = false;
    bool readShared = false;
    bool maxCompress = false;
    bool recovery = false;
    int recoveryPercent = 5;
    std::vector<std::string> excludedExtensions; // from ParseExcludedExtensions
    std::string excludeListFile;                 // written exclude-list file; empty: none
    std::vector<std::string> excludedFiles;      // single files RAR must leave out
    std::string password;                        // trimmed; empty: none
    std::string outputName;                      // a name beginning with '-' is given as "./-..."
    std::string listFile;                        // incremental jobs: the list of collected files
    std::string searchPath;                      // base jobs: the folder RAR walks itself, absolute
};

// The same command twice: as the one line a user would read (names in double quotes, switches
// that hold blanks or quotes quoted so they stay one argument), and as the argument vector that
// is really run, program not included.
struct RarCommand {
    std::string commandLine;
    std::vector<std::string> arguments;
};

// "a", then "-r" (base job, recursive), "-dh" (read shared), "-u" (incremental), "-m5" or "-m3",
// "-ol" (links as links), "-x*<item>" per excluded extension item, "-x@<exclude list>", "-x<file>"
// per excluded file, "-p<password>",
// "-rr<n>%", the output name, and "@<list file>" (incremental) or the search path joined with
// "*.*" (base). A name beginning with '-' gets "./" in front (see FileOperand), so that RAR never
// takes it for a switch.
RarCommand BuildRarCommand(const RarCommandInput& input);

enum class ExcludeListResult { NotNeeded, Written, CannotCreate };

// Writes RAR's exclude list afresh (see CreateFreshFile), one folder per line with a trailing
// separator: the folders of ParseExcludeDirs, so that RAR leaves out what the scan does. NotNeeded
// (nothing written) for an empty list; CannotCreate when the file cannot be created. A line that
// cannot be written throws FileError.
ExcludeListResult WriteExcludeListFile(const std::string& path,
                                       const std::vector<std::string>& folders);

} // namespace vd
