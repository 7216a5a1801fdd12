#pragma once

#include <string>

namespace vd {

class UserInterface;

// Verifies a ZIP archive that has no PAR2 file by a test extraction through the ZIP component:
// every member is read through, decrypted with the password where it is encrypted, and checked
// against its CRC. Shows the outcome: the number of corrupt members, success, or that the
// password is missing or does not fit (rather than calling the members it cannot decrypt
// corrupt). crcErrors counts the corrupt members, from 0.
//
// Throws ZipError "Invalid zip file: " and the component's message when the file is not a ZIP
// archive, and ZipError naming the member when one could not be tested at all (after showing the
// corrupt members counted, if any): neither is a verdict on the archive.
void VerifyZip(UserInterface& ui, const std::string& archive, const std::string& password,
               int& crcErrors);

} // namespace vd
