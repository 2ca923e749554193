#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "browser/shell/bookmarks/bookmark_import.h"
#include "browser/shell/bookmarks/logic/bookmark_rules.h"

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace kelbo::shell {

class BookmarkTreeModel;
class TBrowserBookmarks;

// The bookmarks manager: the folders and bookmarks as a tree, each folder
// read as it is opened and scrolled through; new folder,
// rename (in place), move to a folder, delete, and the other browsers'
// bookmarks imported on request. A double click opens a bookmark.
class TBookmarksManager : public QDialog {
    Q_OBJECT
  public:
    TBookmarksManager(QWidget* parent, TBrowserBookmarks& bookmarks);

    // Shows the store's tree again, its folders closed.
    void Reload();
    // Reads another browser's bookmarks into a new top-level folder and says
    // how many came in, or why none did. The file is read on a thread of its
    // own; the manager may be closed meanwhile, and one import runs at a time.
    void Import(const ImportSource& source);
    bool Importing() const { return reader_ != nullptr || adder_ != nullptr; }
    // The row of bookmark or folder `id` (read from the store as far as it),
    // or an invalid index.
    QModelIndex Row(int64_t id);

    QTreeView* Tree;
    QPushButton* B_NewFolder;
    QPushButton* B_Rename;
    QPushButton* B_Move;
    QPushButton* B_Delete;
    QPushButton* B_Import;
    QLabel* L_Status;

  private:
    int64_t SelectedId() const;
    // The folder a new folder goes into: the selected one, or the selected bookmark's.
    int64_t TargetFolder() const;
    void NewFolder();
    bool Edited(const store::Bookmark& item, int column, const std::string& text);
    void ShowSelection();
    // Reads the next page of a folder once its last row read comes into view.
    void ReadOnAsShown();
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
    BookmarkTreeModel* model_;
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
