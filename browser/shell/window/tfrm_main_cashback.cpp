// The hint bar's painting on the main window.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "browser/shell/cashback/cashback_controller.h"
#include "browser/shell/cashback/hint_bar.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/window/tfrm_main.h"

namespace kelbo::shell {

namespace {

// The bar's font: the skin's CJK face stands in for the Song face at 9 points.
QFont HintFont(bool bold) {
    QFont font(skin::FontFamily());
    font.setPointSize(9);
    font.setBold(bold);
    return font;
}

void PaintSegments(THintPaintBox* box, const std::vector<HintSegment>& segments) {
    // A screen reader reads what the bar shows.
    QString said;
    for (const HintSegment& segment : segments) said += FromGbk(segment.text);
    if (box->accessibleDescription() != said) box->setAccessibleDescription(said);
    if (segments.empty()) return;
    QPainter painter(box);
    painter.setBackgroundMode(Qt::TransparentMode);  // no background behind the text
    for (const HintSegment& segment : segments) {
        const QFont font = HintFont(segment.bold);
        painter.setFont(font);
        painter.setPen(QColor(segment.colour.r, segment.colour.g, segment.colour.b));
        // The segment's top stands at y; Qt draws from the baseline.
        painter.drawText(segment.x, segment.y + QFontMetrics(font).ascent(), FromGbk(segment.text));
    }
}

int MeasureSegment(const std::string& text, bool bold) {
    return QFontMetrics(HintFont(bold)).horizontalAdvance(FromGbk(text));
}

}  // namespace

void Tfrm_Main::HintBarPaint(THintPaintBox* sender) {
    if (sender != nullptr)
        PaintSegments(sender, cashback_->HintBarSegments(sender->width(), MeasureSegment));
}

}  // namespace kelbo::shell
