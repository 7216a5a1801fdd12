#pragma once

#include "ini_file.h"

#include <cstdint>
#include <locale>
#include <memory>
#include <string>

namespace vd {

// The settings store of a main window: typed access to one INI file in the user's configuration
// folder. Every read goes to the file and every write reaches it at once (see IniFile).
//
// The file is chosen when the store is first used ("opened"): IniFileName when one was set, else
// the default name <config folder>/<CompanyName>/<ProductName>/<ProductName>.ini. Opening creates
// the missing folders of that name; from then on the store keeps that file, whatever the names
// are set to later.
//
// All text operations take the key first and the section last. Every operation opens the store
// first, which throws SettingsError "Unable to create directory" when the file name has no folder
// part. Writes throw SettingsError "Unable to write to <file>" when the file cannot be written.
class TIniSettings {
public:
    TIniSettings();

    const std::string& CompanyName() const { return companyName_; }
    // Both setters recompute the default file name when ProductName is not empty, replacing a
    // name set through setIniFileName.
    void setCompanyName(const std::string& value);
    const std::string& ProductName() const { return productName_; }
    void setProductName(const std::string& value);
    std::string IniFileName() { return GetFullIniFilename(); }
    // Taken as it is, without any recomputation.
    void setIniFileName(const std::string& value) { fullIniFileName_ = value; }

    // The file name in use or to be used; when none is set yet and ProductName is not empty, the
    // default name is computed first.
    std::string GetFullIniFilename();

    std::string readstring(const std::string& key, const std::string& defaultValue,
                           const std::string& section);
    void writestring(const std::string& key, const std::string& value, const std::string& section);
    // Decimal, or hexadecimal after "0x" (any case; a value that fits 32 bits, read as the bit
    // pattern, so 0xFFFFFFFF is -1); a missing key or a text that is not such a number gives the
    // default.
    int32_t readinteger(const std::string& key, int32_t defaultValue, const std::string& section);
    void writeinteger(const std::string& key, int32_t value, const std::string& section);
    // Stored as "1" and "0"; read as an integer (default 1 or 0) that is true when not 0.
    bool readbool(const std::string& key, bool defaultValue, const std::string& section);
    void writebool(const std::string& key, bool value, const std::string& section);
    // In the notation of the store's locale (its decimal separator), general format with up to 15
    // significant digits; a missing, empty or unparsable value gives the default.
    double readfloat(const std::string& key, double defaultValue, const std::string& section);
    void writefloat(const std::string& key, double value, const std::string& section);
    // Removes the key; a failure to write is ignored.
    void DeleteKey(const std::string& key, const std::string& section);
    void EraseSection(const std::string& section);

    // The locale whose decimal separator floats use; the user's locale unless set.
    void setLocale(const std::locale& locale) { locale_ = locale; }

    // The store's INI file object, opening the store first.
    IniFile& iniFile();

private:
    std::string defaultFileName() const;
    void recomputeFileName();

    std::string companyName_ = "QuenfoldSoftware";
    std::string productName_ = "Product1";
    std::string fullIniFileName_;
    std::locale locale_;
    std::unique_ptr<IniFile> inifile_;
};

} // namespace vd
