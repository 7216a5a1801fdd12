#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace vd::test {

// The window's control of that object name and kind, found as Qt finds any named child. A window
// without one fails the test with the name before the null pointer is used.
template <class T> T* control(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no control named " << name;
    return found;
}

} // namespace vd::test
