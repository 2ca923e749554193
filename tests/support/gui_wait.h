#pragma once

#include <QTest>

namespace kelbo::test {

// Generous: a slow machine only makes a GUI test slower, never fail.
inline constexpr int kWaitMs = 60000;

// Runs the event loop until `predicate` holds; false when it never did.
template <typename Predicate>
bool WaitFor(Predicate predicate) {
    return QTest::qWaitFor(predicate, kWaitMs);
}

}  // namespace kelbo::test
