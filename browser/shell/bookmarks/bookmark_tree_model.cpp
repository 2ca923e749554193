/*
 * Presents the store's bookmarks as a two-column tree model, reading each folder's children in
 * pages of kPageSize as the view asks. Every row is a Node owned by its parent's children vector,
 * with a raw back pointer and its row number, and the node's address is the index's internal
 * pointer; Reset destroys them all and rebuilds the top level. NextPage fetches the page after the
 * last child read, Adopt turns it into nodes, ReadPage wraps that in row insertion for the view,
 * and Find walks down to an id, reading pages as it goes.
 */
#include "browser/shell/bookmarks/bookmark_tree_model.h"

#include <exception>
#include <utility>

#include "browser/shell/core/dialog_parts.h"
#include "browser/store/limits.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

struct BookmarkTreeModel::Node {
    store::Bookmark item;
    Node* parent = nullptr;
    // Position in the parent's children, which only grow at the end, so it stays true until the
    // next Reset.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    bool complete = false;  // every item of the folder read
};

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

BookmarkTreeModel::BookmarkTreeModel(QIcon folderIcon, QIcon bookmarkIcon, Edit edit,
                                     QObject* parent)
    : QAbstractItemModel(parent),
      folderIcon_(std::move(folderIcon)),
      bookmarkIcon_(std::move(bookmarkIcon)),
      edit_(std::move(edit)) {
    Reset(nullptr);
}

BookmarkTreeModel::~BookmarkTreeModel() = default;

void BookmarkTreeModel::Reset(store::BookmarkStore* store) {
    beginResetModel();
    store_ = store;
    top_ = std::make_unique<Node>();
    top_->item.id = store::kTopFolder;
    top_->item.isFolder = true;
    // The top level's first page comes with the reset itself.
    Adopt(top_.get(), NextPage(top_.get()));
    endResetModel();
}

BookmarkTreeModel::Node* BookmarkTreeModel::NodeOf(const QModelIndex& index) const {
    // An invalid index stands for the hidden top node; IndexOf below maps the top node back to an
    // invalid index.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : top_.get();
}

QModelIndex BookmarkTreeModel::IndexOf(const Node* node, int column) const {
    if (node == top_.get()) return {};
    return createIndex(node->row, column, const_cast<Node*>(node));
}

const store::Bookmark* BookmarkTreeModel::Item(const QModelIndex& index) const {
    return index.isValid() ? &NodeOf(index)->item : nullptr;
}

std::vector<store::Bookmark> BookmarkTreeModel::NextPage(Node* node) {
    std::vector<store::Bookmark> page;
    // Without a store every folder is complete, so the tree stays empty and no reads are tried.
    if (store_ == nullptr) node->complete = true;
    if (node->complete) return page;
    try {
        // The page starts after the last item already read, or at the beginning when none is.
        page = store_->ChildrenAfter(
            node->item.id, node->children.empty() ? nullptr : &node->children.back()->item,
            kPageSize);
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: listing failed:" << error.what();
    }
    // A short page ends the folder: 1,200 items read as 500, 500 and 200, the third marking it
    // complete, while 1,000 need a third, empty read. A failed read leaves the page empty, which
    // also marks it complete.
    node->complete = static_cast<int64_t>(page.size()) < kPageSize;
    return page;
}

void BookmarkTreeModel::Adopt(Node* node, std::vector<store::Bookmark> page) {
    for (store::Bookmark& item : page) {
        auto child = std::make_unique<Node>();
        child->item = std::move(item);
        child->parent = node;
        child->row = static_cast<int>(node->children.size());
        // Bookmarks are complete from the start, as they never have children.
        child->complete = !child->item.isFolder;
        node->children.push_back(std::move(child));
    }
}

bool BookmarkTreeModel::ReadPage(Node* node) {
    if (node->complete) return false;
    std::vector<store::Bookmark> page = NextPage(node);
    if (page.empty()) {
        // The expander goes once the folder turns out empty.
        if (node != top_.get()) emit dataChanged(IndexOf(node, kName), IndexOf(node, kName));
        return false;
    }
    const int first = static_cast<int>(node->children.size());
    // New rows go at the end: with 500 read and 200 new, rows 500 to 699.
    beginInsertRows(IndexOf(node, kName), first, first + static_cast<int>(page.size()) - 1);
    Adopt(node, std::move(page));
    endInsertRows();
    return true;
}

QModelIndex BookmarkTreeModel::Find(int64_t id) {
    if (store_ == nullptr) return {};
    // The folders above it, the top level first; the store bounds their depth.
    std::vector<int64_t> path;
    try {
        // Climbs from the item to the top by each item's folder; a missing item, or a path longer
        // than the depth limit allows, as a cycle would give, yields no row.
        for (int64_t at = id; at != store::kTopFolder;) {
            const std::optional<store::Bookmark> item = store_->Find(at);
            if (!item || path.size() > static_cast<size_t>(store::kMaxFolderDepth) + 1) return {};
            path.insert(path.begin(), at);
            at = item->folder;
        }
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: finding" << id << "failed:" << error.what();
        return {};
    }
    Node* node = top_.get();
    for (const int64_t step : path) {
        Node* found = nullptr;
        size_t looked = 0;
        // Scans what is already read, then reads the next page and scans on from where it stopped;
        // a folder with nothing more to read ends the search.
        while (found == nullptr) {
            for (; looked < node->children.size() && found == nullptr; ++looked) {
                if (node->children[looked]->item.id == step) found = node->children[looked].get();
            }
            if (found == nullptr && !ReadPage(node)) return {};
        }
        node = found;
    }
    return IndexOf(node, kName);
}

bool BookmarkTreeModel::MoreToReadAfter(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    const Node* node = NodeOf(index);
    // True for the last row read of a folder, the top level included, that still has pages to
    // read.
    return !node->parent->complete &&
           node->row + 1 == static_cast<int>(node->parent->children.size());
}

QModelIndex BookmarkTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    if (row < 0 || column < 0 || column >= kColumns ||
        row >= static_cast<int>(node->children.size())) {
        return {};
    }
    return IndexOf(node->children[static_cast<size_t>(row)].get(), column);
}

QModelIndex BookmarkTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(NodeOf(child)->parent, kName);
}

int BookmarkTreeModel::rowCount(const QModelIndex& parent) const {
    // Only the name column carries children, as Qt expects of tree models.
    if (parent.column() > 0) return 0;
    return static_cast<int>(NodeOf(parent)->children.size());
}

int BookmarkTreeModel::columnCount(const QModelIndex&) const { return kColumns; }

bool BookmarkTreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const Node* node = NodeOf(parent);
    // A folder not yet read shows an expander; ReadPage's dataChanged lets the view ask again once
    // it proves empty.
    return node->item.isFolder && (!node->complete || !node->children.empty());
}

bool BookmarkTreeModel::canFetchMore(const QModelIndex& parent) const {
    return parent.column() <= 0 && !NodeOf(parent)->complete;
}

void BookmarkTreeModel::fetchMore(const QModelIndex& parent) {
    if (parent.column() <= 0) ReadPage(NodeOf(parent));
}

QVariant BookmarkTreeModel::data(const QModelIndex& index, int role) const {
    const store::Bookmark* item = Item(index);
    if (item == nullptr) return {};
    const bool name = index.column() == kName;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Text(name ? item->title : item->url);
        case Qt::DecorationRole:
            if (name) return item->isFolder ? folderIcon_ : bookmarkIcon_;
            return {};
        case Qt::ToolTipRole:
            if (!name && !item->url.empty()) return PlainTip(Text(item->url));
            return {};
        default:
            return {};
    }
}

bool BookmarkTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    Node* node = NodeOf(index);
    std::string text = value.toString().trimmed().toStdString();
    // The store decides through edit_; only a kept edit changes the row, which then holds the
    // trimmed text.
    if (!edit_(node->item, index.column(), text)) return false;
    (index.column() == kName ? node->item.title : node->item.url) = std::move(text);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags BookmarkTreeModel::flags(const QModelIndex& index) const {
    const store::Bookmark* item = Item(index);
    if (item == nullptr) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A folder has a name only.
    if (index.column() == kName || !item->isFolder) flags |= Qt::ItemIsEditable;
    // Bookmarks are marked never to have children, so the view draws no expander for them.
    if (!item->isFolder) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QVariant BookmarkTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Any section other than the name is the address.
    return section == kName ? QStringLiteral("名称") : QStringLiteral("网址");
}

}  // namespace kelbo::shell
