#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelbo::store {
class BookmarkStore;
}

namespace kelbo::shell {

// Ctrl+D: the page's bookmark, new or kept before: its name and folder.
// "完成" saves it, "删除收藏" removes a kept one.
class TBookmarkDialog : public QDialog {
    Q_OBJECT
  public:
    TBookmarkDialog(QWidget* parent, store::BookmarkStore& bookmarks, const QString& url,
                    const QString& title);

    const QString& Url() const { return url_; }

    QLineEdit* E_Name;
    QComboBox* C_Folder;
    QPushButton* B_Done;
    QPushButton* B_Remove;
    // Why saving failed; hidden until it does.
    QLabel* L_Error;

  private:
    void Save();
    void Remove();

    store::BookmarkStore& bookmarks_;
    QString url_;
};

}  // namespace kelbo::shell
