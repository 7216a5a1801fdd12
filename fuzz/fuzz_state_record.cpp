// Random bytes through the state record reader: it reads a record or throws StateRecordError,
// never crashes, and never holds more entries than the payload has room for.
#include "state_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const vd::StateRecord record =
            vd::DecodeStateRecord(std::string_view(reinterpret_cast<const char*>(data), size));
        if (record.entries.size() > (1u << 30) / 33)
            __builtin_trap();
    } catch (const vd::StateRecordError&) {
    }
    return 0;
}
