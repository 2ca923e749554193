/*
 * A dialog that lists the history, newest first, and fills itself in small steps. Reload clears
 * the list, the cursor and the row count, raises the generation and then calls LoadStep. Each step
 * asks the store for a bounded slice starting at the cursor. Steps go on through zero-delay timers
 * until kHistoryViewPageRows rows are shown, and further pages load when the list is scrolled near
 * its end. A step whose generation is out of date stops, so an older search never adds rows to a
 * newer one. Deleting and clearing remove entries from the store and from the web engine's record
 * of visited links, then reload.
 */
#include "browser/shell/history/history_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <chrono>
#include <exception>

#include "browser/shell/core/browser_window.h"
#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/store/database.h"
#include "browser/store/history.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// Column indexes. The title column also carries the entry's id under Qt::UserRole.
enum Column { kTitle, kAddress, kLastVisit, kVisits };

// The web engine keeps its own record of visited links (they show in another
// colour); what the user deletes goes from there too. Without a tab the
// engine has not started and there is nothing to reach.
QWebEngineProfile* EngineProfile(const BrowserWindow* window) {
    // The first tab that has a browser supplies the profile. Tabs with no browser are skipped.
    for (const TTabSheet* sheet : window->TabRow()->Pages()) {
        if (sheet->Browser() != nullptr) return sheet->Browser()->page()->profile();
    }
    return nullptr;
}

}  // namespace

THistoryView::THistoryView(BrowserWindow* window, store::HistoryStore* history)
    : QDialog(window->Widget()), window_(window), history_(history) {
    setObjectName(QStringLiteral("frm_History"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(760, 480);

    E_Search = new QLineEdit(this);
    E_Search->setObjectName(QStringLiteral("E_Search"));
    E_Search->setPlaceholderText(QStringLiteral("搜索历史记录（网址或标题）"));
    E_Search->setClearButtonEnabled(true);
    E_Search->setAccessibleName(QStringLiteral("搜索历史记录"));

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setAccessibleName(QStringLiteral("历史记录"));
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setHeaderLabels({QStringLiteral("标题"), QStringLiteral("网址"),
                           QStringLiteral("最近访问"), QStringLiteral("次数")});
    // The title and the address share the spare width, while the date and the count are sized to
    // fit their contents.
    List->header()->setStretchLastSection(false);
    List->header()->setSectionResizeMode(kTitle, QHeaderView::Stretch);
    List->header()->setSectionResizeMode(kAddress, QHeaderView::Stretch);
    List->header()->setSectionResizeMode(kLastVisit, QHeaderView::ResizeToContents);
    List->header()->setSectionResizeMode(kVisits, QHeaderView::ResizeToContents);

    L_Count = new QLabel(this);
    L_Count->setObjectName(QStringLiteral("L_Count"));
    B_Delete = MakeDialogButton("B_Delete", QStringLiteral("删除"), this);
    B_ClearHour = MakeDialogButton("B_ClearHour", QStringLiteral("清除最近一小时"), this);
    B_ClearDay = MakeDialogButton("B_ClearDay", QStringLiteral("清除最近一天"), this);
    B_ClearAll = MakeDialogButton("B_ClearAll", QStringLiteral("全部清除"), this);
    QPushButton* close = MakeDialogButton("B_Close", QStringLiteral("关闭"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(L_Count, 1);
    for (QPushButton* button : {B_Delete, B_ClearHour, B_ClearDay, B_ClearAll, close}) {
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(E_Search);
    layout->addWidget(List, 1);
    layout->addLayout(buttons);

    // textChanged also fires for the clear button, so emptying the search lists everything again.
    connect(E_Search, &QLineEdit::textChanged, this, &THistoryView::Reload);
    // The next page when the list is scrolled to its end.
    connect(List->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (NearTheEnd()) NextPage();
    });
    connect(List, &QTreeWidget::itemActivated, this, &THistoryView::Open);
    connect(B_Delete, &QPushButton::clicked, this, &THistoryView::DeleteSelected);
    // Delete while the list has the focus (not while a text is edited).
    auto* deleteKey = new QShortcut(QKeySequence::Delete, List);
    // With WidgetShortcut the key acts only while the list has the focus, so Delete inside the
    // search field still edits its text.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &THistoryView::DeleteSelected);
    connect(B_ClearHour, &QPushButton::clicked, this, [this] { Clear(ClearRange::LastHour); });
    connect(B_ClearDay, &QPushButton::clicked, this, [this] { Clear(ClearRange::LastDay); });
    connect(B_ClearAll, &QPushButton::clicked, this, [this] { Clear(ClearRange::Everything); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(List, &QTreeWidget::itemSelectionChanged, this,
            [this] { B_Delete->setEnabled(!List->selectedItems().isEmpty()); });
    // The button stays off until a row is selected.
    B_Delete->setEnabled(false);
}

void THistoryView::Reload() {
    List->clear();
    next_.reset();
    pageRows_ = 0;
    // A new generation makes every step still queued from an earlier listing return without doing
    // anything.
    ++generation_;
    B_Delete->setEnabled(false);
    // Without a store the list stays empty and the label explains why.
    if (history_ == nullptr) {
        L_Count->setText(QStringLiteral("历史记录不可用：无法打开浏览器的数据文件"));
        return;
    }
    LoadStep(generation_);
}

void THistoryView::LoadStep(uint64_t generation) {
    // A newer search, a reload or a closed view ends an older one's steps.
    if (generation != generation_ || history_ == nullptr) return;
    store::HistoryStore::Page page;
    try {
        // The store is asked for only the rows the page still lacks; for example, 40 rows found on
        // a 100-row page ask for 60. kHistoryViewStepEntries limits how many entries one step
        // looks at, so a rare search text does not hold up the UI.
        page = history_->RecentPage(E_Search->text().toStdString(), next_,
                                    static_cast<size_t>(kHistoryViewPageRows - pageRows_),
                                    kHistoryViewStepEntries);
    } catch (const std::exception& error) {
        // After a failure the default-constructed page is used, and this step adds no rows.
        qCWarning(lcBrowser) << "history: listing failed:" << error.what();
    }
    next_ = page.next;
    pageRows_ += static_cast<int>(page.entries.size());
    QList<QTreeWidgetItem*> rows;
    for (const store::HistoryEntry& entry : page.entries) {
        const QDateTime visited =
            QDateTime::fromMSecsSinceEpoch(store::ToStoredTime(entry.lastVisit));
        auto* row = new QTreeWidgetItem({QString::fromStdString(HistoryRowTitle(entry)),
                                         QString::fromStdString(entry.url),
                                         visited.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                         QString::number(entry.visitCount)});
        // The id is what DeleteSelected passes to Remove.
        row->setData(kTitle, Qt::UserRole, QVariant::fromValue<qlonglong>(entry.id));
        // The tooltip shows the whole address when the column is too narrow for it.
        row->setToolTip(kAddress, PlainTip(row->text(kAddress)));
        row->setTextAlignment(kVisits, Qt::AlignRight | Qt::AlignVCenter);
        rows << row;
    }
    List->addTopLevelItems(rows);
    // This counts every row shown across all pages so far, not only the rows from this step.
    const int shown = List->topLevelItemCount();
    L_Count->setText(E_Search->text().trimmed().isEmpty()
                         ? QStringLiteral("共 %1 条").arg(shown)
                         : QStringLiteral("找到 %1 条").arg(shown));
    // A page not yet full (a rare search text) goes on after the events
    // waiting; a full one waits until the list is scrolled to its end.
    if (next_ && pageRows_ < kHistoryViewPageRows) {
        // The captured generation lets a Reload in the meantime cancel this continuation.
        QTimer::singleShot(0, this, [this, generation] { LoadStep(generation); });
    } else if (next_ && NearTheEnd()) {
        // A full page in a list that still cannot scroll far would never get a scroll event, so
        // the next page is asked for directly. If a Reload comes first, pageRows_ is 0 and
        // NextPage does nothing.
        QTimer::singleShot(0, this, [this] { NextPage(); });
    }
}

void THistoryView::NextPage() {
    // A new page starts only once the current one is full, so two pages never fill at the same
    // time.
    if (!next_ || pageRows_ < kHistoryViewPageRows) return;
    pageRows_ = 0;
    LoadStep(generation_);
}

bool THistoryView::NearTheEnd() const {
    const QScrollBar* bar = List->verticalScrollBar();
    // For example, maximum 1000, value 920 and pageStep 100 leave 80, which is within one step, so
    // the list counts as near its end. A list that cannot scroll (0 − 0) always counts as near its
    // end.
    return bar->maximum() - bar->value() <= bar->pageStep();
}

void THistoryView::Open(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    // The address is passed on as GBK text, the encoding OpenAddress takes.
    window_->OpenAddress(ToGbk(item->text(kAddress)));
}

void THistoryView::DeleteSelected() {
    if (history_ == nullptr) return;
    QList<QUrl> deleted;
    try {
        for (const QTreeWidgetItem* item : List->selectedItems()) {
            // A failure stops the loop. Entries removed before it stay removed, and their
            // addresses are still cleared from the engine below.
            history_->Remove(item->data(kTitle, Qt::UserRole).toLongLong());
            deleted << QUrl(item->text(kAddress));
        }
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "history: deleting failed:" << error.what();
    }
    // Only the addresses that were actually removed leave the engine's visited-link record.
    if (QWebEngineProfile* profile = EngineProfile(window_)) profile->clearVisitedLinks(deleted);
    // The list is reloaded even after a failure, so it shows what the store really holds.
    Reload();
}

QList<QUrl> THistoryView::VisitedSince(std::chrono::system_clock::time_point from) const {
    // Newest first, a page at a time, until the first older one.
    constexpr size_t kPage = 500;
    QList<QUrl> urls;
    for (size_t offset = 0;; offset += kPage) {
        const auto entries = history_->Recent({}, kPage, offset);
        for (const store::HistoryEntry& entry : entries) {
            // Because the entries come newest first, the first one older than `from` means every
            // entry after it is older too.
            if (entry.lastVisit < from) return urls;
            urls << QUrl(QString::fromStdString(entry.url));
        }
        // A short page means the history has been read to its end.
        if (entries.size() < kPage) return urls;
    }
}

void THistoryView::Clear(ClearRange range) {
    if (history_ == nullptr) return;
    if (range == ClearRange::Everything) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("历史记录"),
                        QStringLiteral("清除全部历史记录？此操作无法撤销。"),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        ask.setObjectName(QStringLiteral("AskClearAll"));
        ask.button(QMessageBox::Yes)->setText(QStringLiteral("全部清除"));
        ask.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        // Only clearing everything asks first; clearing the last hour or the last day happens at
        // once.
        if (ask.exec() != QMessageBox::Yes) return;
    }
    QWebEngineProfile* profile = EngineProfile(window_);
    try {
        // When ClearedFrom yields a start time, only the entries from then on are removed; when it
        // yields none, the whole history is removed.
        if (const auto from = ClearedFrom(range, std::chrono::system_clock::now())) {
            // The addresses are collected before ClearSince, because once the entries are gone
            // there is nothing left to find them in.
            if (profile != nullptr) profile->clearVisitedLinks(VisitedSince(*from));
            history_->ClearSince(*from);
        } else {
            if (profile != nullptr) profile->clearAllVisitedLinks();
            history_->Clear();
        }
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "history: clearing failed:" << error.what();
    }
    Reload();
}

}  // namespace kelbo::shell
