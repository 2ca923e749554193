#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/store/bookmarks.h"

namespace kelbo::shell {

// The store's folders and bookmarks for a tree view, read a page at a time:
// a folder's items are read when it is opened and the next page when the view
// asks for more, so a store of 100,000 opens as fast as one of ten.
class BookmarkTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    enum Column { kName, kAddress, kColumns };
    static constexpr int64_t kPageSize = 500;

    // Hands an edit of a name or an address to the store; false when it was not kept.
    using Edit = std::function<bool(const store::Bookmark& item, int column, std::string text)>;

    BookmarkTreeModel(QIcon folderIcon, QIcon bookmarkIcon, Edit edit, QObject* parent);
    ~BookmarkTreeModel() override;

    // Forgets what was read and reads the store's top level again, its first
    // page (none: an empty tree).
    void Reset(store::BookmarkStore* store);
    // The row of `id`, the pages up to it read; invalid when the store has no such item.
    QModelIndex Find(int64_t id);
    // The bookmark or folder of a row; null for the top level.
    const store::Bookmark* Item(const QModelIndex& index) const;
    // Whether `index` is the last row read of a folder that has more to read.
    bool MoreToReadAfter(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    bool hasChildren(const QModelIndex& parent) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node, int column) const;
    // The next page of `node`'s items from the store; marks it complete after its last.
    std::vector<store::Bookmark> NextPage(Node* node);
    void Adopt(Node* node, std::vector<store::Bookmark> page);
    // Reads the next page into the view; false when there was none.
    bool ReadPage(Node* node);

    QIcon folderIcon_;
    QIcon bookmarkIcon_;
    Edit edit_;
    store::BookmarkStore* store_ = nullptr;
    std::unique_ptr<Node> top_;
};

}  // namespace kelbo::shell
