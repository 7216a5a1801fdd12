#pragma once

#include <string>
#include <string_view>

namespace vd {

// Whether the host system of ZIP's "version made by" keeps MS-DOS ways: '\' separates names and
// the external attributes are MS-DOS attributes (MS-DOS and Windows FAT, OS/2 HPFS, NTFS under
// either of the numbers writers use for it, VFAT).
bool IsDosLikeZipHost(int host);

// Whether names made on the host system are the bytes of a Unix file system (Unix, OS X).
bool IsUnixLikeZipHost(int host);

// A member name as the catalogue holds it. Names are UTF-8 when the writer set the UTF-8 flag,
// and otherwise in whatever the writer's system used: by the format's letter IBM code page 437.
// Like libzip and unzip, a name that is valid UTF-8 is taken as UTF-8. Any other name made on a
// Unix-like system keeps its bytes, so that it matches the file it was made from byte for byte
// (Info-ZIP's zip stores such names as they are); from other systems it is taken as code page
// 437.
std::string ZipMemberName(std::string_view raw, bool utf8Flag, int host);
// The same into name, whose room a listing reuses from member to member.
void ZipMemberName(std::string_view raw, bool utf8Flag, int host, std::string& name);

} // namespace vd
