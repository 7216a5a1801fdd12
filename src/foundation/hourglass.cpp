/*
 * Every On reports busy to the installed setter, but Off reports normal only when the count
 * returns to zero; surplus Offs do nothing.
 */
#include "hourglass.h"

namespace vd {

THourglass Hourglass;

THourglass::~THourglass() {
    ForceOff();
}

void THourglass::On() {
    ++count_;
    apply(true);
}

void THourglass::Off() {
    if (count_ > 0) {
        --count_;
        if (count_ == 0)
            apply(false);
    }
}

void THourglass::ForceOff() {
    count_ = 0;
    apply(false);
}

void THourglass::apply(bool busy) const {
    if (setter_)
        setter_(busy);
}

} // namespace vd
