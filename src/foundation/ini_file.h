#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace vd {

// A settings file could not be opened or written. The message is the one shown to the user, e.g.
// "Unable to write to /home/a/.config/QuenfoldSoftware/Vardock/Vardock.ini".
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The INI file object: one INI file on the disk, read and written key by key.
//
// The file is UTF-8 text of sections: a line "[name]" starts a section, and each "key=value" line
// up to the next section line is one value. Section and key names match without regard to letter
// case; the value is the text after the first "=", exactly as written. Lines that are neither
// (comments, blank lines) are kept as they are. When a section or key occurs twice, the first one
// counts.
//
// Nothing is cached: every read reads the file, and every write rewrites it at once and
// atomically (see ReplaceFileContents), so a crash never leaves a damaged file and another
// process sees each write at once. A new file is created readable by its owner only.
class IniFile {
public:
    // Values read back are cut to this many characters.
    static constexpr size_t MaxValueLength = 2047;

    explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // The value, or defaultValue when the file, the section or the key is missing (or the file
    // cannot be read).
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Sets the value, adding the key and section when missing. A line break in a name or value
    // cannot be stored in an INI file and is stored as a blank. Throws SettingsError "Unable to
    // write to <file>" when the file cannot be written; the file is then unchanged.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Removes the key from its section. Throws SettingsError like WriteString.
    void DeleteKey(const std::string& section, const std::string& key);
    // Removes the section with all its keys. Throws SettingsError like WriteString.
    void EraseSection(const std::string& section);

private:
    std::string fileName_;
};

} // namespace vd
