/*
 * Turns the active tab's record into the window's cashback status and lays out the hint bar as
 * coloured text segments. All texts come from one GBK table built on first use.
 * DecideCashbackStatus picks the tooltip, item and keyword, and PlanHintBar chooses between the
 * cashback line for that item and the search advice. Segments are placed left to right by Chain
 * with the caller's measure function, so pixel positions depend only on that callback and the bar
 * width.
 */
#include "browser/cashback/hint_state.h"

#include "browser/services/tab_records.h"
#include "common/text.h"

namespace kelbo {
namespace {

// The bar's and tooltip's texts, kept in GBK like every text of the program.
struct HintTexts {
    std::string pricePrefix = Utf8ToGbk("售价 ");
    std::string cashbackPrefix = Utf8ToGbk("，返现 ");
    std::string noCashback = Utf8ToGbk("该商品没有返现");
    std::string hintHeading = Utf8ToGbk("返现提示：");
    std::string browsing = Utf8ToGbk("您正在浏览 ");
    std::string marketplace = Utf8ToGbk("淘宝网");  // Tmall pages too
    std::string pricePart = Utf8ToGbk("，商品价格：");
    std::string cashbackPart = Utf8ToGbk(" 返现：");
    std::string inChannel = Utf8ToGbk("已经进入返现通道");
    std::string adviceStart = Utf8ToGbk("对欲购买商品多点");
    std::string adviceSearch = Utf8ToGbk("“Zentiq”");
    std::string adviceEnd = Utf8ToGbk("进行搜索看看，都有机会获得返现");
};

const HintTexts& Texts() {
    // A function-local static: converted once, on the first call, and shared by every later call.
    static const HintTexts texts;
    return texts;
}

// Left to right from the icon: each segment starts where the previous one
// ended, measured in that segment's own font.
std::vector<HintSegment> Chain(std::vector<HintSegment> segments, const MeasureHint& measure) {
    // With a heading 60 pixels wide, the second segment starts at 26 + 60 = 86.
    int x = kHintTextLeft;
    for (HintSegment& segment : segments) {
        segment.x = x;
        segment.y = kHintTextTop;
        x += measure(segment.text, segment.bold);
    }
    return segments;
}

}  // namespace

CashbackStatus DecideCashbackStatus(const TTabData& record, std::string_view currentKeyword) {
    const HintTexts& t = Texts();
    CashbackStatus status;
    // Trimmed only for the test; the shown text uses the price as stored, spaces included.
    const std::string price = Trim(record.Price);
    // " 0.00" passes, while " 0 " trims to "0" and counts as no price.
    if (!price.empty() && price != "0") {
        status.HintText = t.pricePrefix + record.Price + t.cashbackPrefix + record.Cashback;
        status.HintItemId = record.ItemId;
        status.SearchKeyword = std::string(currentKeyword);
    } else {
        status.HintText = t.noCashback;
    }
    const std::string title = Trim(record.ItemTitle);
    // Applied after either branch, so a title also replaces the keyword taken from currentKeyword.
    if (!title.empty()) status.SearchKeyword = title;
    return status;
}

std::vector<HintSegment> CashbackHint(std::string_view hintItemId, const TTabRecords& records,
                                      int width, const MeasureHint& measure) {
    if (hintItemId.empty()) return {};
    const std::optional<TTabData> record = records.FindTabByItemId(hintItemId);
    if (!record) return {};
    const HintTexts& t = Texts();
    std::vector<HintSegment> segments = Chain(
        {
            {t.hintHeading, true, kHintBlack},
            {t.browsing, false, kHintBlack},
            {t.marketplace, false, kHintRed},
            {t.pricePart + record->Price + t.cashbackPart, false, kHintBlack},
            {record->Cashback, true, kHintRed},
        },
        measure);
    // Right-aligned; on a narrow bar it may overlap the text on its left.
    HintSegment note{t.inChannel, true, kHintGreen};
    // For width 800 and a note 120 pixels wide, x = 800 - 120 - 10 = 670.
    note.x = width - measure(note.text, note.bold) - 10;
    note.y = kHintTextTop;
    segments.push_back(std::move(note));
    return segments;
}

std::vector<HintSegment> SearchAdvice(const MeasureHint& measure) {
    const HintTexts& t = Texts();
    return Chain(
        {
            {t.adviceStart, false, kHintBlack},
            {t.adviceSearch, false, kHintRed},
            {t.adviceEnd, false, kHintBlack},
        },
        measure);
}

std::vector<HintSegment> PlanHintBar(bool inChannel, std::string_view hintItemId,
                                     const TTabRecords& records, int width,
                                     const MeasureHint& measure) {
    // Only the cashback path looks up records; the advice needs neither records nor width.
    return inChannel ? CashbackHint(hintItemId, records, width, measure) : SearchAdvice(measure);
}

}  // namespace kelbo
