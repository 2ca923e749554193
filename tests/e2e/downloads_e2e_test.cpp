// Downloads as the user meets them, in the real web engine (offscreen) on the
// sandbox's download site: the status line and the address bar, the panel,
// the list across restarts, closing the window during a download, saving a page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <memory>

#include "browser/shell/core/qt_text.h"
#include "browser/shell/downloads/download_guard.h"
#include "browser/shell/downloads/downloads.h"
#include "browser/shell/downloads/downloads_panel.h"
#include "browser/shell/downloads/logic/download_events.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/info_bar.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/store/database.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/page_click.h"
#include "tests/support/sandbox_environment.h"
#include "tests/support/while_modal.h"
#include "tests/support/window_fixture.h"

using kelbo::test::WaitFor;
using kelbo::test::WhileModal;
using namespace kelbo::shell;

namespace {

const std::string kSite = "http://dl.kelbo.com/";
const QString kSiteTitle = QStringLiteral("Kelbo 下载中心");
const std::string kFiles = "http://dl.kelbo.com/files/";
const std::string kHome = "http://www.kelbo.com/";
const QString kHomeTitle = QStringLiteral("Kelbo 返利网 - 首页");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DownloadsTest : public kelbo::test::WindowTest {
  protected:
    DownloadsTest() {
        // A database and a download folder of its own per test.
        UseOwnDataFolder();
        qputenv("XDG_DOWNLOAD_DIR", Folder().toLocal8Bit());
        ShowWindow();
    }

    QString Folder() const { return folder_.path() + QStringLiteral("/saved"); }
    QStringList FilesThere() const {
        return QDir(Folder()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
    TDownloads* Downloads() const { return window_->Features->Downloads(); }
    TDownloadsPanel* Panel() const { return window_->Features->DownloadsPanel(); }
    size_t Count() const { return Downloads() ? Downloads()->Items().size() : 0; }
    TDownload* Newest() const { return Downloads()->Items().back(); }

    // Waits for `count` downloads of this run, the last of them ended as `state`.
    bool EndsAs(size_t count, TDownload::State state) const {
        return WaitFor([&] {
                   return Count() == count && Newest()->CurrentState() != TDownload::State::Running;
               }) &&
               Newest()->CurrentState() == state;
    }
    // The user's click on the page's link.
    void Click(TWebView* browser, const char* id) {
        ASSERT_TRUE(kelbo::test::ClickElement(browser, QLatin1String(id)));
    }
    QString Address() const { return window_->E_Addr->currentText(); }
    QString Status() const { return window_->L_State->text(); }
    static QString StartedText(const QString& name) {
        return QString::fromStdString(DownloadStartedText(name.toStdString(), false));
    }

    QTemporaryDir folder_;
};

TEST_F(DownloadsTest, AFileLinkReadsAsADownloadAndTheAddressBarShowsThePage) {
    const QString site = QString::fromStdString(kSite);
    OpenTitled(kSite, kSiteTitle);
    TWebView* browser = Active()->Browser();

    // A link in the page: its load ends without a page, and that is no failure.
    QSignalSpy ended(browser->page(), &QWebEnginePage::loadFinished);
    Click(browser, "file");
    ASSERT_TRUE(EndsAs(1, TDownload::State::Completed)) << Newest()->Error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(Status(), StartedText(QStringLiteral("kelbo-report.pdf")));
    EXPECT_EQ(Address(), site);
    EXPECT_EQ(Pages(), 1);

    // A typed file address: the address bar goes back to the page the user is on.
    ended.clear();
    window_->E_Addr->setEditText(QString::fromStdString(kFiles + "typed.bin?size=30000"));
    QTest::keyClick(window_->E_Addr->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(EndsAs(2, TDownload::State::Completed)) << Newest()->Error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(Status(), StartedText(QStringLiteral("typed.bin")));
    EXPECT_EQ(Address(), site);
    // Typed again, it downloads again rather than reloading the page.
    window_->E_Addr->setEditText(QString::fromStdString(kFiles + "typed.bin?size=30000"));
    QTest::keyClick(window_->E_Addr->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(EndsAs(3, TDownload::State::Completed)) << Newest()->Error().toStdString();
    EXPECT_EQ(Newest()->FileName(), QStringLiteral("typed (1).bin"));

    // A link into a new tab: the tab that would stay empty goes.
    Click(browser, "new-tab");
    ASSERT_TRUE(EndsAs(4, TDownload::State::Completed)) << Newest()->Error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Pages() == 1; }));
    EXPECT_EQ(Active()->Browser(), browser);
    EXPECT_EQ(Address(), site);
    EXPECT_EQ(Status(), StartedText(QStringLiteral("kelbo-tools.zip")));

    // The file address as the only tab's first page: the tab stays, empty.
    window_->Page_IE->ClosePage(0);
    window_->OpenTab(kFiles + "first.bin?size=30000", window_->Session().TabCounter());
    ASSERT_TRUE(EndsAs(5, TDownload::State::Completed)) << Newest()->Error().toStdString();
    EXPECT_EQ(Pages(), 1);
    EXPECT_TRUE(WaitFor([&] { return Address().isEmpty(); })) << Address().toStdString();
    EXPECT_EQ(Status(), StartedText(QStringLiteral("first.bin")));
}

TEST_F(DownloadsTest, ThePanelHangsUnderItsButtonWithEveryRowsButtonsInSightAndEscClosesIt) {
    const QString longName = QStringLiteral("季度销售报告-") + QString(150, QLatin1Char('x')) +
                             QStringLiteral("-终稿.pdf");
    window_->OpenTab(
        ToGbk(QString::fromStdString(kFiles) + longName + QStringLiteral("?size=20000")),
        window_->Session().TabCounter());
    ASSERT_TRUE(EndsAs(1, TDownload::State::Completed)) << Newest()->Error().toStdString();
    window_->OpenTab(kFiles + "short.zip?size=20000", window_->Session().TabCounter());
    ASSERT_TRUE(EndsAs(2, TDownload::State::Completed)) << Newest()->Error().toStdString();

    TDownloadsPanel* panel = Panel();
    ASSERT_TRUE(panel->isVisible());
    // Inside the window, under the menu button it is opened from, never over the toolbar.
    EXPECT_EQ(panel->parentWidget(), window_.get());
    const QRect button(window_->B_Meun->mapTo(window_.get(), QPoint(0, 0)),
                       window_->B_Meun->size());
    EXPECT_GE(panel->y(), button.bottom());
    EXPECT_NEAR(panel->geometry().right(), button.right(), 4);
    EXPECT_TRUE(window_->rect().contains(panel->geometry()));
    // Tall enough for its two rows: nothing to scroll.
    const QScrollArea* list = panel->findChild<QScrollArea*>();
    EXPECT_FALSE(list->verticalScrollBar()->isVisible())
        << list->viewport()->height() << " for " << list->widget()->height() << " min "
        << list->widget()->minimumSizeHint().height() << " panel " << panel->height();

    const auto rows = panel->Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(panel->findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
    for (TDownloadRow* row : rows) {
        for (QPushButton* command : {row->B_Open, row->B_ShowInFolder}) {
            ASSERT_TRUE(command->isVisible());
            const QRect inPanel(command->mapTo(panel, QPoint(0, 0)), command->size());
            EXPECT_TRUE(inPanel.left() >= 0 && inPanel.right() < panel->width())
                << row->Name->FullText().toStdString() << " at " << inPanel.x() << " "
                << inPanel.width() << " wide in " << panel->width();
        }
    }
    // The long name is cut in the middle, whole in its tooltip; the short one is as it is.
    TDownloadRow* longRow = rows.value(1);
    EXPECT_EQ(longRow->Name->FullText(), longName);
    EXPECT_TRUE(longRow->Name->text().startsWith(QStringLiteral("季度销售报告")));
    EXPECT_TRUE(longRow->Name->text().endsWith(QStringLiteral("终稿.pdf")));
    EXPECT_TRUE(longRow->Name->text().contains(QChar(0x2026)));
    EXPECT_EQ(longRow->Name->toolTip(), longName);
    EXPECT_EQ(rows.value(0)->Name->text(), QStringLiteral("short.zip"));
    EXPECT_TRUE(rows.value(0)->Name->toolTip().isEmpty());

    // Esc closes it wherever the keys are; Ctrl+J and the menu item open it.
    // The window's keys need it active.
    ASSERT_TRUE(ActivateWindow());
    Active()->Browser()->setFocus();
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    PressKey(Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(panel->isVisible());
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    window_->Pop_Main->findChild<QAction*>(QStringLiteral("N_Downloads"))->trigger();
    EXPECT_TRUE(panel->isVisible());
    // A click elsewhere in the window closes it, as a popup.
    QTest::mouseClick(window_->L_State, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    PressKey(Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(panel->B_Close, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(DownloadsTest, TheListOutlivesARestartAndADownloadCutOffLosesOnlyItsPartialFile) {
    OpenTitled(kSite, kSiteTitle);
    Click(Active()->Browser(), "file");
    ASSERT_TRUE(EndsAs(1, TDownload::State::Completed)) << Newest()->Error().toStdString();

    // What a run killed in the middle of two downloads leaves: records still
    // running and their partial files; beside them a file of the user's that
    // happens to have the final name, and a link where a partial file would be.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QString cut = Folder() + QStringLiteral("/cut.bin");
    const QString linked = Folder() + QStringLiteral("/linked.bin");
    const QString outside = folder_.path() + QStringLiteral("/outside.txt");
    for (const QString& path :
         {cut + QStringLiteral(".part"), cut + QStringLiteral(".part.download"), cut, outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("bytes");
    }
    ASSERT_TRUE(QFile::link(outside, linked + QStringLiteral(".part")));
    kelbo::store::DownloadStore& kept = window_->Store()->Downloads();
    for (const QString& path : {cut, linked}) {
        kept.Add({0, QFile::encodeName(path).toStdString(), kFiles + "x",
                  kelbo::store::DownloadState::Running, 5, 1000, std::chrono::system_clock::now()});
    }

    window_.reset();
    ShowWindow();
    OpenTitled(kHome, kHomeTitle);
    ASSERT_NE(Downloads(), nullptr);
    // A few seconds after the start, also with the list never shown.
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(cut + QStringLiteral(".part")); }));
    const auto rows = Panel()->Rows();
    ASSERT_EQ(rows.size(), 3);
    // Newest first: the two cut off, then the finished one of the last run.
    for (TDownloadRow* row : {rows[0], rows[1]}) {
        EXPECT_EQ(row->Item()->CurrentState(), TDownload::State::Failed);
        EXPECT_TRUE(row->Status->FullText().startsWith(QStringLiteral("失败：")))
            << row->Status->FullText().toStdString();
        EXPECT_FALSE(row->B_Open->isVisibleTo(Panel()));
    }
    EXPECT_EQ(rows[2]->Name->FullText(), QStringLiteral("kelbo-report.pdf"));
    EXPECT_EQ(rows[2]->Item()->CurrentState(), TDownload::State::Completed);
    EXPECT_TRUE(rows[2]->B_Open->isVisibleTo(Panel()));
    EXPECT_EQ(ReadAll(rows[2]->Item()->FilePath()).size(), 40000);

    EXPECT_FALSE(QFileInfo::exists(cut + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(cut + QStringLiteral(".part.download")));
    EXPECT_EQ(ReadAll(cut), QByteArray("bytes"));
    EXPECT_TRUE(QFileInfo(linked + QStringLiteral(".part")).isSymLink());
    EXPECT_EQ(ReadAll(outside), QByteArray("bytes"));

    // Cleared, the list stays empty after the next restart too; the files stay.
    Panel()->B_Clear->click();
    EXPECT_TRUE(Panel()->Rows().isEmpty());
    window_.reset();
    ShowWindow();
    OpenTitled(kHome, kHomeTitle);
    EXPECT_TRUE(Panel()->Rows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Folder() + QStringLiteral("/kelbo-report.pdf")));
}

TEST_F(DownloadsTest, ClosingTheWindowDuringADownloadAsksFirst) {
    // Scripts never see the question; a user does.
    const QByteArray toStderr = qgetenv("KELBO_MESSAGES_TO_STDERR");
    qunsetenv("KELBO_MESSAGES_TO_STDERR");
    window_->OpenTab(kFiles + "slow.zip?size=262144&pause-ms=500", window_->Session().TabCounter());
    ASSERT_TRUE(WaitFor([&] { return Count() == 1 && Newest()->ReceivedBytes() > 0; }));
    TDownload* item = Newest();

    QString asked;
    const auto answer = [&asked](const char* button) {
        WhileModal([&asked, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->objectName() != QStringLiteral("QuitQuestion")) return false;
            asked = box->text();
            box->findChild<QPushButton*>(QLatin1String(button))->click();
            return true;
        });
    };
    answer("B_Keep");
    EXPECT_FALSE(window_->close());
    EXPECT_EQ(asked.toStdString(), *QuitQuestion(1));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(item->CurrentState(), TDownload::State::Running);

    answer("B_Quit");
    EXPECT_TRUE(window_->close());
    EXPECT_EQ(item->CurrentState(), TDownload::State::Cancelled);
    EXPECT_TRUE(WaitFor([&] { return FilesThere().isEmpty(); }))
        << FilesThere().join(' ').toStdString();
    // Finished, the window closes without a word.
    qputenv("KELBO_MESSAGES_TO_STDERR", toStderr);
    ShowWindow();
    EXPECT_TRUE(window_->close());
}

TEST_F(DownloadsTest, SavePageWritesOneFileTheEngineOpensAgain) {
    const int32_t id = OpenTitled(kHome, kHomeTitle);
    TWebView* browser = Active()->Browser();
    // The page's context menu offers this action.
    browser->page()->action(QWebEnginePage::SavePage)->trigger();
    ASSERT_TRUE(EndsAs(1, TDownload::State::Completed)) << Newest()->Error().toStdString();
    TDownload* saved = Newest();
    EXPECT_TRUE(saved->SavedPage());
    EXPECT_EQ(saved->FileName(), kHomeTitle + QStringLiteral(".mhtml"));
    EXPECT_EQ(FilesThere(), QStringList{saved->FileName()});
    EXPECT_TRUE(ReadAll(saved->FilePath()).contains("multipart/related"));
    EXPECT_EQ(Status(),
              QString::fromStdString(DownloadStartedText(saved->FileName().toStdString(), true)));
    EXPECT_EQ(Address(), QString::fromStdString(kHome));
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(Url(id), kHome);

    // Opened again from the file, offline of the site, it is the same page.
    const int32_t again = window_->Session().TabCounter();
    window_->OpenTab(ToGbk(QUrl::fromLocalFile(saved->FilePath()).toString()), again);
    EXPECT_TRUE(WaitFor([&] { return Title(again) == ToGbk(kHomeTitle); })) << Title(again);
    QString text;
    // A saved page runs no scripts: its text, as the engine shows it.
    Active()->Browser()->page()->toPlainText([&text](const QString& shown) { text = shown; });
    EXPECT_TRUE(WaitFor([&] { return text.contains(QStringLiteral("购物先来 Kelbo")); }))
        << text.left(200).toStdString();
}

}  // namespace

TEST_F(DownloadsTest, APageDownloadingByItselfGetsOneFileThenTheUserIsAsked) {
    // Clicks a link to a file of its own every 300 ms, eight times.
    kelbo::test::LocalSite site(
        {{"/auto",
          kelbo::test::Page("Auto",
                            "<script>let i = 0; const timer = setInterval(() => {"
                            " const a = document.createElement('a');"
                            " a.href = URL.createObjectURL(new Blob(['file ' + i]));"
                            " a.download = 'auto-' + i + '.txt';"
                            " document.body.appendChild(a); a.click();"
                            " if (++i === 8) { clearInterval(timer); document.title = 'Done'; }"
                            " }, 300);</script>")}});
    const int32_t id = OpenTitled(site.Url("/auto"), QStringLiteral("Auto"));
    TWebView* browser = Sheet(id)->Browser();
    ASSERT_TRUE(EndsAs(1, TDownload::State::Completed)) << Newest()->Error().toStdString();
    TInfoBar* bar = TDownloadGuard::Bar(browser);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }))
        << Count() << " " << FilesThere().join(QLatin1Char(' ')).toStdString() << " "
        << browser->title().toStdString();
    EXPECT_EQ(bar->Text->text(), QStringLiteral("允许此网站下载多个文件？"));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("B_DenyDownloads")),
                      Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(WaitFor([&] { return browser->title() == QStringLiteral("Done"); }));
    QTest::qWait(500);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(FilesThere(), QStringList{QStringLiteral("auto-0.txt")});
    EXPECT_EQ(window_->Features->Permissions()->Answers().Find(
                  TSitePermissions::SiteOf(browser->url()), SitePermission::AutomaticDownloads),
              false);
    EXPECT_FALSE(bar->isVisible()) << "asked once";
}
