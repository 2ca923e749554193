/*
 * Builds the cashback hint strip: a fixed-height, pale yellow, hidden THintPanel that holds an
 * icon label and a transparent THintPaintBox, which hands all its painting to a callback. The
 * panel's resizeEvent keeps the box covering the panel, and the Find helpers search direct
 * children only.
 */
#include "browser/shell/cashback/hint_bar.h"

#include <QLabel>
#include <QPainter>

#include "browser/shell/core/logic/design.h"
#include "browser/shell/core/skin.h"

namespace kelbo::shell {

THintPanel::THintPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("HintBar"));
    setFixedHeight(design::kHintBarHeight);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 242, 181));
    setPalette(colours);
    hide();
}

// The paint box fills the panel whatever its width.
void THintPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Before BuildHintBar has run there is no box, and a resize only resizes the panel.
    if (THintPaintBox* box = FindHintPaintBox(this)) box->setGeometry(rect());
}

THintPaintBox::THintPaintBox(QWidget* parent, PaintHandler onPaint)
    : QWidget(parent), onPaint_(std::move(onPaint)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void THintPaintBox::paintEvent(QPaintEvent*) {
    // Without a handler the box paints nothing, and the panel's colour alone shows.
    if (onPaint_) onPaint_(this);
}

void BuildHintBar(THintPanel* panel, THintPaintBox::PaintHandler onPaint) {
    auto* icon = new QLabel(panel);
    icon->setGeometry(2, 2, 20, 20);
    icon->setPixmap(skin::HintIcon());
    icon->show();
    // The box is made after the icon, so it sits above it; its translucent background lets the
    // icon show through.
    auto* box = new THintPaintBox(panel, std::move(onPaint));
    // Sized now because the panel's resizeEvent comes only on its next size change.
    box->setGeometry(panel->rect());
    box->show();
}

THintPanel* FindHintPanel(QWidget* sheet) {
    if (sheet == nullptr) return nullptr;
    return sheet->findChild<THintPanel*>(QString(), Qt::FindDirectChildrenOnly);
}

THintPaintBox* FindHintPaintBox(QWidget* panel) {
    if (panel == nullptr) return nullptr;
    return panel->findChild<THintPaintBox*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace kelbo::shell
