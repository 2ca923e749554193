#pragma once

#include <QDialog>
#include <QList>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <optional>

#include "browser/shell/history/logic/history_rules.h"
#include "browser/store/history.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelbo::store {
class HistoryStore;
}

namespace kelbo::shell {

class BrowserWindow;

// The history view (Ctrl+H): the pages visited, newest first, with a
// search, and deleting one, the last hour, the last day or all of them.
// A double click opens the page in a new tab.
class THistoryView : public QDialog {
    Q_OBJECT
  public:
    // `history` may be null (no database): the view says so.
    THistoryView(BrowserWindow* window, store::HistoryStore* history);

    // Lists the entries again for the search text, a page at a time.
    void Reload();

    QLineEdit* E_Search;
    QTreeWidget* List;
    QLabel* L_Count;
    QPushButton* B_Delete;
    QPushButton* B_ClearHour;
    QPushButton* B_ClearDay;
    QPushButton* B_ClearAll;

  private:
    // One bounded step: the rest of the current page, or as much of it as
    // the entries looked at hold.
    void LoadStep(uint64_t generation);
    // After a full page, when there is more.
    void NextPage();
    bool NearTheEnd() const;
    void Open(QTreeWidgetItem* item);
    void DeleteSelected();
    void Clear(ClearRange range);
    // The addresses last visited at or after `from`.
    QList<QUrl> VisitedSince(std::chrono::system_clock::time_point from) const;

    BrowserWindow* window_;
    store::HistoryStore* history_;
    // Where the next step starts; none when the history has been read to its end.
    std::optional<store::HistoryStore::Cursor> next_;
    int pageRows_ = 0;  // rows found for the page being filled
    uint64_t generation_ = 0;
};

}  // namespace kelbo::shell
