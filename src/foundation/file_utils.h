#pragma once

#include "stop_token.h"

#include <cstdint>
#include <locale>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vd {

class UserInterface;

// The native path separator, used wherever folder and name are joined.
inline constexpr char PathDelim = '/';
// The longest path the system takes (PATH_MAX), and so the longest a path field holds.
inline constexpr int MaxPathLength = 4096;

// A file could not be opened, created, read or written. The message names the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the running program, with its trailing separator; empty until SetAppPath ran.
extern std::string AppPath;
// Records the folder of the running executable (from /proc/self/exe) in AppPath.
void SetAppPath();

// Path with a separator appended unless it is empty or already ends in one.
std::string AddBackslash(const std::string& path);
// AddBackslash(folder) + name; an empty folder gives name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path, up to and including its last separator; may be empty.
std::string ExtractFilePath(std::string_view path);
// The part after the last separator.
std::string ExtractFileName(std::string_view path);
// From the last dot of the file-name part on, dot included; empty when the name has no dot.
std::string ExtractFileExt(std::string_view path);
// The upper-cased extension of a path (".MPG" for "clip.mpg"), empty when none.
std::string UpperExtension(std::string_view path);
// True for an existing regular file, or a link to one.
bool IsExistingFile(const std::string& path);
// Whether anything is at the name itself: a file, a folder, or a link, even a dangling one.
bool IsAnythingAt(const std::string& path);

// Why a file the programs are about to update or rely on (an archive, a PAR2 set, a state record)
// may not be trusted, or "" when it may: it must be a regular file itself, not a link, owned by
// the running user and writable by nobody else (its group may write it when that is the user's
// own group). Another user who can write into a shared folder could otherwise plant it.
std::string UntrustedFileReason(const std::string& path);

// For the life of the scope, every file the process and the programs it starts create is private
// to its owner (umask 077): archives, recovery files and state records of a backup hold the
// user's data. The mask is the process's, so the scope belongs around the work that creates them.
class PrivateFilesScope {
public:
    PrivateFilesScope();
    ~PrivateFilesScope();
    PrivateFilesScope(const PrivateFilesScope&) = delete;
    PrivateFilesScope& operator=(const PrivateFilesScope&) = delete;

private:
    unsigned old_;
};
// True for an existing folder, or a link to one.
bool IsExistingFolder(const std::string& path);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), without trailing
// separator; not created. Empty when it cannot be told.
std::string GetAppDataFolder();
// Makes a new private temporary folder (mode 0700, a fresh name) under $TMPDIR or /tmp and returns
// it with its trailing separator; on failure returns empty, error saying why.
std::string MakePrivateTempFolder(std::string& error);

// Whole-file byte transfer. Both throw FileError naming the file on any failure.
std::string ReadFileToString(const std::string& fileName);
bool WriteStringToFile(const std::string& fileName, const std::string& data);

// The user's locale from the environment; the classic "C" locale when the environment names one
// this system does not have.
std::locale UserLocale();
// Count formatting with the locale's digit grouping: FormatNumber(0, 1234567) is "1,234,567" in
// an English locale; exactly 0 gives "0". The default locale is the user's.
std::string FormatNumber(int decimals, double value);
std::string FormatNumber(int decimals, double value, const std::locale& locale);
// Without leading and trailing blanks and control characters (bytes up to ' ').
std::string Trim(std::string_view text);

// Singular for a count of 1, else the plural; PluralForm "s" appends to a non-empty Singular.
std::string Plural(int64_t count, const std::string& singular, const std::string& pluralForm);

// Waits at least the given time while letting the window handle its events (at least once); a
// stop request ends the wait at once.
void Delay(UserInterface& ui, unsigned milliseconds, const StopToken* stop = nullptr);

} // namespace vd
