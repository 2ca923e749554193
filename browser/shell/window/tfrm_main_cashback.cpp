// The cashback engine on the main window: lookups started at title changes,
// their results taken back on the window's thread, and the hint bar's painting.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "browser/cashback/commission_lookup.h"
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

std::shared_ptr<CommissionMailbox> Tfrm_Main::OpenCommissionMailbox() {
    // The poster runs on a worker's thread, and only while the mailbox is open,
    // that is while this window exists. The queued call carries the stores to
    // the window's thread; if the window goes first, Qt drops the call with it.
    return std::make_shared<CommissionMailbox>([this](int32_t tabId,
                                                      std::vector<ItemStore> stores) {
        QMetaObject::invokeMethod(
            this, [this, tabId, stores = std::move(stores)] { WMCommissionReady(tabId, stores); },
            Qt::QueuedConnection);
    });
}

void Tfrm_Main::CloseCommissionMailbox() {
    if (commissionMailbox_) commissionMailbox_->Close();
}

void Tfrm_Main::RequestCommission(const std::string& url, int32_t tabId) {
    if (Common) commissionRequests_->Request(*Common, url, tabId);
}

void Tfrm_Main::WMCommissionReady(int32_t tabId, const std::vector<ItemStore>& stores) {
    Show(session_.CommissionReady(tabId, stores));
}

void Tfrm_Main::HintBarPaint(THintPaintBox* sender) {
    if (sender != nullptr)
        PaintSegments(sender, session_.HintBarSegments(sender->width(), MeasureSegment));
}

}  // namespace kelbo::shell
