#include "browser/shell/window/keys_follow_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kelbo::shell {

namespace {

// Long enough for a window manager under load to hand the focus over, short
// enough that keys meant for the old window are not taken much later.
constexpr int kLimitMs = 1500;

}  // namespace

TKeysFollowWindow::TKeysFollowWindow(QWidget* from, QWidget* field)
    : QObject(qApp), from_(from), field_(field) {
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, &TKeysFollowWindow::End);
    limit_.start(kLimitMs);
    qApp->installEventFilter(this);
}

void TKeysFollowWindow::End() {
    qApp->removeEventFilter(this);
    deleteLater();
}

bool TKeysFollowWindow::eventFilter(QObject* watched, QEvent* event) {
    if (from_.isNull() || field_.isNull()) {
        End();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate && watched == field_->window()) {
        End();
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != from_) return false;
    if (type == QEvent::MouseButtonPress) {
        End();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shortcuts and the shortcut's own keys stay where they are.
    constexpr Qt::KeyboardModifiers kCommand =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((key->modifiers() & kCommand) != 0 || key->key() == Qt::Key_Control ||
        key->key() == Qt::Key_Shift || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta) {
        return false;
    }
    QKeyEvent copy(type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                   static_cast<quint16>(key->count()));
    QCoreApplication::sendEvent(field_, &copy);
    return true;
}

}  // namespace kelbo::shell
