#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// The PAR2 tool both programs run: par2j where it lies next to the program, otherwise
// par2cmdline ("par2"). Each kind has its own command lines and its own exit codes.
enum class Par2ToolKind { Par2j, Par2cmdline };

struct Par2Tool {
    std::string path; // the program to start
    Par2ToolKind kind = Par2ToolKind::Par2cmdline;

    // The name messages give the tool: the program's file name ("par2j", "par2").
    std::string displayName() const;
};

// Redundancy of every PAR2 set the archiver makes, in percent.
inline constexpr int Par2Redundancy = 5;

// Looks for the tool in this order: par2j in appPath, par2 in appPath, then par2 in the absolute
// folders of searchPath (a PATH-style list separated by ':'; see FindOnPath). Only executable
// files count.
std::optional<Par2Tool> FindPar2Tool(const std::string& appPath, const std::string& searchPath);
// The same for the running program: AppPath and the environment's PATH.
std::optional<Par2Tool> FindPar2Tool();
// The places FindPar2Tool looks in, for messages about a missing tool.
std::string Par2ToolSearchText(const std::string& appPath);

// The block size asked of par2cmdline for files of sourceBytes in all, or none where its own
// choice stands. par2cmdline cuts a set into 2000 blocks, and each block costs checksums in every
// file of the set however small it is: a small archive got blocks of a few bytes and a set a
// hundred times its size. So blocks are at least 4 KiB; from 8,192,000 bytes on par2cmdline's
// own blocks are that large, and its command line stays as it always was. But there are at
// least 150 blocks: their 5 percent then outnumber the blocks that the recovery tool's damage
// run (4 percent of the archive) can touch, so that run, or a few scattered bad bytes, can be
// mended in any archive of more than 3 KB. A multiple of 4, as par2cmdline wants.
std::optional<uint64_t> Par2BlockSize(uint64_t sourceBytes);

// Argument vectors (argv[0] is the tool). Creation writes the PAR2 set beside the archive, its
// main file named so that Par2FileName finds it; verification and repair take the PAR2 file
// only. par2cmdline runs silently here: its verdict is its exit code. par2cmdline also protects
// the companion files given (the archive's state record), so that a repair covers them too, and
// gets Par2BlockSize of the files' sizes (as named, from the current folder), or its own block
// size when one of them cannot be sized (it then says why itself).
std::vector<std::string> Par2CreateArgs(const Par2Tool& tool, const std::string& archive,
                                        const std::vector<std::string>& companions = {});
std::vector<std::string> Par2VerifyArgs(const Par2Tool& tool, const std::string& par2File);

// The files that par2cmdline's verification (run without "-q -q") found intact, from its
// 'Target: "<name>" - found.' lines; damaged and missing files are reported otherwise.
std::vector<std::string> Par2FoundTargets(std::string_view verifyOutput);
std::vector<std::string> Par2RepairArgs(const Par2Tool& tool, const std::string& par2File);

// The PAR2 file of an archive: the archive's full name followed by ".par2" as par2cmdline writes
// it, else ".PAR2" as par2j writes it, else any other spelling of that suffix. Returns the name
// of what is there (links included), or the archive's name followed by ".PAR2" when there is
// nothing.
std::string Par2FileName(const std::string& archive);

// Why the PAR2 set beside the archive may not be used, naming the first file that fails
// UntrustedFileReason; "" when every file of the set may be used.
std::string UntrustedPar2SetReason(const std::string& archive);

// The files of the archive's PAR2 set that lie beside it: the main file and the recovery
// volumes "<archive>.vol<n>+<m>.par2", the suffixes matched without regard to case.
std::vector<std::string> ExistingPar2Set(const std::string& archive);

// What follows the archive's file name in the names of the other files beside it that begin
// with it ("data.zip.par2" gives ".par2", par2's backup "data.zip.1" gives ".1"); links count
// too, dangling or not, folders do not.
std::vector<std::string> FileSuffixesBeside(const std::string& archive);

} // namespace vd
