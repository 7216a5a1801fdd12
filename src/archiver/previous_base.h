#pragma once

#include <string>

namespace vd {

// Keeps an existing base archive while a new one is made under its name: the old file is moved
// to a free name beside it ("<name>.previous-XXXXXX") and comes back unless the new archive was
// made, so re-creating a base never loses the old one to a failed run.
class PreviousBase {
public:
    // Moves the archive aside; throws FileError when it cannot.
    explicit PreviousBase(std::string archivePath);
    // Puts the old archive back unless Discard or Restore ran.
    ~PreviousBase();
    PreviousBase(const PreviousBase&) = delete;
    PreviousBase& operator=(const PreviousBase&) = delete;

    // The new archive exists: the old one is deleted.
    void Discard();
    // The new archive was not made: the old one goes back under its name, over anything left
    // there. False when it cannot; it then stays at AsidePath.
    bool Restore();

    const std::string& AsidePath() const { return aside_; }

private:
    std::string path_;
    std::string aside_;
    bool done_ = false;
};

} // namespace vd
