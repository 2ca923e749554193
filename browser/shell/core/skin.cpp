/*
 * Sets up the application's font and style sheet and loads the compiled-in artwork. Apply reads
 * the resource style sheet and splices generated rules into its marker. Those rules cover every
 * picture button, each one found by its "_disabled" picture. TToolbarImage paints the toolbar
 * background from its own picture.
 */
#include "browser/shell/core/skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>

namespace kelbo::skin {

QString FontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

namespace {

// The rules of a picture button's four states, for every artwork that has
// them: a new button's rules come with its pictures.
QString PictureButtonRules() {
    // A picture counts as a button's artwork only when its "_disabled" variant exists; for example
    // "back_disabled.png" yields rules for skin "back" that use back.png, back_hover.png,
    // back_pressed.png and back_disabled.png.
    const QString disabled = QStringLiteral("_disabled.png");
    QString rules;
    for (const QString& file :
         QDir(QStringLiteral(":/skin"))
             .entryList({QLatin1Char('*') + disabled}, QDir::Files, QDir::Name)) {
        const QString name = file.chopped(disabled.size());
        const QString button = QStringLiteral("QPushButton[skin=\"%1\"]").arg(name);
        // border: none drops the native frame, so the border image covers the whole button.
        rules += QStringLiteral("%1 { border: none; border-image: url(:/skin/%2.png); }\n")
                     .arg(button, name);
        for (const char* state : {"hover", "pressed", "disabled"}) {
            rules += QStringLiteral("%1:%2 { border-image: url(:/skin/%3_%2.png); }\n")
                         .arg(button, QLatin1String(state), name);
        }
    }
    return rules;
}

}  // namespace

void Apply(QApplication& app) {
    QFont font(FontFamily());
    // Pixel size rather than point size, so the text height is fixed in window units.
    font.setPixelSize(12);
    app.setFont(font);
    QFile sheet(QStringLiteral(":/skin/kelbo.qss"));
    // Without the sheet the font is still applied, but no style sheet is set.
    if (!sheet.open(QIODevice::ReadOnly)) return;
    // The generated rules land only if the sheet holds this exact marker comment; otherwise they
    // are left out.
    app.setStyleSheet(QString::fromUtf8(sheet.readAll())
                          .replace(QStringLiteral("/* @picture-buttons */"), PictureButtonRules()));
}

QPixmap Picture(const QString& name) { return QPixmap(QStringLiteral(":/skin/%1.png").arg(name)); }

QIcon PictureIcon(const QString& name) { return QIcon(QStringLiteral(":/skin/%1.png").arg(name)); }

QPixmap HintIcon() { return Picture(QStringLiteral("hint_yuan")); }

TToolbarImage::TToolbarImage(QWidget* parent)
    : QWidget(parent), picture_(Picture(QStringLiteral("toolbar"))) {
    setObjectName(QStringLiteral("Img_top"));
}

void TToolbarImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Smoothing is off, so the stretched picture keeps hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (picture_.isNull()) {
        // A flat colour is drawn when the toolbar picture could not be loaded.
        painter.fillRect(rect(), QColor(0xdd, 0xea, 0xf7));
        return;
    }
    painter.drawPixmap(rect(), picture_);
}

}  // namespace kelbo::skin
