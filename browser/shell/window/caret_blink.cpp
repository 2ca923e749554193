/*
 * Sets the application-wide caret flash time to zero after a quiet period, and puts the saved
 * value back on the next key, click, focus or input-method event, which also restarts the period.
 * The value read at construction is the one restored, on activity and again on destruction.
 */
#include "browser/shell/window/caret_blink.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>

namespace kelbo::shell {

CaretBlinkLimit::CaretBlinkLimit(std::chrono::milliseconds blinkFor, QObject* parent)
    : QObject(parent), flashTime_(QGuiApplication::styleHints()->cursorFlashTime()) {
    stop_.setSingleShot(true);
    stop_.setInterval(static_cast<int>(blinkFor.count()));
    // Text fields follow a change of the flash time at once; 0 is a steady caret.
    connect(&stop_, &QTimer::timeout, this,
            [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
    // A filter on the application sees events for every object, so activity in any window restarts
    // the countdown.
    qApp->installEventFilter(this);
    stop_.start();
}

CaretBlinkLimit::~CaretBlinkLimit() {
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
}

bool CaretBlinkLimit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
        case QEvent::InputMethod:
            // Set only when it differs, so ordinary typing does not change the style hint on every
            // key.
            if (QGuiApplication::styleHints()->cursorFlashTime() != flashTime_)
                QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
            stop_.start();
            break;
        default:
            break;
    }
    // Nothing is consumed; each event goes on to its target.
    return QObject::eventFilter(watched, event);
}

}  // namespace kelbo::shell
