#pragma once

#include <QIcon>

namespace vd {

// The programs' own icons at every size the project draws them (16 to 256 pixels), from the
// resources built into the program, so that a window shows them whether or not they are
// installed in the icon theme.
QIcon VardockIcon();
QIcon RuvelinIcon();

} // namespace vd
