// Random settings files through the INI reader and writer: no crash, and a value written is
// read back exactly (as one line, within the length limit) whatever the rest of the file holds.
#include "fuzz_input_file.h"
#include "ini_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& path = vd::fuzz::WriteInputFile("ini", data, size);
    vd::IniFile ini(path);

    // Names the file may really hold: the first section line's name and the first key.
    std::string section = "Settings", key = "Key";
    if (size_t open = text.find('['); open != std::string::npos)
        section = text.substr(open + 1,
                              std::min<size_t>(text.find_first_of("]\r\n", open + 1), text.size()) -
                                  open - 1);
    if (size_t eq = text.find('='); eq != std::string::npos && eq < 64)
        key = text.substr(0, eq);
    for (const std::string& s : {section, std::string("Settings")})
        for (const std::string& k : {key, std::string("Key")})
            if (ini.ReadString(s, k, "").size() > 4 * vd::IniFile::MaxValueLength)
                __builtin_trap();

    // A value from the input's tail, written under fixed names and read back.
    std::string value = text.substr(text.size() / 2, 300);
    try {
        ini.WriteString("Settings", "Key", value);
    } catch (const vd::SettingsError&) {
        return 0;
    }
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (ini.ReadString("settings", "KEY", "<missing>") != value)
        __builtin_trap();
    ini.DeleteKey("Settings", "Key");
    if (ini.ReadString("Settings", "Key", "<missing>") != "<missing>")
        __builtin_trap();
    ini.EraseSection(section);
    return 0;
}
