/*
 * Sets the application's font and style sheet from the skin resources, loads skin pictures by
 * name, and paints the toolbar's picture stretched over its whole widget.
 */
#include "browser/shell/window/skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPainter>

namespace kelbo::skin {

QString FontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

void Apply(QApplication& app) {
    QFont font(FontFamily());
    font.setPixelSize(12);
    app.setFont(font);
    QFile sheet(QStringLiteral(":/skin/kelbo.qss"));
    // A style sheet that cannot be opened leaves Qt's default look; nothing is reported.
    if (sheet.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

// For example "toolbar" loads ":/skin/toolbar.png"; a missing file gives a null pixmap.
QPixmap Picture(const QString& name) { return QPixmap(QStringLiteral(":/skin/%1.png").arg(name)); }

QPixmap HintIcon() { return Picture(QStringLiteral("hint_yuan")); }

TToolbarImage::TToolbarImage(QWidget* parent)
    : QWidget(parent), picture_(Picture(QStringLiteral("toolbar"))) {
    setObjectName(QStringLiteral("Img_top"));
}

void TToolbarImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Without the picture the toolbar still gets a flat fill instead of staying unpainted.
    if (picture_.isNull()) {
        painter.fillRect(rect(), QColor(0xdd, 0xea, 0xf7));
        return;
    }
    painter.drawPixmap(rect(), picture_);
}

}  // namespace kelbo::skin
