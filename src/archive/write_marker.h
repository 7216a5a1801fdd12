#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vd {

// An archive is written into a temporary file beside it ("<archive>.XXXXXX", by libzip when
// adding to an archive, by our own writer for a new one) and renamed over the archive at the end. A
// writer killed in between leaves that file behind for good. While a write runs,
// "<archive>.vdwriting" names the writing process and the temporary file, so that the next writer
// of the archive can remove exactly that file and nothing else.
class WriteMarker {
public:
    // Notes the archive's temporary-looking siblings that exist already (none of them ours).
    explicit WriteMarker(const std::string& archivePath);
    // Removes the marker: the write ended, and the writer removed or renamed its file itself.
    ~WriteMarker();
    WriteMarker(const WriteMarker&) = delete;
    WriteMarker& operator=(const WriteMarker&) = delete;

    // Once the writer has made its temporary file (writing has begun): records it in the marker.
    // Does its work only on the first call.
    void NoteTemporary();

private:
    struct Sibling {
        std::string name;
        ino_t inode = 0;
    };
    std::vector<Sibling> siblings() const;

    std::string archivePath_;
    std::vector<Sibling> before_;
    bool noted_ = false;
    bool written_ = false;
};

// The marker of an archive's write.
std::string WriteMarkerPath(const std::string& archivePath);

// Removes what a killed writer of the archive left: the temporary file its marker names, when
// that file is still the one it made (same inode, ours), and the marker. Nothing is touched while
// the writing process still runs. Returns the path of the file removed; empty when there was none.
std::string RemoveAbandonedWrite(const std::string& archivePath);

} // namespace vd
