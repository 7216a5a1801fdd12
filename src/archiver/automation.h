#pragma once

#include "archive_job.h"

#include <ctime>
#include <string>

namespace vd {

struct CommandOptions;
class TIniSettings;
struct ProfileFields;

// The online-drive address a profile without one shows: the user's own files on Google Drive.
// The key "DefaultOnlineDriveURL" of "Settings" replaces it.
inline constexpr char DefaultOnlineDriveURL[] = "https://drive.google.com/drive/my-drive";
std::string ReadDefaultOnlineDriveURL(TIniSettings& ini);

// What the command line asks the program to do by itself.
struct Automation {
    bool run = false;             // -run: start the job shortly after the window appeared
    bool createbase = false;      // -createbase: make the base archive when it does not exist yet
    bool quit = false;            // -quit: end once the job has written its archive
    std::string commandLineBase;  // the -origarchive value as given, for the deferred run
    std::string commandLineDrive; // the -gdriveurl value
};

// The name the output field gets from a command line that names neither an output archive nor a
// base archive: the date in the user's short date format, with any path separator in it turned
// into "-" so that the name stays one file name, then " outfile.rar".
std::string FallbackOutputName(const std::tm& today);

// The command-line step: every field and check box but the online-drive address and the
// percentage is replaced from the options (-rarexe, -origarchive, -path, -incremarchive,
// -excludeext, -excludedir without its double quotes, -pw; the switches -recursive, -readshared,
// -recoveryrecord, -maxcompress checked when present, unchecked otherwise). Over a stored profile
// (-profile: the fields hold it already) only the options given replace theirs: a switch given
// checks its box, one not given leaves it as stored. Without an -incremarchive value the
// output is the automatic name of the base archive, or the fallback name. Unknown parameters are
// ignored here; a run without a window refuses them before.
Automation ApplyCommandLine(const CommandOptions& options, const std::tm& today,
                            ProfileFields& fields, bool overStoredProfile);

// The online-drive field after loading and the command line: the command line's address, else
// the loaded one, else the default.
std::string OnlineDriveAddress(const Automation& automation, const std::string& loaded,
                               const std::string& defaultAddress);

// The deferred run's job: a base job when -createbase was given and no file exists under the
// -origarchive value exactly as given; an incremental job otherwise.
JobMode DeferredRunMode(const Automation& automation);

} // namespace vd
