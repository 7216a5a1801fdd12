#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// RAR 5 archives as the stand-in writes them: every member stored (no compression), headers and
// data checked by CRC32, following the published RAR 5 format.
namespace rarstandin {

inline constexpr std::string_view Signature{"Rar!\x1a\x07\x01\x00", 8};
// The stand-in's own recovery data travels in a service header of this name.
inline constexpr std::string_view RecoveryName = "VDRR";

struct Member {
    std::string name; // '/' separators, relative
    bool isDirectory = false;
    int64_t mtime = 0; // Unix seconds
    uint32_t nanoseconds = 0;
    uint32_t mode = 0100644; // Unix st_mode
    std::string data;
};

enum BlockType : uint64_t { MainBlock = 1, FileBlock = 2, ServiceBlock = 3, EndBlock = 5 };

// One header with its data area, as found in an archive.
struct Block {
    uint64_t offset = 0; // where its header starts
    uint64_t end = 0;    // just after its data area
    uint64_t type = 0;
    uint64_t method = 0; // compression method of file and service headers, 0 = stored
    bool hasDataCrc = false;
    uint32_t dataCrc = 0;
    std::string_view data;
    Member member; // file and service headers: name, times, mode (data left empty)
};

uint32_t Crc32(std::string_view bytes);

// Reads the block whose header starts at offset; false unless a whole header with a matching
// CRC, and its whole data area, lie there.
bool ReadBlock(std::string_view archive, uint64_t offset, Block& block);
bool DataIntact(const Block& block);

// The bytes of a whole archive: signature, main header, one block per member, the recovery data
// over all of that when recoveryPercent > 0, and the end header.
std::string EncodeArchive(const std::vector<Member>& members, int recoveryPercent);
std::string EncodeServiceBlock(std::string_view name, std::string_view data);
std::string EncodeEndBlock();

} // namespace rarstandin
