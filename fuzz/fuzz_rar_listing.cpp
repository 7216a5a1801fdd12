// Random files through the RAR lister: it lists or says why not, never crashes, never hangs,
// and never lists more entries than the file has headers for.
#include "fuzz_input_file.h"
#include "rar_lister.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = vd::fuzz::WriteInputFile("rar", data, size);
    std::vector<vd::ArchiveEntry> entries;
    std::string error;
    const bool listed = vd::ListRarArchive(path, entries, &error);
    if (!listed && (!entries.empty() || error.empty()))
        __builtin_trap();
    // Every file header takes more than 7 bytes.
    if (entries.size() * 7 > size)
        __builtin_trap();
    for (const vd::ArchiveEntry& entry : entries)
        if (entry.name.size() > 4 * size)
            __builtin_trap();
    return 0;
}
