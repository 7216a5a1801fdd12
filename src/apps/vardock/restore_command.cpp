/*
 * Turns the arguments of -restore into a RestoreCommand and writes the date, time and point texts
 * that the console and the restore window share. Parsing stops at the first problem and reports it
 * in usageError, so a caller looks at that text before it uses the command. Dates are checked by
 * hand against the calendar, while the texts go the other way, from UTC seconds to local time.
 * Nothing is kept between calls.
 */
#include "restore_command.h"

#include "archiver_text.h"
#include "command_options.h"
#include "restore_engine.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace vd {

namespace {

// The month must already be 1 to 12, as it indexes the table; ParseRestoreDate tests it earlier in
// the same condition. 2024 and 2000 give February 29 days, 1900 gives 28.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::tm localTime(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

} // namespace

// On an error the command may be half filled. The general option check comes first, so the loop
// sees only options that passed it.
RestoreCommandParse ParseRestoreCommand(const std::vector<std::string>& args) {
    RestoreCommandParse parse;
    RestoreCommand& c = parse.command;
    const CommandOptions options = ParseCommandOptions(args);
    parse.usageError = CommandUsageError(options, true);
    if (!parse.usageError.empty())
        return parse;
    std::string atText;
    for (const CommandOption& option : options.options) {
        const std::string value = option.value.value_or("");
        if (option.name == "origarchive")
            c.base = value;
        else if (option.name == "to")
            c.target = value;
        else if (option.name == "at")
            atText = value;
        else if (option.name == "rarexe")
            c.rarexe = value;
        else if (option.name == "profile")
            c.profile = value;
        else if (option.name == "list")
            c.list = true;
        else if (option.name == "overwrite")
            c.overwrite = true;
        else if (option.name == "only") {
            // A value made of slashes alone, such as "/", strips down to nothing and is refused,
            // because an empty name would stand for no entry.
            const std::string name = StoredName(value);
            if (name.empty()) {
                parse.usageError = "-only needs a file or folder: \"" + value + "\".";
                return parse;
            }
            c.only.push_back(name);
        }
    }
    if (!atText.empty()) {
        // Read after the loop, so when -at is repeated the last one counts and the earlier ones
        // are not checked.
        c.at = ParseRestoreDate(atText);
        if (!c.at) {
            parse.usageError = "-at needs a date as YYYY-MM-DD: \"" + atText + "\".";
            return parse;
        }
    }
    if (c.base.empty())
        parse.usageError = "-restore needs the base archive: -origarchive FILE.";
    else if (!c.list && c.target.empty())
        parse.usageError = "-restore needs the folder to restore into: -to FOLDER (\"/\" for "
                           "the original place), or -list.";
    return parse;
}

std::optional<RestoreDate> ParseRestoreDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // The whole stretch must be digits: from_chars stops at the first other character, which
    // leaves end short of the length. It would accept a minus sign, hence the test of the first
    // character.
    auto number = [&](size_t at, size_t length, int& out) {
        const char* begin = text.data() + at;
        const auto [end, error] = std::from_chars(begin, begin + length, out);
        return error == std::errc() && end == begin + length && *begin != '+' && *begin != '-';
    };
    RestoreDate date;
    if (!number(0, 4, date.year) || !number(5, 2, date.month) || !number(8, 2, date.day))
        return std::nullopt;
    // The month is tested before daysInMonth uses it as an index. "2023-02-29" gets this far and
    // fails here, as that February has 28 days.
    if (date.year < 1970 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

// "/home/docs/" becomes "home/docs"; slashes inside the path stay as they are.
std::string StoredName(std::string_view path) {
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string LocalDateText(int64_t utcSeconds) {
    const std::tm t = localTime(utcSeconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string LocalTimeText(int64_t utcSeconds) {
    const std::tm t = localTime(utcSeconds);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PointSourceName(const RestorePoint& point) {
    return FileName(point.hasArchive ? point.archivePath : StateRecordPath(point.archivePath));
}

// The counts have fixed widths so that the lines of a list align. The notes exclude one another,
// and being unusable comes first because it outweighs the other two.
std::string RestorePointLine(const RestorePoint& point) {
    char counts[64];
    std::snprintf(counts, sizeof counts, "%9zu files %11s", point.files,
                  SizeText(point.totalSize).c_str());
    std::string line = LocalDateText(point.jobTime) + " " + LocalTimeText(point.jobTime) + " " +
                       counts + "  " + PointSourceName(point);
    if (!point.unusable.empty())
        line += "  (cannot be restored: " + point.unusable + ")";
    else if (!point.hasArchive)
        line += "  (nothing new since the base: its files come from the base)";
    else if (!point.hasRecord)
        line += "  (no state record: the tree is base plus incremental)";
    return line;
}

} // namespace vd
