// Downloads, crash and certificate pages with the real web engine, offscreen,
// on the sandbox's sites reached through it as the web engine's proxy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "browser/shell/core/qt_text.h"
#include "browser/shell/downloads/downloads.h"
#include "browser/shell/downloads/downloads_panel.h"
#include "browser/shell/find/find_bar.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/auth_dialog.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/page_notice.h"
#include "browser/shell/tabs/page_zoom.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/full_screen.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/shell/window/window_notice.h"
#include "browser/store/database.h"
#include "browser/store/sqlite.h"
#include "common/qt/logging.h"
#include "sandbox/self_signed_site.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/sandbox_environment.h"
#include "tests/support/window_fixture.h"

using kelbo::TCommon;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

// Drives the whole browser window end to end, the way a user would: opening tabs, pressing keys,
// typing into the address bar and clicking notice, bar and panel buttons. After each action it
// polls with WaitFor until the engine's asynchronous result shows up in widgets, page titles or
// files on disk. Each fixture gives its window a private data folder. EverydayTest also points
// downloads at a temporary folder, ShortcutTest makes the window active so its shortcuts receive
// keys, and DatabaseNoticeTest prepares the database file before any window opens it. Some tests
// call ShowWindow a second time to stand for a later run that must find what the first one stored.
// File and login dialogs block their caller, so QTimer callbacks that poll for the active modal
// widget answer them.
const std::string kFiles = "http://dl.kelbo.com/files/";

// What the sandbox's download endpoint sends: its pattern, `size` bytes long.
QByteArray ExpectedContent(qsizetype size) {
    // The 15-byte pattern is repeated cut off at `size`; for example, size 20 gives the whole
    // pattern followed by its first five bytes, "kelbo".
    const QByteArray pattern("kelbo-download\n");
    QByteArray content;
    // Bytes are appended one at a time, so reserving the full size up front avoids repeated
    // reallocation.
    content.reserve(size);
    for (qsizetype i = 0; i < size; ++i) content += pattern[i % pattern.size()];
    return content;
}

// Returns an empty array when the file cannot be opened, so a missing file never equals the
// nonempty expected content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture shows a window at construction, so every EverydayTest body starts with a live window
// whose downloads go into its own temporary folder.
class EverydayTest : public kelbo::test::WindowTest {
  protected:
    EverydayTest() {
        // The kept downloads list of one test is not another's.
        UseOwnDataFolder();
        // Set before ShowWindow so the window created there picks up the "saved" subfolder of this
        // test's temporary directory; members are built before the constructor body runs, so
        // downloads_ already exists here.
        qputenv("XDG_DOWNLOAD_DIR", (downloads_.path() + QStringLiteral("/saved")).toLocal8Bit());
        ShowWindow();
    }

    // Must name the same path that was put into XDG_DOWNLOAD_DIR in the constructor.
    QString DownloadFolder() const { return downloads_.path() + QStringLiteral("/saved"); }
    QStringList FilesThere() const {
        // Files only, sorted by name, so a test can compare the whole list in a fixed order.
        return QDir(DownloadFolder()).entryList(QDir::Files, QDir::Name);
    }
    // The downloads feature may not exist yet; DownloadCount treats that case as zero items.
    TDownloads* Downloads() const { return window_->Features->Downloads(); }
    size_t DownloadCount() const { return Downloads() ? Downloads()->Items().size() : 0; }
    // Opens a tab on the address and waits for the download it starts.
    TDownload* StartDownload(const std::string& address) {
        // Counting first lets the new item be recognised as the single one added, which is then
        // taken from the back of the list.
        const size_t before = DownloadCount();
        window_->OpenTab(address, window_->Session().TabCounter());
        EXPECT_TRUE(WaitFor([&] { return DownloadCount() == before + 1; })) << address;
        // Yields null when no new item appeared in time; every caller ASSERTs non-null before
        // using it.
        return DownloadCount() == before + 1 ? Downloads()->Items().back() : nullptr;
    }

    bool Ends(TDownload* item, TDownload::State state) {
        // Waits only for the item to leave Running, so an early Cancelled or failed end returns
        // false at once instead of after the whole wait; if it stays Running past WaitFor's limit,
        // the result is false too.
        return WaitFor([&] { return item->CurrentState() != TDownload::State::Running; }) &&
               item->CurrentState() == state;
    }

    // Opens a tab the way every command does and waits for its page's title.
    TWebView* Open(const std::string& address, const QString& title) {
        // OpenTitled waits for the title; the newly opened tab is then the active one, so its view
        // is what comes back.
        OpenTitled(address, title);
        return Active()->Browser();
    }

    static bool NoticeShown(const TWebView* browser) {
        // Notice may be null when no notice has been created for that view.
        const TPageNotice* notice = TBrowserFeatures::Notice(browser);
        return notice != nullptr && notice->isVisible();
    }
    static QPushButton* NoticeButton(const TWebView* browser, const char* name) {
        // Dereferences the notice without a null check, so callers use it only after NoticeShown
        // has been true.
        return TBrowserFeatures::Notice(browser)->findChild<QPushButton*>(
            QString::fromLatin1(name));
    }

    // Removed with the fixture, taking every downloaded file with it, so no test sees another's
    // files.
    QTemporaryDir downloads_;
};

TEST_F(EverydayTest, ADownloadLandsWholeInTheDownloadFolderAndAClashGetsANumber) {
    // Both downloads use the same address, so the second one's file name clashes with the first's.
    const std::string address = kFiles + "report.pdf?size=100000";
    TDownload* first = StartDownload(address);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Ends(first, TDownload::State::Completed)) << first->Error().toStdString();
    // The second download starts only after the first completed, so "report.pdf" already exists
    // and the new file gets the " (1)" number before its extension.
    TDownload* second = StartDownload(address);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Ends(second, TDownload::State::Completed)) << second->Error().toStdString();

    EXPECT_EQ(first->FileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(second->FileName(), QStringLiteral("report (1).pdf"));
    EXPECT_EQ(FilesThere(),
              (QStringList{QStringLiteral("report (1).pdf"), QStringLiteral("report.pdf")}));
    const QByteArray expected = ExpectedContent(100000);
    EXPECT_EQ(ReadAll(first->FilePath()), expected);
    EXPECT_EQ(ReadAll(second->FilePath()), expected);

    // The panel came up with both, finished, offering to open them.
    TDownloadsPanel* panel = window_->Features->DownloadsPanel();
    // The panel came up on its own; the test never opened it.
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->Rows().size(), 2);
    for (TDownloadRow* row : panel->Rows()) {
        // A finished row hides Cancel and shows Open and Show in folder.
        EXPECT_FALSE(row->B_Cancel->isVisible());
        EXPECT_TRUE(row->B_Open->isVisible());
        EXPECT_TRUE(row->B_ShowInFolder->isVisible());
    }
}

TEST_F(EverydayTest, ADownloadGoesOnWhenItsTabClosesAndIsNeverPartialUnderItsName) {
    // About two seconds long: 16 chunks with a pause between them.
    TDownload* item = StartDownload(kFiles + "big.bin?size=262144&pause-ms=120");
    ASSERT_NE(item, nullptr);
    // Waiting for the first bytes makes sure the tab closes while the transfer is still under way.
    ASSERT_TRUE(WaitFor([&] { return item->ReceivedBytes() > 0; }));
    ASSERT_EQ(item->CurrentState(), TDownload::State::Running);
    // Only the partial file (and whatever the engine writes beside it) is there.
    ASSERT_FALSE(FilesThere().isEmpty());
    for (const QString& name : FilesThere()) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("big.bin.part"))) << name.toStdString();
    }

    // Closes the download's own tab, the only one open, which leaves no page at all.
    window_->Page_IE->ClosePage(window_->Page_IE->IndexOf(Active()));
    ASSERT_EQ(window_->Page_IE->PageCount(), 0);
    ASSERT_TRUE(Ends(item, TDownload::State::Completed)) << item->Error().toStdString();
    // After completion only the final name remains and no .part file is left behind.
    EXPECT_EQ(FilesThere(), QStringList{QStringLiteral("big.bin")});
    EXPECT_EQ(ReadAll(item->FilePath()), ExpectedContent(262144));
}

TEST_F(EverydayTest, CancellingInThePanelLeavesNoFile) {
    // Pauses of 500 ms between chunks leave ample time to cancel before the transfer ends.
    TDownload* item = StartDownload(kFiles + "slow.zip?size=262144&pause-ms=500");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor([&] { return item->ReceivedBytes() > 0; }));
    // value(0) gives null rather than an out-of-range access when the panel has no rows.
    TDownloadRow* row = window_->Features->DownloadsPanel()->Rows().value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->B_Cancel->isVisible());
    EXPECT_FALSE(row->B_Open->isVisible());
    row->B_Cancel->click();
    // Checked straight after the click with no wait: the item's state changes synchronously on
    // Cancel.
    EXPECT_EQ(item->CurrentState(), TDownload::State::Cancelled);
    // The engine removes its own file a moment later.
    EXPECT_TRUE(WaitFor([&] { return FilesThere().isEmpty(); }))
        << FilesThere().join(' ').toStdString();
    // The row's status label shows the cancelled text after the click.
    EXPECT_EQ(row->Status->text(), QStringLiteral("已取消"));
}

const std::string kHome = "http://www.kelbo.com/";
const QString kHomeTitle = QStringLiteral("Kelbo 返利网 - 首页");
// A product page the sandbox serves through its proxy; the titles below are what those pages
// carry.
const std::string kProduct = "http://item.taobao.com/item.htm?id=520000000001";
const QString kProductTitle = QStringLiteral("纯棉短袖T恤 男款 夏季新品");

// A plain test with no window; it calls AddressToUrl directly.
TEST(Addresses, AnAddressWithoutASchemeIsCompletedWithHttp) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.kelbo.com/read.php?id=29", "http://www.kelbo.com/read.php?id=29"},
        {"kelbo.com", "http://kelbo.com"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"localhost:8080", "http://localhost:8080"},
        {"http://www.kelbo.com/", "http://www.kelbo.com/"},
        {"https://a.b/c?d=1", "https://a.b/c?d=1"},
        {"about:blank", "about:blank"},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(AddressToUrl(QString::fromUtf8(address)), QUrl(QString::fromUtf8(expected)))
            << address;
    }
}

TEST_F(EverydayTest, AShortcutWithoutASchemeOpensItsPage) {
    // The tab id is taken from the session counter before opening, so Title can look up this very
    // tab.
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab("www.kelbo.com/", id);
    // Title(id) is compared with the GBK form of the title, so the session holds titles in that
    // encoding.
    EXPECT_TRUE(WaitFor([&] { return Title(id) == ToGbk(kHomeTitle); }));
}

TEST_F(EverydayTest, TheStatusLineFollowsLoading) {
    TWebView* browser = Open(kHome, kHomeTitle);
    // Waiting for the done text of the first load first means the connection below records only
    // the second load.
    EXPECT_TRUE(WaitFor([&] { return window_->L_State->text() == QStringLiteral("完成"); }))
        << window_->L_State->text().toStdString();
    QStringList seen;
    // Records the status text at each progress step; only the texts seen while loading can show
    // the "opening" line with its address.
    QObject::connect(browser->page(), &QWebEnginePage::loadProgress, window_.get(),
                     [&] { seen << window_->L_State->text(); });
    // The spy exists before load is called, so the finished signal cannot slip past it.
    QSignalSpy finished(browser->page(), &QWebEnginePage::loadFinished);
    browser->load(QUrl(QString::fromStdString(kProduct)));
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(window_->L_State->text(), QStringLiteral("完成"));
    const QString loading = QStringLiteral("正在打开网页 ") + QString::fromStdString(kProduct);
    // Any one recorded text starting with the loading prefix and the address is enough; the exact
    // number of progress steps varies.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const QString& text) {
        return text.startsWith(loading);
    })) << seen.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(EverydayTest, AKilledPageShowsTheCrashPageAndReloadBringsItBack) {
    TWebView* other = Open(kHome, kHomeTitle);
    TWebView* crashing = Open("http://item.taobao.com/item.htm?id=520000000001",
                              QStringLiteral("纯棉短袖T恤 男款 夏季新品"));
    // A pid of zero or less would mean no render process, and then there would be nothing to kill.
    const qint64 pid = crashing->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(NoticeShown(crashing));

    // SIGKILL ends the render process at once, without any chance to clean up, which the engine
    // reports as a crash.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(crashing); }));
    const TPageNotice* notice = TBrowserFeatures::Notice(crashing);
    EXPECT_EQ(notice->Title->text(), QStringLiteral("这个网页崩溃了"));
    // The crash notice covers exactly the view's rectangle.
    EXPECT_EQ(notice->geometry(), crashing->rect());
    // The other tab, in a process of its own, goes on.
    if (other->page()->renderProcessPid() != pid) {
        EXPECT_FALSE(NoticeShown(other));
    }

    QPushButton* reload = NoticeButton(crashing, "B_Reload");
    ASSERT_NE(reload, nullptr);
    EXPECT_TRUE(reload->isVisible());
    EXPECT_TRUE(reload->isDefault());
    // While the crash notice is shown, the status line is empty.
    EXPECT_EQ(window_->L_State->text(), QString());
    reload->click();
    ASSERT_TRUE(WaitFor([&] {
        return !crashing->page()->isLoading() &&
               crashing->title() == QStringLiteral("纯棉短袖T恤 男款 夏季新品");
    })) << crashing->title().toStdString();
    EXPECT_FALSE(NoticeShown(crashing));
    // Reload brings the page back in a new render process, with a different pid.
    EXPECT_NE(crashing->page()->renderProcessPid(), pid);
}

// Only a TLS handshake with the site can raise its certificate's question, so
// the typed https address reached the engine as https, for that host.
TEST_F(EverydayTest, ATypedHttpsAddressGoesOutAsHttps) {
    kelbo::sandbox::SelfSignedSite site;
    TWebView* browser = Open(kHome, kHomeTitle);
    // E_Addr is a combo box; its line edit gets the text and a Return key press, just as typing
    // would.
    QLineEdit* edit = window_->E_Addr->lineEdit();
    edit->setFocus();
    edit->setText(QString::fromStdString(site.Url("/typed")));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }))
        << browser->url().toString().toStdString();
    EXPECT_TRUE(
        TBrowserFeatures::Notice(browser)->Text->text().startsWith(QStringLiteral("127.0.0.1 ")));
    NoticeButton(browser, "B_Back")->click();
}

TEST_F(EverydayTest, AnUntrustedCertificateShowsOurPageBackByDefaultContinueForTheRun) {
    kelbo::sandbox::SelfSignedSite site;
    const QUrl untrusted(QString::fromStdString(site.Url("/secret")));
    TWebView* browser = Open(kHome, kHomeTitle);

    // Back: the page before stays, nothing of the site is shown.
    browser->load(untrusted);
    // The self-signed certificate raises the notice before anything of the site is shown.
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    const TPageNotice* notice = TBrowserFeatures::Notice(browser);
    EXPECT_TRUE(notice->Text->text().startsWith(QStringLiteral("127.0.0.1 ")))
        << notice->Text->text().toStdString();
    QPushButton* back = NoticeButton(browser, "B_Back");
    ASSERT_NE(back, nullptr);
    // Back is the default button, so Enter chooses it.
    EXPECT_TRUE(back->isDefault());
    back->click();
    // Back returns to the home page: the address is kHome again and loading has stopped.
    ASSERT_TRUE(WaitFor([&] {
        return !browser->page()->isLoading() &&
               browser->url() == QUrl(QString::fromStdString(kHome));
    })) << browser->url().toString().toStdString();
    EXPECT_EQ(browser->title(), kHomeTitle);
    EXPECT_FALSE(NoticeShown(browser));

    // Continue anyway: the site's page, and no question for that host again.
    browser->load(untrusted);
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    NoticeButton(browser, "B_Continue")->click();
    ASSERT_TRUE(WaitFor([&] { return browser->title() == QStringLiteral("自签名证书的网站"); }));
    EXPECT_FALSE(NoticeShown(browser));
    // A new tab on another path of the same site shows no notice: the exception holds for the host
    // for the rest of the run.
    TWebView* again = Open(site.Url("/again"), QStringLiteral("自签名证书的网站"));
    EXPECT_FALSE(NoticeShown(again));
}

// "仍然继续" trusts one host, one port and one certificate; while such a page
// is shown the address says "不安全".
TEST_F(EverydayTest, AnExceptionCoversOnePortAndCertificateAndMarksThePage) {
    kelbo::sandbox::SelfSignedSite first;
    kelbo::sandbox::SelfSignedSite second;  // same host, another port and certificate
    // The mark exists from the start with its text set, but it is visible only while the current
    // page is shown through an exception.
    const QLabel* mark = window_->Features->InsecureMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(), QStringLiteral("不安全"));
    TWebView* browser = Open(kHome, kHomeTitle);
    EXPECT_FALSE(mark->isVisible());

    browser->load(QUrl(QString::fromStdString(first.Url("/"))));
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    NoticeButton(browser, "B_Continue")->click();
    ASSERT_TRUE(WaitFor([&] { return browser->title() == QStringLiteral("自签名证书的网站"); }));
    EXPECT_TRUE(mark->isVisible());
    // A left text margin keeps the address text clear of the mark; with the mark hidden, the
    // margin is zero again.
    EXPECT_GT(window_->E_Addr->lineEdit()->textMargins().left(), 0);

    // The other port asks again, whatever was accepted for the first.
    browser->load(QUrl(QString::fromStdString(second.Url("/"))));
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    NoticeButton(browser, "B_Back")->click();
    ASSERT_TRUE(WaitFor([&] { return !NoticeShown(browser); }));

    // A page that is not shown through an exception has no mark.
    Open(kHome, kHomeTitle);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(window_->E_Addr->lineEdit()->textMargins().left(), 0);
    // Tab 0 went back to the first site's page, which was shown through the exception, so the mark
    // follows the current tab and reappears.
    window_->Page_IE->TabRow()->setCurrentIndex(0);  // back to the first site's tab
    ASSERT_TRUE(WaitFor([&] { return mark->isVisible(); }));
}

// The engine would show the certificate accepted on one port on every other
// port of the host without asking: another port showing the very same
// certificate asks again, "返回" leaves it, "仍然继续" covers that port.
TEST_F(EverydayTest, TheSameCertificateOnAnotherPortAsksAgain) {
    kelbo::sandbox::SelfSignedSite first;
    // Built from `first`, it serves the same certificate on another port, as its comment says.
    kelbo::sandbox::SelfSignedSite second(first);  // the same certificate
    TWebView* browser = Open(kHome, kHomeTitle);
    browser->load(QUrl(QString::fromStdString(first.Url("/first"))));
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    NoticeButton(browser, "B_Continue")->click();
    ASSERT_TRUE(WaitFor([&] { return browser->title() == QStringLiteral("自签名证书的网站"); }));

    const QUrl other(QString::fromStdString(second.Url("/second")));
    browser->load(other);
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    // The notice text contains the second site's port number, which tells the two ports apart.
    EXPECT_TRUE(TBrowserFeatures::Notice(browser)->Text->text().contains(
        QStringLiteral("%1").arg(second.Port())));
    NoticeButton(browser, "B_Back")->click();
    // Back returns to the first port's page, not to the home page.
    ASSERT_TRUE(WaitFor([&] {
        return !NoticeShown(browser) && !browser->page()->isLoading() &&
               browser->url() == QUrl(QString::fromStdString(first.Url("/first")));
    })) << browser->url().toString().toStdString();

    browser->load(other);
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(browser); }));
    NoticeButton(browser, "B_Continue")->click();
    // Continue now admits the second port too, and its page loads without a notice.
    ASSERT_TRUE(WaitFor([&] {
        return browser->url() == other && !browser->page()->isLoading() &&
               browser->title() == QStringLiteral("自签名证书的网站");
    })) << browser->url().toString().toStdString();
    EXPECT_FALSE(NoticeShown(browser));
    // The first port still shows without a question.
    TWebView* again = Open(first.Url("/again"), QStringLiteral("自签名证书的网站"));
    EXPECT_FALSE(NoticeShown(again));
}

// The browser's database as another program holds it, or damaged: the window
// says what does not work this run, and where a damaged file went.
class DatabaseNoticeTest : public kelbo::test::WindowTest {
  protected:
    DatabaseNoticeTest() { UseOwnDataFolder(); }
    // Creates the data folder, so the test can write its database file before the browser ever
    // does.
    std::filesystem::path DatabaseFile() const {
        const std::filesystem::path folder(
            QFile::encodeName(kelbo::UserDataFolder()).toStdString());
        std::filesystem::create_directories(folder);
        return folder / kelbo::store::kDatabaseFileName;
    }
    QString NoticeText() const {
        const TWindowNotice* notice = TWindowNotice::Of(window_.get());
        // Empty when no notice exists or it is hidden; after a close the result is therefore an
        // empty string.
        return notice != nullptr && notice->isVisible() ? notice->Text->text() : QString();
    }
};

TEST_F(DatabaseNoticeTest, AHeldDatabaseIsLeftAndTheWindowSaysSo) {
    const std::filesystem::path file = DatabaseFile();
    // A real database file is written first, so the held file is a valid database rather than a
    // damaged one.
    kelbo::store::Database::Open(file)->Bookmarks().AddOrEdit("http://www.jd.com/", "京东");
    kelbo::store::Connection holder(file, SQLITE_OPEN_READWRITE);
    // Exclusive locking mode together with an open exclusive transaction that writes keeps
    // SQLite's lock held for as long as `holder` lives, so the browser cannot open the file.
    holder.Exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM history;");
    ShowWindow();
    // With the database held, the window runs without a store.
    EXPECT_EQ(window_->Store(), nullptr);
    EXPECT_TRUE(NoticeText().startsWith(QStringLiteral("历史记录和收藏暂时无法使用")))
        << NoticeText().toStdString();
    // A held file is left in place, so the notice never speaks of moving it.
    EXPECT_FALSE(NoticeText().contains(QStringLiteral("移到")));
    OpenTitled(kHome, kHomeTitle);  // the browser runs on without it
    QPushButton* close = TWindowNotice::Of(window_.get())->findChild<QPushButton*>("B_Close");
    ASSERT_NE(close, nullptr);
    // Closing the notice hides it, and NoticeText then reads empty.
    close->click();
    EXPECT_EQ(NoticeText(), QString());
}

TEST_F(DatabaseNoticeTest, ADamagedDatabaseIsSetAsideAndTheWindowSaysWhere) {
    const std::filesystem::path file = DatabaseFile();
    // Text that is not SQLite, so opening the file fails as damaged.
    std::ofstream(file) << "not a database at all\n";
    ShowWindow();
    // Unlike a held file, a damaged one is moved away and a new store is made, so Store is
    // non-null.
    ASSERT_NE(window_->Store(), nullptr);
    // KeptAside is the path the damaged file was moved to; the notice has to name it.
    const QString aside = QFile::decodeName(window_->Store()->KeptAside().c_str());
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(NoticeText().contains(aside)) << NoticeText().toStdString();
}

// Keys go to the window as the user types them; its shortcuts need it active.
class ShortcutTest : public EverydayTest {
  protected:
    // Runs after EverydayTest's constructor has shown the window; without activation the key
    // presses would not reach the window's shortcuts.
    ShortcutTest() { EXPECT_TRUE(ActivateWindow()); }
    // The index of the current tab, compared against each expected position below.
    int ActiveIndex() const { return window_->Page_IE->IndexOf(Active()); }
    int Pages() const { return window_->Page_IE->PageCount(); }
};

TEST_F(ShortcutTest, TabsAreSwitchedClosedReopenedAndOpenedFromTheKeyboard) {
    Open(kHome, kHomeTitle);
    Open(kProduct, kProductTitle);
    // The empty title only waits for the page to open, whatever its title.
    Open(kHome + "read.php?id=29", QString());
    ASSERT_EQ(Pages(), 3);

    // With three tabs, Ctrl+1 picks the first and Ctrl+9 the last (index 2); Ctrl+Tab moves to the
    // next tab and wraps from last to first; Qt reports Shift+Tab as Key_Backtab, which moves to
    // the previous tab.
    const std::pair<std::function<void()>, int> switches[] = {
        {[&] { PressKey(Qt::Key_1, Qt::ControlModifier); }, 0},
        {[&] { PressKey(Qt::Key_Tab, Qt::ControlModifier); }, 1},
        {[&] { PressKey(Qt::Key_9, Qt::ControlModifier); }, 2},
        {[&] { PressKey(Qt::Key_Tab, Qt::ControlModifier); }, 0},  // wraps
        {[&] { PressKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }, 2},
        {[&] { PressKey(Qt::Key_2, Qt::ControlModifier); }, 1},
    };
    for (const auto& [press, index] : switches) {
        press();
        ASSERT_EQ(ActiveIndex(), index);
        // The window followed, as after a click on the tab.
        EXPECT_EQ(window_->CurrentWB(), Active()->Browser());
    }
    // The loop ends on index 1, the product tab, so the session's current address is the
    // product's.
    EXPECT_EQ(window_->Session().CurrentUrl(), kProduct);

    // Ctrl+W closes the active product tab, and Ctrl+Shift+T below reopens it with its page.
    PressKey(Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(Pages(), 2);
    EXPECT_NE(window_->Session().CurrentUrl(), kProduct);
    PressKey(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Pages(), 3);
    EXPECT_TRUE(WaitFor([&] { return Active()->Browser()->title() == kProductTitle; }));

    // Ctrl+T adds a tab at the end (index 3) and puts focus in the address bar, ready for typing.
    PressKey(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Pages(), 4);
    EXPECT_EQ(ActiveIndex(), 3);
    EXPECT_TRUE(window_->E_Addr->lineEdit()->hasFocus());
}

TEST_F(ShortcutTest, AddressBarHistoryAndReloadKeys) {
    TWebView* browser = Open(kHome, kHomeTitle);
    browser->load(QUrl(QString::fromStdString(kProduct)));
    ASSERT_TRUE(WaitFor([&] { return browser->title() == kProductTitle; }));

    // Ctrl+L and Alt+D both focus the address bar with its whole text selected; focus moves to the
    // page and the selection is cleared first, so each check sees only that key's effect.
    for (const auto& [key, modifier] :
         {std::pair{Qt::Key_L, Qt::ControlModifier}, std::pair{Qt::Key_D, Qt::AltModifier}}) {
        browser->setFocus();
        window_->E_Addr->lineEdit()->deselect();
        PressKey(key, modifier);
        EXPECT_TRUE(window_->E_Addr->lineEdit()->hasFocus());
        EXPECT_EQ(window_->E_Addr->lineEdit()->selectedText(), window_->E_Addr->currentText());
    }

    // Alt+Left goes back to the home page, and Alt+Right goes forward again to the product.
    PressKey(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return browser->title() == kHomeTitle; }));
    PressKey(Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(WaitFor(
        [&] { return browser->title() == kProductTitle && !browser->page()->isLoading(); }));

    // Ctrl+R and F5 each start a new load; a fresh spy per key keeps the first reload from
    // counting for the second.
    for (Qt::Key key : {Qt::Key_R, Qt::Key_F5}) {
        browser->setFocus();
        QSignalSpy started(browser->page(), &QWebEnginePage::loadStarted);
        PressKey(key, key == Qt::Key_R ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_TRUE(WaitFor([&] { return !started.isEmpty(); })) << key;
        EXPECT_TRUE(WaitFor([&] { return !browser->page()->isLoading(); }));
    }
}

TEST_F(ShortcutTest, ZoomIsRememberedPerSiteAcrossTabsAndWindows) {
    TWebView* home = Open(kHome, kHomeTitle);
    // Ctrl+= and Ctrl++ both zoom in; two steps from 1.0 end at 1.25, while one step out from 1.0
    // ends at 0.9, so the steps are not a fixed increment.
    PressKey(Qt::Key_Equal, Qt::ControlModifier);
    PressKey(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(home->zoomFactor(), 1.25);

    // Same host as the home page, so the new tab takes on the zoom already chosen for that site.
    TWebView* article = Open(kHome + "read.php?id=29", QString());
    EXPECT_TRUE(WaitFor([&] { return article->zoomFactor() == 1.25; })) << article->zoomFactor();
    TWebView* product = Open(kProduct, kProductTitle);
    EXPECT_TRUE(WaitFor([&] { return !product->page()->isLoading(); }));
    // A different host keeps the default zoom.
    EXPECT_DOUBLE_EQ(product->zoomFactor(), 1.0);
    PressKey(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(product->zoomFactor(), 0.9);

    // A window of a later run finds both.
    ShowWindow();
    TWebView* again = Open(kHome, kHomeTitle);
    EXPECT_TRUE(WaitFor([&] { return again->zoomFactor() == 1.25; })) << again->zoomFactor();
    again = Open(kProduct, kProductTitle);
    EXPECT_TRUE(WaitFor([&] { return again->zoomFactor() == 0.9; })) << again->zoomFactor();
    ASSERT_TRUE(ActivateWindow());
    // Ctrl+0 resets the current page, and the value stored for the site goes back to 1.0 as well.
    PressKey(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window_->CurrentWB()->zoomFactor(), 1.0);
    EXPECT_DOUBLE_EQ(window_->Features->Zoom()->For(QUrl(QString::fromStdString(kProduct))), 1.0);
}

TEST_F(ShortcutTest, FindInPageCountsMatchesAndStepsThroughThem) {
    // Searching ignores case, so "apple" matches "apple", "Apple" and "pineapple": three matches;
    // "basket" matches "Basket" once.
    kelbo::test::LocalSite site(
        {{"/fruit", kelbo::test::Page(
                        "Fruit", "<h1>Basket</h1><p>apple pear</p><p>Apple</p><p>pineapple</p>")}});
    TWebView* browser = Open(site.Url("/fruit"), QStringLiteral("Fruit"));
    // The engine finds nothing until the page has been laid out and shown;
    // wait for that as a user would before typing.
    int found = 0;
    // The search is asked again every round, and qWait gives its callback time to run, until the
    // laid-out page reports its single match.
    ASSERT_TRUE(WaitFor([&] {
        browser->page()->findText(
            QStringLiteral("basket"), {},
            [&](const QWebEngineFindTextResult& r) { found = r.numberOfMatches(); });
        QTest::qWait(100);
        return found == 1;
    }));
    // An empty search clears that probe's highlight, so the bar starts from nothing.
    browser->page()->findText(QString());
    PressKey(Qt::Key_F, Qt::ControlModifier);
    TFindBar* bar = window_->Features->FindBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->E_Find->hasFocus());

    // Typing into the bar searches as the user types; the count then reads current match over
    // total.
    QTest::keyClicks(bar->E_Find, QStringLiteral("apple"));
    ASSERT_TRUE(WaitFor([&] { return bar->L_Matches->text() == QStringLiteral("1/3"); }))
        << bar->L_Matches->text().toStdString();
    // Return steps forward and wraps from 3 back to 1; Shift+Return steps backward from 1 to 3.
    const std::pair<Qt::KeyboardModifiers, QString> steps[] = {
        {Qt::NoModifier, QStringLiteral("2/3")},
        {Qt::NoModifier, QStringLiteral("3/3")},
        {Qt::NoModifier, QStringLiteral("1/3")},  // wraps
        {Qt::ShiftModifier, QStringLiteral("3/3")},
    };
    for (const auto& [modifiers, expected] : steps) {
        PressKey(Qt::Key_Return, modifiers);
        ASSERT_TRUE(WaitFor([&] { return bar->L_Matches->text() == expected; }))
            << expected.toStdString() << " " << bar->L_Matches->text().toStdString();
    }
    // Appending "x" makes "applex", which matches nothing, so the bar shows its no-result text.
    QTest::keyClicks(bar->E_Find, QStringLiteral("x"));
    ASSERT_TRUE(WaitFor([&] { return bar->L_Matches->text() == QStringLiteral("无结果"); }));

    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // Closing the bar does not reload the page.
    EXPECT_FALSE(browser->page()->isLoading());
}

TEST_F(ShortcutTest, F11PutsThePageAloneOnTheScreenAndEscBringsItBack) {
    TWebView* browser = Open(kHome, kHomeTitle);
    // The view's parent in its tab, recorded so the test can check the view returns to exactly it.
    QWidget* sheet = browser->parentWidget();
    TFullScreen* fullScreen = window_->Features->FullScreen();
    // Both F11 and Esc must leave full screen, each tried from a fresh F11.
    for (Qt::Key leave : {Qt::Key_F11, Qt::Key_Escape}) {
        PressKey(Qt::Key_F11);
        ASSERT_EQ(fullScreen->Browser(), browser);
        QWidget* stage = fullScreen->Stage();
        EXPECT_EQ(browser->window(), stage);
        EXPECT_TRUE(stage->isFullScreen());
        // The stage has to be the active window before keyClick, or the key would not reach its
        // shortcut.
        ASSERT_TRUE(QTest::qWaitForWindowActive(stage));
        QTest::keyClick(stage, leave);
        EXPECT_EQ(fullScreen->Stage(), nullptr);
        // Leaving full screen puts the view back under its old parent and shows it again.
        EXPECT_EQ(browser->parentWidget(), sheet);
        EXPECT_TRUE(browser->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    // Back in its tab, the page goes on working.
    browser->load(QUrl(QString::fromStdString(kProduct)));
    EXPECT_TRUE(WaitFor([&] { return browser->title() == kProductTitle; }));
    // After the round trips, the window still treats this view as its current browser.
    EXPECT_EQ(window_->CurrentWB(), browser);
}

TEST_F(ShortcutTest, APageAsksForFullScreenAndEscLeavesIt) {
    // The button covers the whole viewport, so a click at the view's centre always hits it; the
    // script puts the full-screen state into the title.
    kelbo::test::LocalSite site(
        {{"/video", kelbo::test::Page("video",
                                      "<button id='b' style='position:fixed;inset:0' "
                                      "onclick='document.documentElement.requestFullscreen()'>"
                                      "full screen</button><script>document.onfullscreenchange = "
                                      "() => document.title = document.fullscreenElement ? "
                                      "'full' : 'window';</script>")}});
    TWebView* browser = Open(site.Url("/video"), QStringLiteral("video"));
    TFullScreen* fullScreen = window_->Features->FullScreen();
    // A user's click: the page may not go full screen on its own.
    QWidget* input = browser;
    while (input->focusProxy() != nullptr) input = input->focusProxy();
    QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
    ASSERT_TRUE(WaitFor([&] { return fullScreen->Browser() == browser; }));
    EXPECT_TRUE(fullScreen->Stage()->isFullScreen());
    // The page itself reports that it has entered full screen.
    EXPECT_TRUE(WaitFor([&] { return browser->title() == QStringLiteral("full"); }));

    ASSERT_TRUE(QTest::qWaitForWindowActive(fullScreen->Stage()));
    QTest::keyClick(fullScreen->Stage(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return fullScreen->Stage() == nullptr; }));
    EXPECT_EQ(browser->window(), window_.get());
    // The page heard it, too.
    EXPECT_TRUE(WaitFor([&] { return browser->title() == QStringLiteral("window"); }));
}

TEST_F(ShortcutTest, CtrlSSavesThePageAsPdfWhereTheUserChose) {
    TWebView* browser = Open(kHome, kHomeTitle);
    const QString path = downloads_.path() + QStringLiteral("/home.pdf");
    QString suggested;
    QTimer answer;
    // The save dialog runs modally and blocks, so a 50 ms timer polls for it and answers it from
    // inside the event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->isHidden()) return;
        answer.stop();
        // The suggested name is read before the path is typed over it.
        suggested = dialog->selectedFiles().value(0);
        // Typed into its name field, as the user would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // If the name field is not found, the dialog is accepted with the name it suggested.
        if (name != nullptr) name->setText(path);
        // As its Save button does (the slot is not public).
        QMetaObject::invokeMethod(dialog, "accept");
    });
    answer.start(50);
    QSignalSpy finished(browser->page(), &QWebEnginePage::pdfPrintingFinished);
    browser->setFocus();
    PressKey(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }));
    // pdfPrintingFinished carries the file path first and success second.
    EXPECT_TRUE(finished.first().value(1).toBool());
    // The suggested file name is the page title with ".pdf" appended.
    EXPECT_TRUE(suggested.endsWith(kHomeTitle + QStringLiteral(".pdf"))) << suggested.toStdString();
    EXPECT_EQ(finished.first().value(0).toString().toStdString(), path.toStdString());
    // The written file starts with the PDF header.
    EXPECT_TRUE(ReadAll(path).startsWith("%PDF-"));
}

// Answers the login dialogs as a user would, each with the next of `answers`
// ({user, password}; empty: cancel), and keeps the texts they showed.
class LoginAnswers {
  public:
    // Every 50 ms, looks for a visible modal login dialog and answers it with the front answer,
    // consuming answers in order; once none are left, dialogs are left open.
    explicit LoginAnswers(std::vector<std::pair<QString, QString>> answers)
        : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<TAuthDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->isHidden() || answers_.empty()) return;
            // Each prompt text is recorded before its answer, so texts has one entry per answered
            // dialog.
            texts << dialog->L_Text->text();
            const auto [user, password] = answers_.front();
            answers_.erase(answers_.begin());
            // An empty user name cancels the dialog instead of filling it in.
            if (user.isEmpty()) return dialog->reject();
            dialog->E_User->setText(user);
            dialog->E_Password->setText(password);
            dialog->accept();
        });
        timer_.start(50);
    }
    bool AllUsed() const { return answers_.empty(); }
    // The prompts, in the order the dialogs showed them.
    QStringList texts;

  private:
    std::vector<std::pair<QString, QString>> answers_;
    // Declared last, so it is destroyed first and stops before answers_ goes.
    QTimer timer_;
};

TEST_F(EverydayTest, APageBehindALoginAsksCancelShowsTheRefusalAndThePasswordOpensIt) {
    const std::string members = "http://members.kelbo.com/area";
    {
        LoginAnswers cancel({{QString(), QString()}});
        // Cancelling leaves the server's refusal page, whose title is the one awaited here.
        TWebView* browser = Open(members, QStringLiteral("需要登录"));
        EXPECT_TRUE(cancel.AllUsed());
        // The prompt names the host and the realm the server sent.
        EXPECT_EQ(cancel.texts, QStringList{QStringLiteral(
                                    "members.kelbo.com 要求输入用户名和密码（Kelbo members）。")});
        EXPECT_TRUE(WaitFor([&] { return !browser->page()->isLoading(); }));
    }
    LoginAnswers right({{QStringLiteral("kelbo"), QStringLiteral("secret")}});
    // The right user and password open the members' page.
    TWebView* browser = Open(members, QStringLiteral("会员专区"));
    EXPECT_TRUE(right.AllUsed());
    EXPECT_EQ(browser->title(), QStringLiteral("会员专区"));
}

// A page that asks to show notifications and puts the answer in its title.
const std::string kAsksForNotifications = kelbo::test::Page(
    "asking", "<script>Notification.requestPermission().then(r => document.title = r);</script>");

TEST_F(EverydayTest, APermissionIsAskedOnceAndTheAnswerRemembered) {
    // Two sites on the same host but different ports; each keeps its own stored answer.
    kelbo::test::LocalSite allowing({{"/ask", kAsksForNotifications}});
    kelbo::test::LocalSite denying({{"/ask", kAsksForNotifications}});
    const std::pair<const kelbo::test::LocalSite*, const char*> answers[] = {{&allowing, "B_Allow"},
                                                                             {&denying, "B_Deny"}};
    // Maps each button to the result the page receives in its title.
    const auto answerIn = [](const char* button) {
        return QString::fromLatin1(button == std::string("B_Allow") ? "granted" : "denied");
    };
    for (const auto& [site, button] : answers) {
        TWebView* browser = Open(site->Url("/ask"), QStringLiteral("asking"));
        TPermissionBar* bar = TSitePermissions::Bar(browser);
        ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
        EXPECT_EQ(bar->Text->text(), QStringLiteral("127.0.0.1 想要向你显示通知"));
        bar->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        EXPECT_TRUE(WaitFor([&] { return browser->title() == answerIn(button); }))
            << browser->title().toStdString();
        // Answering hides the bar.
        EXPECT_FALSE(bar->isVisible());
    }

    // A window of a later run answers both from what it stored, asking nothing.
    ShowWindow();
    for (const auto& [site, button] : answers) {
        TWebView* browser = Open(site->Url("/ask"), answerIn(button));
        EXPECT_FALSE(TSitePermissions::Bar(browser)->isVisible());
    }

    // Forgotten, the site is asked again.
    auto* forget = window_->Pop_Main->findChild<QAction*>(QStringLiteral("N_ForgetPermissions"));
    ASSERT_NE(forget, nullptr);
    forget->trigger();
    EXPECT_FALSE(window_->Features->Permissions()->Answers().Knows(
        TSitePermissions::SiteOf(QUrl(QString::fromStdString(denying.Url("/"))))));
    EXPECT_TRUE(window_->Features->Permissions()->Answers().Knows(
        TSitePermissions::SiteOf(QUrl(QString::fromStdString(allowing.Url("/"))))));
    // With its answer gone, the denying site is asked again.
    TWebView* again = Open(denying.Url("/ask"), QStringLiteral("asking"));
    EXPECT_TRUE(WaitFor([&] { return TSitePermissions::Bar(again)->isVisible(); }));
}

// The sandbox's own permissions page: a button asks, the bar answers, the
// page learns the answer.
TEST_F(EverydayTest, TheSandboxPermissionsPageAsksThroughTheBar) {
    // The sandbox's own page on localhost, at the port the shared sandbox listens on.
    const std::string page =
        "http://localhost:" + std::to_string(kelbo::test::SandboxWorld::Instance().Port()) +
        "/permissions";
    TWebView* browser = Open(page, QStringLiteral("权限请求"));
    // The notification request is started from the page's button by script rather than by a real
    // click.
    browser->page()->runJavaScript(
        QStringLiteral("document.getElementById('ask-notifications').click()"));
    TPermissionBar* bar = TSitePermissions::Bar(browser);
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    // The bar names the host as "localhost", without the port.
    EXPECT_EQ(bar->Text->text(), QStringLiteral("localhost 想要向你显示通知"));
    bar->findChild<QPushButton*>(QStringLiteral("B_Allow"))->click();
    // The page writes the answer it received into its title.
    EXPECT_TRUE(WaitFor([&] {
        return browser->title() == QStringLiteral("notifications: granted");
    })) << browser->title().toStdString();
}

}  // namespace
