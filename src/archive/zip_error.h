#pragma once

#include <stdexcept>

namespace vd {

// A ZIP archive could not be read or written. The message names the archive and says why.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vd
