// What a user of any browser expects of the address bar and the tabs, with the
// real web engine offscreen: words are searched for on the sandbox's service
// site, pages are served on loopback by the test itself.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QWebEnginePage>
#include <memory>
#include <string>

#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/window/qt_text.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/store/database.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/sandbox_environment.h"
#include "tests/support/window_fixture.h"

using kelbo::test::LocalSite;
using kelbo::test::Page;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

[[maybe_unused]] const auto* const kWorld =
    ::testing::AddGlobalTestEnvironment(new kelbo::test::SandboxWorldEnvironment);

class ConventionsTest : public kelbo::test::WindowTest {
  protected:
    ConventionsTest()
        : site_({{"/", Page("Site root")},
                  {"/dialogs.html", Page("Dialogs")},
                  {"/app", Page("App", "<a id='anchor' name='part'>part</a>")}}) {
        UseOwnDataFolder();
        ShowWindow();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    QLineEdit* Address() const { return window_->E_Addr->lineEdit(); }
    QAbstractItemView* List() const { return window_->E_Addr->completer()->popup(); }
    TWebView* Current() const { return window_->CurrentWB(); }

    // Types into the address bar as a user does, from an empty bar.
    void Type(const QString& text) {
        Address()->setFocus();
        Address()->clear();
        QTest::keyClicks(Address(), text);
    }
    bool Shows(const std::string& address) const {
        return Current() != nullptr && Current()->url().toString().toStdString() == address &&
               !Current()->page()->isLoading();
    }
    void RunScript(const QString& script) { Current()->page()->runJavaScript(script); }

    LocalSite site_;
};

}  // namespace

TEST_F(ConventionsTest, WordsTypedInTheAddressBarAreSearchedForAndHostsAreOpened) {
    const int32_t id = OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    struct Case {
        QString typed;
        std::string address;
    };
    const Case cases[] = {
        {QStringLiteral("连衣裙"), SearchWordsAddress(ToGbk(QStringLiteral("连衣裙")))},
        {QStringLiteral("red dress"), SearchWordsAddress("red dress")},
        // A host with a port and a path, without a scheme, is an address.
        {QString::fromStdString(site_.Url("/dialogs.html").substr(7)), site_.Url("/dialogs.html")},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        QTest::keyClick(Address(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return Shows(c.address); })) << c.address;
        EXPECT_EQ(Current()->Tag(), id) << "in the same tab";
    }
    // The search page is the service's own, and it found the words.
    Type(QStringLiteral("red dress"));
    QTest::keyClick(Address(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor(
        [&] { return Current()->title() == QStringLiteral("搜索：red dress - Kelbo 返利网"); }));

    // The list offers the search as its first row; a click on it searches.
    Type(QStringLiteral("耳机"));
    ASSERT_TRUE(WaitFor([&] { return List()->isVisible(); }));
    EXPECT_EQ(window_->E_Addr->itemText(0), QStringLiteral("搜索 “耳机”"));
    const QRect row = List()->visualRect(List()->model()->index(0, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WaitFor([&] {
        return Shows(SearchWordsAddress(ToGbk(QStringLiteral("耳机"))));
    }));
    EXPECT_FALSE(List()->isVisible());
}

TEST_F(ConventionsTest, ACompleteAddressIsOpenedAsTypedAndEnterClosesTheList) {
    OpenTitled(site_.Url("/dialogs.html"), QStringLiteral("Dialogs"));
    OpenTitled(site_.Url("/app"), QStringLiteral("App"));
    // What the user typed ends in "/": the visited page below it is not offered inline.
    const QString root = QString::fromStdString(site_.Url("/"));
    Type(root);
    EXPECT_EQ(Address()->text(), root);
    EXPECT_FALSE(Address()->hasSelectedText());
    ASSERT_TRUE(WaitFor([&] { return List()->isVisible(); }));
    QTest::keyClick(Address(), Qt::Key_Return);
    EXPECT_FALSE(List()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return Shows(site_.Url("/")); }));
    EXPECT_EQ(Current()->title(), QStringLiteral("Site root"));
}

TEST_F(ConventionsTest, TheAddressBarFollowsThePagesOwnAddressChangesUnlessTheUserTypes) {
    OpenTitled(site_.Url("/app"), QStringLiteral("App"));
    Current()->setFocus();
    const auto shown = [&] { return Address()->text().toStdString(); };

    RunScript(QStringLiteral("history.pushState({}, '', '/app/pushed')"));
    ASSERT_TRUE(WaitFor([&] { return shown() == site_.Url("/app/pushed"); }));
    RunScript(QStringLiteral("history.replaceState({}, '', '/app/replaced?x=1')"));
    ASSERT_TRUE(WaitFor([&] { return shown() == site_.Url("/app/replaced?x=1"); }));
    RunScript(QStringLiteral("location.hash = 'part'"));
    ASSERT_TRUE(WaitFor([&] { return shown() == site_.Url("/app/replaced?x=1#part"); }));

    // Another tab and back: the tab's current address, not the one it titled with.
    OpenTitled(site_.Url("/"), QStringLiteral("Site root"));
    window_->Page_IE->TabRow()->setCurrentIndex(0);
    EXPECT_EQ(shown(), site_.Url("/app/replaced?x=1#part"));

    // What the user is typing stays.
    Type(QStringLiteral("my words"));
    RunScript(QStringLiteral("history.pushState({}, '', '/app/later')"));
    ASSERT_TRUE(WaitFor([&] { return Current()->url().path() == QStringLiteral("/app/later"); }));
    QTest::qWait(100);
    EXPECT_EQ(Address()->text(), QStringLiteral("my words"));
}
