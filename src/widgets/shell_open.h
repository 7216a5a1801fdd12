#pragma once

#include <string>

namespace vd {

// Hands a file, a folder or a web address to the desktop, which opens it with the user's chosen
// program. A text with a URL scheme ("https://...", "mailto:...") is opened as it is, one that
// begins with "www." as a web address; anything else is a local path and must exist. Returns
// true when the desktop took it; otherwise errorText says why: "File not found" for a missing
// local file, else a message naming what could not be opened.
//
// Starting one of our own programs with arguments is not a matter for the desktop: that goes
// through the process runner, with an argument vector.
bool ShellOpen(const std::string& file, std::string& errorText);

} // namespace vd
