#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vd {

// The automatic name of an incremental archive, beside the base archive: the base field's folder
// part, then the date as YYYYMMDD, a blank, the base file name without its first ".RAR" (or,
// failing that, its first ".ZIP"; any case), and " incremental.rar" (".zip" unless ".RAR" was
// found). "/backup/myfiles.rar" on 19 June 2024 gives "/backup/20240619 myfiles incremental.rar".
// Empty when the field is blank. today is a local calendar date (only year, month and day are
// used).
std::string MakeIncrementalName(const std::string& baseFieldText, const std::tm& today);

// The automatic name without its folder and date: " myfiles incremental.rar". Empty when the
// field is blank.
std::string IncrementalNameTail(const std::string& baseFieldText);

// Whether a file name is an automatic incremental name of that tail on some day: eight digits,
// then the tail.
bool IsIncrementalName(std::string_view fileName, std::string_view tail);

} // namespace vd
