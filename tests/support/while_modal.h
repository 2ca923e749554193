#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "tests/support/gui_wait.h"

namespace kelbo::test {

// Calls `step` on the event loop until it answers true, also while a modal
// dialog or message box runs its own loop. After the long wait it closes
// whatever is modal, so a failing test never hangs.
inline void WhileModal(std::function<bool()> step) {
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, step, started] {
        if (step()) {
            timer->deleteLater();
        } else if (started->elapsed() > kWaitMs) {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            timer->deleteLater();
        }
    });
    timer->start(50);
}

}  // namespace kelbo::test
