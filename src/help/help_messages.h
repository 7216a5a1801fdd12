#pragma once

#include "user_interface.h"

namespace vd {

// The help viewer's messages and questions when its owner hands it no user interface: the
// program's usual message boxes.
UserInterface& DefaultHelpUserInterface();

} // namespace vd
