#pragma once

#include <functional>

namespace vd {

// Nesting busy cursor: On/Off pairs may nest; the cursor returns to normal when the last Off
// balances the first On. The windows install the function that really changes the cursor; the
// engine only counts, so it runs the same without a screen.
class THourglass {
public:
    using CursorSetter = std::function<void(bool busy)>;

    ~THourglass();

    void On();
    void Off();
    void ForceOff();
    int Count() const { return count_; }

    void setCursorSetter(CursorSetter setter) { setter_ = std::move(setter); }

private:
    void apply(bool busy) const;

    int count_ = 0;
    CursorSetter setter_;
};

// The program's one shared instance.
extern THourglass Hourglass;

// Shows the busy cursor for the lifetime of a scope, balanced even when the scope is left by an
// exception.
class BusyScope {
public:
    BusyScope() { Hourglass.On(); }
    ~BusyScope() { Hourglass.Off(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace vd
