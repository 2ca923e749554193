// The browser's own history and its bookmarks with the real web engine,
// offscreen, on the sandbox's sites, kept in the real database of the data
// folder. With KELBO_TEST_SCREENSHOTS=FOLDER the history view and the
// bookmarks manager are saved there as pictures for the README.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>

#include "browser/shell/bookmarks/bookmark_dialog.h"
#include "browser/shell/bookmarks/bookmarks_manager.h"
#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/history/browser_history.h"
#include "browser/shell/history/history_view.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/browser_features.h"
#include "browser/store/database.h"
#include "browser/store/sqlite.h"
#include "tests/support/controls.h"
#include "tests/support/gui_wait.h"
#include "tests/support/sandbox_environment.h"
#include "tests/support/window_fixture.h"

namespace fs = std::filesystem;
using kelbo::test::Control;
using kelbo::test::WaitFor;
using namespace kelbo::shell;
using namespace std::chrono_literals;

namespace {

const std::string kHome = "http://www.kelbo.com/";
const QString kHomeTitle = QStringLiteral("Kelbo 返利网 - 首页");
const std::string kProduct = "http://item.taobao.com/item.htm?id=520000000001";
const QString kProductTitle = QStringLiteral("纯棉短袖T恤 男款 夏季新品");

class HistoryBookmarksTest : public kelbo::test::WindowTest {
  protected:
    HistoryBookmarksTest() { Start(); }

    // A window on the data folder the earlier windows of the run used.
    void Start() {
        ShowWindow();
        ASSERT_NE(window_->Store(), nullptr);
    }
    kelbo::store::HistoryStore& History() { return window_->Store()->History(); }
    kelbo::store::BookmarkStore& Bookmarks() { return window_->Store()->Bookmarks(); }

    // Each test starts with no history and no bookmarks of the browser's own.
    void Forget() {
        History().Clear();
        for (const auto& item : Bookmarks().Children(kelbo::store::kTopFolder)) {
            Bookmarks().Remove(item.id);
        }
    }

    // Opens a tab and waits until its page has loaded and gone into the history.
    int32_t Visit(const std::string& address, const QString& title) {
        const int32_t id = OpenTitled(address, title);
        EXPECT_TRUE(WaitFor([&] { return Recorded(address); })) << address;
        return id;
    }

    bool Recorded(const std::string& url) {
        const auto found = History().Frequent(url, 1);
        return !found.empty() && found[0].url == url;
    }

    QAction* MenuItem(const char* name) const {
        return window_->Pop_Main->findChild<QAction*>(QLatin1String(name),
                                                      Qt::FindDirectChildrenOnly);
    }

    // A key as the user presses it, wherever the focus is; shortcuts need the window active.
    void Press(Qt::Key key) {
        ASSERT_TRUE(ActivateWindow());
        PressKey(key, Qt::ControlModifier);
    }

    static QAction* Row(QMenu* menu, const QString& text) {
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (item->text() == text) return item;
        }
        return nullptr;
    }

    // The one modal question box, answered with its button `text`.
    static void AnswerNextQuestion(const QString& text) {
        QTimer::singleShot(0, qApp, [text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == text) return button->click();
            }
            ADD_FAILURE() << "no button " << text.toStdString();
        });
    }

    static void SavePicture(QWidget* widget, const char* name) {
        const QString folder = qEnvironmentVariable("KELBO_TEST_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(200);  // painted once
        ASSERT_TRUE(widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
    }
};

TEST_F(HistoryBookmarksTest, APageVisitedOnceIsCompletedFromAPrefixOfItsAddress) {
    Forget();
    Visit(kProduct, kProductTitle);
    const int32_t id = Visit(kHome, kHomeTitle);
    window_->Session().SetUrlHistory({"http://item.taobao.com/typed-elsewhere"});

    // The list before anything is typed: the most used (then newest) first.
    QComboBox* bar = window_->E_Addr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->itemText(0).toStdString(), kHome);
    EXPECT_EQ(bar->itemText(1).toStdString(), kProduct);
    EXPECT_EQ(bar->itemText(2), QStringLiteral("http://item.taobao.com/typed-elsewhere"));
    bar->hidePopup();

    QLineEdit* edit = window_->E_Addr->lineEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("item.tao"));
    // Completed without the scheme the user left out, the rest selected to
    // type over, once the history has answered off the window's thread.
    ASSERT_TRUE(WaitFor([&] {
        return edit->text() == QStringLiteral("item.taobao.com/item.htm?id=520000000001");
    }));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("bao.com/item.htm?id=520000000001"));
    // The list: the browser's own history first, then the other browsers' typed addresses.
    ASSERT_TRUE(WaitFor([&] { return window_->E_Addr->count() == 2; }));
    EXPECT_EQ(window_->E_Addr->itemText(0).toStdString(), kProduct);
    EXPECT_EQ(window_->E_Addr->itemText(1),
              QStringLiteral("http://item.taobao.com/typed-elsewhere"));
    // The keyboard moves through the open list; the list stays as it is meanwhile.
    QAbstractItemView* list = window_->E_Addr->completer()->popup();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("http://item.taobao.com/typed-elsewhere"));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(window_->E_Addr->count(), 2);
    list->hide();
    edit->setFocus();
    edit->setText(QStringLiteral("item.tao"));
    QTest::keyClick(edit, Qt::Key_B);
    ASSERT_TRUE(WaitFor([&] {
        return edit->text() == QStringLiteral("item.taobao.com/item.htm?id=520000000001");
    }));

    // Enter goes to the page the completion stands for, and it counts as typed.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Title(id) == ToGbk(kProductTitle); }));
    EXPECT_EQ(Url(id), kProduct);
    ASSERT_TRUE(WaitFor([&] { return History().Frequent(kProduct, 1)[0].typedCount == 1; }));
    const auto entry = History().Frequent(kProduct, 1)[0];
    EXPECT_EQ(entry.visitCount, 2);
    EXPECT_EQ(entry.title, kProductTitle.toStdString());
    // A page that changes its address by script is kept at its new address;
    // blank pages are not kept.
    Sheet(id)->Browser()->page()->runJavaScript(
        QStringLiteral("history.pushState({}, '', '/item-2.htm')"));
    EXPECT_TRUE(WaitFor([&] { return Recorded("http://item.taobao.com/item-2.htm"); }));
    Control<QPushButton>(*window_, "B_AddTab")->click();
    EXPECT_EQ(History().Count(), 3);
}

TEST_F(HistoryBookmarksTest, TheHistoryViewSearchesDeletesOneAndClearsByTime) {
    Forget();
    const auto now = std::chrono::system_clock::now();
    History().RecordVisit("http://www.jd.com/", "京东(JD.COM)-正品低价、品质保障", now - 26h);
    History().RecordVisit("http://www.dangdang.com/", "当当网—网上购物中心", now - 3h);
    Visit(kHome, kHomeTitle);
    Visit(kProduct, kProductTitle);

    Press(Qt::Key_H);
    THistoryView* view = window_->Features->History()->View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    const auto addresses = [view] {
        QStringList shown;
        for (int i = 0; i < view->List->topLevelItemCount(); ++i) {
            shown << view->List->topLevelItem(i)->text(1);
        }
        return shown.join(QLatin1Char(' ')).toStdString();
    };
    // Newest first.
    EXPECT_EQ(addresses(), kProduct + " " + kHome + " http://www.dangdang.com/ http://www.jd.com/");
    EXPECT_EQ(view->List->topLevelItem(0)->text(0), kProductTitle);
    EXPECT_EQ(view->L_Count->text(), QStringLiteral("共 4 条"));
    SavePicture(view, "history.png");

    view->E_Search->setText(QStringLiteral("纯棉"));  // a title
    EXPECT_EQ(addresses(), kProduct);
    view->E_Search->setText(QStringLiteral("KELBO.com"));  // an address, either case
    EXPECT_EQ(addresses(), kHome);
    EXPECT_EQ(view->L_Count->text(), QStringLiteral("找到 1 条"));
    view->E_Search->clear();

    view->List->setCurrentItem(view->List->topLevelItem(1));  // the home page
    view->B_Delete->click();
    EXPECT_EQ(addresses(), kProduct + " http://www.dangdang.com/ http://www.jd.com/");
    view->B_ClearHour->click();
    EXPECT_EQ(addresses(), "http://www.dangdang.com/ http://www.jd.com/");
    view->B_ClearDay->click();
    EXPECT_EQ(addresses(), "http://www.jd.com/");

    AnswerNextQuestion(QStringLiteral("取消"));
    view->B_ClearAll->click();
    EXPECT_EQ(History().Count(), 1);
    AnswerNextQuestion(QStringLiteral("全部清除"));
    view->B_ClearAll->click();
    EXPECT_EQ(History().Count(), 0);
    EXPECT_EQ(view->List->topLevelItemCount(), 0);

    // A double click opens the page again; the menu shows the same view.
    History().RecordVisit(kHome, kHomeTitle.toStdString(), now);
    view->close();
    MenuItem("N_History")->trigger();
    EXPECT_EQ(window_->Features->History()->View(), view);
    const int pages = Pages();
    emit view->List->itemActivated(view->List->topLevelItem(0), 0);
    EXPECT_EQ(Pages(), pages + 1);
    EXPECT_TRUE(WaitFor([&] { return Title(Active()->Tag()) == ToGbk(kHomeTitle); }));
}

TEST_F(HistoryBookmarksTest, ABookmarkSurvivesARestartAndOpensFromTheMenu) {
    Forget();
    const int64_t shops = Bookmarks().AddFolder(kelbo::store::kTopFolder, "购物");
    OpenTitled(kProduct, kProductTitle);

    Press(Qt::Key_D);
    TBookmarkDialog* dialog = window_->Features->Bookmarks()->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("收藏此页"));
    EXPECT_EQ(dialog->E_Name->text(), kProductTitle);
    EXPECT_FALSE(dialog->B_Remove->isVisible());
    dialog->E_Name->setText(QStringLiteral("T恤"));
    dialog->C_Folder->setCurrentIndex(
        dialog->C_Folder->findData(QVariant::fromValue<qlonglong>(shops)));
    dialog->B_Done->click();
    ASSERT_TRUE(Bookmarks().FindByUrl(kProduct).has_value());

    // A new window on the same data folder: the bookmark is in the menu.
    window_.reset();
    Start();
    OpenTitled(kHome, kHomeTitle);
    const int32_t id = Active()->Tag();
    QMenu* menu = window_->Features->Bookmarks()->Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuItem("N_Bookmarks")->menu(), menu);
    QAction* folder = Row(menu, QStringLiteral("购物"));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(folder->menu(), nullptr);
    QAction* bookmark = Row(folder->menu(), QStringLiteral("T恤"));
    ASSERT_NE(bookmark, nullptr);
    bookmark->trigger();  // in the current tab
    ASSERT_TRUE(WaitFor([&] { return Title(id) == ToGbk(kProductTitle); }));
    EXPECT_EQ(Pages(), 1);

    // Ctrl+D on a kept page edits it, and can remove it.
    MenuItem("N_AddBookmark")->trigger();
    dialog = window_->Features->Bookmarks()->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("编辑收藏"));
    EXPECT_EQ(dialog->E_Name->text(), QStringLiteral("T恤"));
    EXPECT_EQ(dialog->C_Folder->currentData().toLongLong(), shops);
    ASSERT_TRUE(dialog->B_Remove->isVisible());
    dialog->B_Remove->click();
    EXPECT_FALSE(Bookmarks().FindByUrl(kProduct).has_value());
    EXPECT_EQ(Row(folder->menu(), QStringLiteral("T恤")), nullptr);
}

TEST_F(HistoryBookmarksTest, TheManagerMakesFoldersRenamesMovesDeletesAndImports) {
    Forget();
    const int64_t home = Bookmarks().AddOrEdit(kHome, kHomeTitle.toStdString());
    MenuItem("N_ManageBookmarks")->trigger();
    TBookmarksManager* manager = window_->Features->Bookmarks()->Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    // The tree's model answers consistently after each change below (checked
    // between changes: Qt's tester reads on during a reset, which a lazy model forbids).
    const auto consistent = [&] {
        QAbstractItemModelTester(manager->Tree->model(),
                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
    };
    consistent();
    ASSERT_TRUE(manager->Row(home).isValid());

    // A new folder is made and named in place.
    manager->Tree->setCurrentIndex({});
    manager->B_NewFolder->click();
    const auto top = Bookmarks().Children(kelbo::store::kTopFolder);
    ASSERT_EQ(top.size(), 2u);
    ASSERT_TRUE(top[1].isFolder);
    const int64_t folder = top[1].id;
    consistent();
    const QModelIndex folderRow = manager->Row(folder);
    ASSERT_TRUE(folderRow.isValid());
    EXPECT_EQ(folderRow.data().toString(), QStringLiteral("新建文件夹"));
    auto* editor = manager->Tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("常去的网站"));
    QTest::keyClick(editor, Qt::Key_Return);  // the edit is handed over a moment later
    EXPECT_TRUE(WaitFor([&] { return Bookmarks().Find(folder)->title == "常去的网站"; }));

    // The home page goes into it.
    manager->Tree->setCurrentIndex(manager->Row(home));
    QAction* into = Row(manager->B_Move->menu(), QStringLiteral("    常去的网站"));
    ASSERT_NE(into, nullptr);
    into->trigger();
    EXPECT_EQ(Bookmarks().Find(home)->folder, folder);
    ASSERT_TRUE(manager->Row(home).isValid());
    EXPECT_EQ(manager->Row(home).parent(), manager->Row(folder));

    // Chromium's bookmarks, found in the home folder, on request.
    QTemporaryDir otherHome;
    const fs::path profile = fs::path(otherHome.path().toStdString()) / ".config/chromium/Default";
    fs::create_directories(profile);
    fs::copy_file(fs::path(KELBO_STORE_FIXTURES) / "Bookmarks", profile / "Bookmarks");
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", otherHome.path().toLocal8Bit());
    QAction* import = Row(manager->B_Import->menu(), QStringLiteral("从 Chromium (Default) 导入"));
    qputenv("HOME", realHome);
    ASSERT_NE(import, nullptr);
    import->trigger();
    // Read on a thread of its own; the count comes when it is in.
    EXPECT_TRUE(WaitFor([&] {
        return manager->L_Status->text() ==
               QStringLiteral("已导入 6 项，1 项没有可用的网址或超出上限，未导入。");
    })) << manager->L_Status->text().toStdString();
    const auto imported = Bookmarks().Children(kelbo::store::kTopFolder);
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[1].title, "从 Chromium 导入");
    consistent();
    ASSERT_TRUE(manager->Row(imported[1].id).isValid());
    EXPECT_TRUE(manager->Tree->isExpanded(manager->Row(imported[1].id)));
    manager->Tree->expandAll();
    SavePicture(manager, "bookmarks.png");

    // A folder goes with what is in it.
    manager->Tree->setCurrentIndex(manager->Row(folder));
    manager->B_Delete->click();
    EXPECT_FALSE(Bookmarks().Find(home).has_value());
    EXPECT_FALSE(manager->Row(folder).isValid());
    consistent();
    EXPECT_EQ(Bookmarks().Count(), 7);  // the imported folder and its six
}

TEST_F(HistoryBookmarksTest, ALargeFirefoxFileIsImportedWhileTheWindowGoesOn) {
    Forget();
    // 20,000 bookmarks under Firefox's "other bookmarks".
    QTemporaryDir profile;
    const fs::path places = fs::path(profile.path().toStdString()) / "places.sqlite";
    {
        kelbo::store::Connection db(places, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.Exec(
            "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT, guid TEXT);"
            "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
            "  parent INTEGER, position INTEGER, title TEXT, guid TEXT);"
            "INSERT INTO moz_bookmarks VALUES(1, 2, NULL, 0, 0, '', 'root________'),"
            "  (2, 2, NULL, 1, 0, 'unfiled', 'unfiled_____');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
            "  INSERT INTO moz_places SELECT 100 + i, 'https://shop.example.com/item/' || i,"
            "  'Item ' || i, 'p' || i FROM n;"
            "INSERT INTO moz_bookmarks SELECT id, 1, id, 2, id, 'Item ' || (id - 100), 'b' || id"
            "  FROM moz_places;");
    }
    MenuItem("N_ManageBookmarks")->trigger();
    TBookmarksManager* manager = window_->Features->Bookmarks()->Manager();
    ASSERT_NE(manager, nullptr);

    // The window's own loop turns while the file is read.
    int turnsWhileImporting = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (manager->Importing()) ++turnsWhileImporting;
    });
    ticker.start();
    manager->Import(ImportSourceForFile(places));
    EXPECT_TRUE(manager->Importing());
    EXPECT_FALSE(manager->B_Import->isEnabled());
    EXPECT_TRUE(manager->L_Status->text().startsWith(QStringLiteral("正在导入")));
    // Closing the manager does not end the import, nor does a second one start.
    manager->close();
    manager->Import(ImportSourceForFile(places));
    ASSERT_TRUE(WaitFor([&] { return !manager->Importing(); }));
    ticker.stop();
    EXPECT_GT(turnsWhileImporting, 0);
    EXPECT_EQ(manager->L_Status->text(), QStringLiteral("已导入 20001 项。"));
    EXPECT_TRUE(manager->B_Import->isEnabled());
    EXPECT_EQ(Bookmarks().Count(), 20002);  // the import's folder, Firefox's folder, 20,000

    // The tree reads the 20,000 a page at a time, as they are opened and scrolled to.
    manager->show();
    const auto top = Bookmarks().Children(kelbo::store::kTopFolder);
    ASSERT_EQ(top.size(), 1u);
    const auto firefox = Bookmarks().Children(top[0].id);
    ASSERT_EQ(firefox.size(), 1u);
    const QModelIndex folder = manager->Row(firefox[0].id);
    ASSERT_TRUE(folder.isValid());
    manager->Tree->expand(folder);
    const QAbstractItemModel* model = manager->Tree->model();
    const int firstPage = model->rowCount(folder);
    EXPECT_GT(firstPage, 0);
    EXPECT_LT(firstPage, 20000);
    manager->Tree->scrollTo(model->index(firstPage - 1, 0, folder));
    EXPECT_TRUE(WaitFor([&] { return model->rowCount(folder) > firstPage; }));
    const QModelIndex last = manager->Row(Bookmarks().Children(firefox[0].id).back().id);
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.parent(), folder);
    EXPECT_EQ(last.data().toString(), QStringLiteral("Item 20000"));
    EXPECT_EQ(model->rowCount(folder), 20000);
    manager->close();

    // A file that is not Firefox's says so.
    const fs::path other = fs::path(profile.path().toStdString()) / "other" / "places.sqlite";
    fs::create_directories(other.parent_path());
    kelbo::store::Connection(other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        .Exec("CREATE TABLE t(x)");
    manager->Import(ImportSourceForFile(other));
    ASSERT_TRUE(WaitFor([&] { return !manager->Importing(); }));
    EXPECT_EQ(manager->L_Status->text(),
              QStringLiteral("无法导入：places.sqlite 不是可读的收藏文件，或者太大。"));
    EXPECT_EQ(Bookmarks().Count(), 20002);
}

}  // namespace
