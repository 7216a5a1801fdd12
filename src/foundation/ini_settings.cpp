/*
 * Turns typed settings into text and back on top of one IniFile, which is created at first use and
 * then kept. Typed reads go through readstring and typed writes through writestring, and both
 * reach the file through iniFile(), which settles the name and makes missing folders. Company,
 * product and file names therefore have to be set before the first access; later changes alter
 * only the name reported, not the file used.
 */
#include "ini_settings.h"

#include "file_utils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sys/stat.h>

namespace vd {

namespace {

// Without the cast, bytes of UTF-8 letters would be negative where char is signed and would be
// trimmed as blanks.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The whole text as one number of type T in the given base, or nothing.
template <typename T> bool parseWhole(std::string_view text, T& value, int base) {
    // from_chars stops at the first character that does not fit, so the end is compared too:
    // "12abc" parses 12 but is rejected.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool parseInteger(std::string_view text, int32_t& value) {
    text = trimmed(text);
    // A bare "0x" is too short for this branch and fails in the decimal parse, which stops at the
    // x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string_view digits = text.substr(2);
        if (digits.front() == '+' || digits.front() == '-')
            return false;
        // Parsed unsigned because the upper half of the 32-bit patterns would overflow a signed
        // parse: 0x80000000 becomes -2147483648.
        uint32_t bits = 0;
        if (!parseWhole(digits, bits, 16))
            return false;
        value = static_cast<int32_t>(bits);
        return true;
    }
    // from_chars takes a leading minus but no plus, so the plus is removed here.
    if (text.size() > 1 && text[0] == '+')
        text.remove_prefix(1);
    return parseWhole(text, value, 10);
}

char decimalPoint(const std::locale& locale) {
    return std::use_facet<std::numpunct<char>>(locale).decimal_point();
}

// Creates the folder and every missing parent; failures show later, when the file is written.
void createFolders(const std::string& folder) {
    // The search starts at 1 to skip the root slash: "/a/b/c" makes "/a" and "/a/b" here and the
    // full path after the loop. mkdir on an existing folder merely fails.
    for (size_t pos = folder.find(PathDelim, 1); pos != std::string::npos;
         pos = folder.find(PathDelim, pos + 1))
        mkdir(folder.substr(0, pos).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}

} // namespace

TIniSettings::TIniSettings() : locale_(UserLocale()) {}

void TIniSettings::setCompanyName(const std::string& value) {
    companyName_ = value;
    recomputeFileName();
}

void TIniSettings::setProductName(const std::string& value) {
    productName_ = value;
    recomputeFileName();
}

void TIniSettings::recomputeFileName() {
    if (!productName_.empty())
        fullIniFileName_ = defaultFileName();
}

std::string TIniSettings::defaultFileName() const {
    return JoinPath(JoinPath(JoinPath(GetAppDataFolder(), companyName_), productName_),
                    productName_ + ".ini");
}

std::string TIniSettings::GetFullIniFilename() {
    if (fullIniFileName_.empty())
        recomputeFileName();
    return fullIniFileName_;
}

IniFile& TIniSettings::iniFile() {
    if (inifile_)
        return *inifile_;
    // Unlike recomputeFileName, this builds the default name even when the product name is empty.
    if (fullIniFileName_.empty())
        fullIniFileName_ = defaultFileName();
    const size_t slash = fullIniFileName_.rfind(PathDelim);
    if (slash == std::string::npos)
        throw SettingsError("Unable to create directory");
    struct stat st {};
    // A file directly under the root has its slash at 0 and needs no folder made.
    if (slash > 0 && stat(fullIniFileName_.substr(0, slash).c_str(), &st) != 0)
        createFolders(fullIniFileName_.substr(0, slash));
    inifile_ = std::make_unique<IniFile>(fullIniFileName_);
    return *inifile_;
}

std::string TIniSettings::readstring(const std::string& key, const std::string& defaultValue,
                                     const std::string& section) {
    return iniFile().ReadString(section, key, defaultValue);
}

void TIniSettings::writestring(const std::string& key, const std::string& value,
                               const std::string& section) {
    iniFile().WriteString(section, key, value);
}

int32_t TIniSettings::readinteger(const std::string& key, int32_t defaultValue,
                                  const std::string& section) {
    int32_t value = 0;
    // A missing key reads as empty text, which never parses, so it takes the same way to the
    // default as malformed text.
    return parseInteger(readstring(key, {}, section), value) ? value : defaultValue;
}

void TIniSettings::writeinteger(const std::string& key, int32_t value, const std::string& section) {
    writestring(key, std::to_string(value), section);
}

bool TIniSettings::readbool(const std::string& key, bool defaultValue, const std::string& section) {
    return readinteger(key, defaultValue ? 1 : 0, section) != 0;
}

void TIniSettings::writebool(const std::string& key, bool value, const std::string& section) {
    writestring(key, value ? "1" : "0", section);
}

double TIniSettings::readfloat(const std::string& key, double defaultValue,
                               const std::string& section) {
    std::string text(trimmed(readstring(key, {}, section)));
    const char point = decimalPoint(locale_);
    // Only the locale's own separator is accepted, as the number was written with it.
    if (point != '.' && text.find('.') != std::string::npos)
        return defaultValue;
    // from_chars knows only the dot, whatever the locale: with a comma locale "1,5" becomes "1.5"
    // before parsing.
    std::replace(text.begin(), text.end(), point, '.');
    std::string_view digits = text;
    if (digits.size() > 1 && digits[0] == '+')
        digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return defaultValue;
    return value;
}

void TIniSettings::writefloat(const std::string& key, double value, const std::string& section) {
    char buf[64];
    // Fifteen digits keep decimal input tidy (0.1 is stored as "0.1"), but a value such as 1/3
    // loses its last bits when read back.
    auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, error == std::errc() ? end : buf);
    std::replace(text.begin(), text.end(), '.', decimalPoint(locale_));
    writestring(key, text, section);
}

void TIniSettings::DeleteKey(const std::string& key, const std::string& section) {
    // Opening stays outside the try, so a file name without a folder still throws; only the failed
    // removal is swallowed.
    IniFile& file = iniFile();
    try {
        file.DeleteKey(section, key);
    } catch (const SettingsError&) {
        // A key that could not be removed only stays in the file; no caller needs to know.
    }
}

void TIniSettings::EraseSection(const std::string& section) {
    iniFile().EraseSection(section);
}

} // namespace vd
