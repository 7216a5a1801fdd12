/*
 * Hands out one shared user interface object, built on first call.
 */
#include "help_messages.h"

#include "qt_user_interface.h"

namespace vd {

UserInterface& DefaultHelpUserInterface() {
    static QtUserInterface ui;
    return ui;
}

} // namespace vd
