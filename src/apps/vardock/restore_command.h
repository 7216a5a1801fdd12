#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

struct RestorePoint;

// A local calendar day, as -at names it.
struct RestoreDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// What "vardock -restore" is asked to do.
struct RestoreCommand {
    std::string base;              // -origarchive
    std::string target;            // -to
    std::optional<RestoreDate> at; // -at: the state after the last job on or before that day
    std::vector<std::string> only; // -only, every one given, as relative names
    bool list = false;             // -list: print the points and stop
    bool overwrite = false;        // -overwrite: replace existing files that differ
    std::string rarexe;            // -rarexe
    std::string profile;           // -profile: whose stored password and RAR program
};

struct RestoreCommandParse {
    RestoreCommand command;
    std::string usageError; // empty when the command line makes sense
};

// Reads the restore options from the arguments (the program first). Options start with "-" or "/"
// in any letter case, as everywhere in the program; a value option takes the next argument, even
// one that looks like an option; -only may be given any number of times.
RestoreCommandParse ParseRestoreCommand(const std::vector<std::string>& args);

// "YYYY-MM-DD" of a day that exists; nothing otherwise.
std::optional<RestoreDate> ParseRestoreDate(std::string_view text);

// The name a path has in the backup: an absolute path loses its leading separators, a folder its
// trailing ones.
std::string StoredName(std::string_view path);

// Texts shared by the console and the window.
std::string LocalDateText(int64_t utcSeconds); // "2024-06-19"
std::string LocalTimeText(int64_t utcSeconds); // "13:05:07"
std::string FileName(const std::string& path); // the last part of a path
// What a point is restored from, as the lists name it: its archive's file name, or its
// record's for a job that found nothing new.
std::string PointSourceName(const RestorePoint& point);
// One line of -list: date, time, files, size, archive name.
std::string RestorePointLine(const RestorePoint& point);

} // namespace vd
