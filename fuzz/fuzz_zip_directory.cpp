// Random files through the ZIP directory reader: it lists or throws ZipError, never crashes,
// never hangs, and never lists more members than the directory has room for.
#include "fuzz_input_file.h"
#include "zip_error.h"
#include "zip_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = vd::fuzz::WriteInputFile("zip", data, size);
    size_t count = 0;
    try {
        vd::ReadZipDirectory(path, [&](const vd::ArchiveEntry& entry) {
            // A directory entry takes 46 bytes at least, and its name is inside the file.
            if (++count * 46 > size || entry.name.size() > size)
                __builtin_trap();
        });
    } catch (const vd::ZipError&) {
    }
    return 0;
}
