#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vd::test {

// One central-directory record of a hand-made archive.
struct RawZipMember {
    explicit RawZipMember(std::string storedName, uint16_t generalFlags = 0)
        : name(std::move(storedName)), flags(generalFlags) {}

    std::string name; // bytes as stored
    uint16_t flags = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    std::string data; // stored uncompressed
    std::string extra;
    uint16_t madeBy = 0x0314; // Unix, version 2.0
    uint32_t externalAttributes = 0;
};

// A small stored ZIP archive byte for byte, for cases no tool writes on purpose.
std::string BuildStoredZip(const std::vector<RawZipMember>& members);

// The general-purpose flags of every central-directory record, in order.
std::vector<uint16_t> CentralDirectoryFlags(const std::string& archiveBytes);

// Runs a program and returns its exit code; its output goes to output.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

} // namespace vd::test
