#pragma once

#include <string>

namespace vd::test {

// A fresh folder below the system's temporary folder, removed with everything in it when the
// object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path()/relative
    std::string file(const std::string& relative) const;
    // Writes a file (creating its folders) and returns its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    // The same for paths of any length: folders are made and the file written one folder
    // handle at a time, as the system refuses paths of PATH_MAX bytes or more in one call.
    std::string writeDeep(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
};

} // namespace vd::test
