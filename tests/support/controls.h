#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

namespace kelbo::test {

// A control of `window` by its object name, as the design names it; the
// test fails when there is none.
template <class T>
T* Control(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

}  // namespace kelbo::test
