#pragma once

namespace vd {

// What a verification or repair concluded about the archive; the values are the console mode's
// exit codes.
enum class Verdict : int {
    Intact = 0,        // the archive tests intact (also after a repair)
    Repairable = 1,    // damaged, and a repair can mend it
    NotRepairable = 2, // damaged, and nothing here can mend it
    NotTested = 3,     // could not be tested: missing file or tool, missing or wrong password
};

} // namespace vd
