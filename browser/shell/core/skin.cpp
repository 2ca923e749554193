#include "browser/shell/core/skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>

#include "browser/shell/core/logic/skin_scale.h"

namespace kelbo::skin {

QString FontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

namespace {

// The drawn scale of the pictures in use, chosen when the skin is applied.
double g_pictureScale = 1;

// The resource of `name` drawn for `scale`; the scale-1 picture where that
// scale was not drawn.
QString PicturePath(const QString& name, double scale) {
    const QString drawn = QStringLiteral(":/skin/") +
                          QString::fromStdString(shell::PictureFileName(name.toStdString(), scale));
    return QFile::exists(drawn) ? drawn : QStringLiteral(":/skin/%1.png").arg(name);
}

// The rules of a picture button's four states, for every artwork that has
// them: a new button's rules come with its pictures. A rule's picture fills
// the button, so one drawn for the screen's scale is shown pixel for pixel.
// Addresses are quoted: the sheet's parser rejects an "@" in a bare one.
QString PictureButtonRules() {
    const QString disabled = QStringLiteral("_disabled.png");
    QString rules;
    for (const QString& file :
         QDir(QStringLiteral(":/skin"))
             .entryList({QLatin1Char('*') + disabled}, QDir::Files, QDir::Name)) {
        const QString name = file.chopped(disabled.size());
        const QString button = QStringLiteral("QPushButton[skin=\"%1\"]").arg(name);
        rules += QStringLiteral("%1 { border: none; border-image: url(\"%2\"); }\n")
                     .arg(button, PicturePath(name, g_pictureScale));
        for (const char* state : {"hover", "pressed", "disabled"}) {
            const QString picture = name + QLatin1Char('_') + QLatin1String(state);
            rules += QStringLiteral("%1:%2 { border-image: url(\"%3\"); }\n")
                         .arg(button, QLatin1String(state), PicturePath(picture, g_pictureScale));
        }
    }
    return rules;
}

}  // namespace

void Apply(QApplication& app) {
    // The largest scale of the screens: where they differ, the others get a
    // picture made smaller, which stays sharp.
    g_pictureScale = shell::PictureScale(app.devicePixelRatio());
    QFont font(FontFamily());
    font.setPixelSize(12);
    app.setFont(font);
    QFile file(QStringLiteral(":/skin/kelbo.qss"));
    if (!file.open(QIODevice::ReadOnly)) return;
    QString sheet = QString::fromUtf8(file.readAll())
                        .replace(QStringLiteral("/* @picture-buttons */"), PictureButtonRules());
    // The sheet's own pictures (close buttons, arrows) for the screen's scale too;
    // their rules give their size in the window's units.
    static const QRegularExpression picture(QStringLiteral("url\\(:/skin/(\\w+)\\.png\\)"));
    QString scaled;
    qsizetype done = 0;
    for (auto it = picture.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        scaled += sheet.mid(done, match.capturedStart() - done);
        scaled += QStringLiteral("url(\"%1\")").arg(PicturePath(match.captured(1), g_pictureScale));
        done = match.capturedEnd();
    }
    scaled += sheet.mid(done);
    app.setStyleSheet(scaled);
}

double PicturesScale() { return g_pictureScale; }

QPixmap Picture(const QString& name) {
    const QString path = PicturePath(name, g_pictureScale);
    QPixmap picture(path);
    if (path.contains(QLatin1Char('@'))) picture.setDevicePixelRatio(g_pictureScale);
    return picture;
}

QIcon PictureIcon(const QString& name) {
    // Every drawn scale, so each screen's icon is the one drawn nearest its size.
    QIcon icon;
    for (double scale : shell::kPictureScales) {
        const QString path = PicturePath(name, scale);
        if (scale == 1 || path.contains(QLatin1Char('@'))) icon.addFile(path);
    }
    return icon;
}

QPixmap HintIcon() { return Picture(QStringLiteral("hint_yuan")); }

void TSkinButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1d, 0x5c, 0xad), 1.5, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}

TToolbarImage::TToolbarImage(QWidget* parent)
    : QWidget(parent), picture_(Picture(QStringLiteral("toolbar"))) {
    setObjectName(QStringLiteral("Img_top"));
}

void TToolbarImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (picture_.isNull()) {
        painter.fillRect(rect(), QColor(0xdd, 0xea, 0xf7));
        return;
    }
    painter.drawPixmap(rect(), picture_);
}

}  // namespace kelbo::skin
