#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <memory>

#include "browser/shell/bookmarks/bookmark_import.h"
#include "browser/shell/bookmarks/logic/bookmark_rules.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelbo::shell {

class TBrowserBookmarks;

// The bookmarks manager: the folders and bookmarks as a tree; new folder,
// rename (in place), move to a folder, delete, and the other browsers'
// bookmarks imported on request. A double click opens a bookmark.
class TBookmarksManager : public QDialog {
    Q_OBJECT
  public:
    TBookmarksManager(QWidget* parent, TBrowserBookmarks& bookmarks);

    // Shows the store's tree again.
    void Reload();
    // Reads another browser's bookmarks into a new top-level folder and says
    // how many came in, or why none did. The file is read on a thread of its
    // own; the manager may be closed meanwhile, and one import runs at a time.
    void Import(const ImportSource& source);
    bool Importing() const { return reader_ != nullptr || adder_ != nullptr; }
    // The row of bookmark or folder `id`, or null.
    QTreeWidgetItem* Row(int64_t id) const;

    QTreeWidget* Tree;
    QPushButton* B_NewFolder;
    QPushButton* B_Rename;
    QPushButton* B_Move;
    QPushButton* B_Delete;
    QPushButton* B_Import;
    QLabel* L_Status;

  private:
    void AddRows(QTreeWidgetItem* parent, int64_t folder);
    int64_t SelectedId() const;
    // The folder a new folder goes into: the selected one, or the selected bookmark's.
    int64_t TargetFolder() const;
    void NewFolder();
    void Renamed(QTreeWidgetItem* item, int column);
    void DeleteSelected();
    void FillMoveMenu();
    void FillImportMenu();
    void ImportFromFile();
    void Report(const QString& text);
    void Imported(const ImportSource& source, ImportRead read);
    // Stores the next batch of what was read; the window's events run between batches.
    void StoreStep();
    void ImportFailed(const char* what);

    TBrowserBookmarks& bookmarks_;
    bool reloading_ = false;
    std::shared_ptr<ImportMailbox> importMailbox_;
    std::unique_ptr<BookmarkImportReader> reader_;
    // What was read, going into the store; its source and the entries the reader left out.
    std::unique_ptr<store::BookmarkTreeAdder> adder_;
    ImportSource importing_;
    int64_t readLeftOut_ = 0;
    int64_t countBefore_ = 0;
    QElapsedTimer storing_;
};

}  // namespace kelbo::shell
