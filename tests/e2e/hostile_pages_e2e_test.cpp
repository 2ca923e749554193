// Pages that try to take the browser over: windows without a click, dialogs
// in a loop, downloads by the hundred. The real web engine offscreen on pages
// the test serves itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/shell/cashback/cashback_controller.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/info_bar.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/page_dialog.h"
#include "browser/shell/tabs/popup_blocker.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/support/gui_wait.h"
#include "tests/support/local_site.h"
#include "tests/support/page_click.h"
#include "tests/support/site_window_fixture.h"

using kelbo::test::ClickElement;
using kelbo::test::Page;
using kelbo::test::WaitFor;
using namespace kelbo::shell;

namespace {

// Each test drives the real browser window against a local site whose pages misbehave on purpose,
// then checks what the user would see. The fixture serves the pages, opens them in tabs and reads
// tab state back through Pages, Title, Url and Sheet. Page dialogs are answered from RunSteps,
// because a dialog's nested loop keeps a plain wait from returning until the dialog is answered.
// DialogOf is the single test for whether a tab shows a dialog, and every step that answers one
// polls it until it returns non-null.
class HostilePageTest : public kelbo::test::SiteWindowTest {
  protected:
    // Each path's script misbehaves in its own way. "/flood" sets its title only after all 1000
    // calls have returned, so that title proves the loop ran to its end. "/alerts" raises a new
    // alert 10 ms after each one is answered and numbers it, so the title reads "Asked n".
    // "/questions" asks confirm, then prompt, then alert, and writes the first two answers into
    // its title before the last dialog appears.
    HostilePageTest()
        : SiteWindowTest(
              {{"/timer", Page("Timer",
                               "<script>setTimeout(() => window.open('/popup'), 50);"
                               "</script>")},
               {"/flood",
                Page("Flood",
                     "<script>for (let i = 0; i < 1000; ++i)"
                     " window.open('/popup?' + i); document.title = 'Flooded';</script>")},
               {"/clicks", Page("Clicks",
                                "<button id='many' style='width:200px;height:80px'"
                                " onclick=\"for (let i = 0; i < 50; ++i)"
                                " window.open('/popup?' + i)\">many</button>")},
               {"/popup", Page("Popup")},
               {"/alerts", Page("Alerts",
                                "<script>let n = 0; function ask() { ++n;"
                                " alert('第 ' + n + ' 次 <b>'); document.title = 'Asked ' + n;"
                                " setTimeout(ask, 10); } setTimeout(ask, 100);</script>")},
               {"/questions",
                Page("Questions",
                     "<script>setTimeout(() => { const sure = confirm('确定吗？');"
                     " const name = prompt('名字', 'x'); document.title = sure + ':' + name;"
                     " alert('bye'); }, 100);</script>")},
               {"/long", Page("Long",
                              "<script>setTimeout(() => { const said ="
                              " prompt('字'.repeat(1e6), 'y'.repeat(1e6));"
                              " document.title = 'answer ' + said.length; }, 100);</script>")},
               // A product page that keeps changing its address and title,
               // while a frame of another site ("localhost": another process,
               // which the question does not hold) asks a question.
               {"/item.taobao.com/item.htm",
                Page("宝贝",
                     "<script>let n = 0; setInterval(() => { ++n;"
                     " history.replaceState(null, '', 'item.htm?id=' + (520000000100 + n));"
                     " document.title = '新款连衣裙 ' + n + '-淘宝网'; }, 100);"
                     " const frame = document.createElement('iframe');"
                     " frame.src = 'http://localhost:' + location.port + '/asking-frame';"
                     " document.body.appendChild(frame);</script>")},
               {"/asking-frame",
                Page("Frame",
                     "<script>setTimeout(() => confirm('留在这里吗？'), 300);</script>")}}) {
        UseOwnDataFolder();
        ShowWindow(nullptr, QSize(1000, 700));
    }

    TWebView* OpenPage(const std::string& path, const QString& title) {
        // The returned id selects the tab sheet; the view handed back is the one the page's
        // scripts run in, which is where the popup blocker's bar is found.
        const int32_t id = OpenTitled(site_.Url(path), title);
        return Sheet(id)->Browser();
    }

    // The page dialog shown over tab `id`, or null.
    TPageDialog* DialogOf(int32_t id) const {
        // Sheet gives null once the tab is closed, so this check keeps a closed tab from being
        // dereferenced.
        TTabSheet* sheet = Sheet(id);
        TPageDialog* dialog = sheet ? sheet->Browser()->Page()->Dialog() : nullptr;
        // A dialog that exists but is hidden counts as none, so a tab in the background reports no
        // dialog even while its page still waits for an answer.
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }

    // A step: "确定" on tab `id`'s dialog once there is one.
    std::function<bool()> OkOnceShown(int32_t id) const {
        // id is copied into the lambda because the step runs later, from RunSteps' timer, after
        // this call has returned.
        return [this, id] {
            TPageDialog* dialog = DialogOf(id);
            // Returning false leaves the step in place, so RunSteps tries it again on its next
            // tick, 50 ms later.
            if (dialog == nullptr) return false;
            QTest::mouseClick(dialog->B_Ok, Qt::LeftButton);
            return true;
        };
    }

    // Runs `steps` one after the other, each until it answers true, from a
    // timer: a page's dialog runs a loop of its own inside the test's waits,
    // which then return only once it is answered. Waits until all have run;
    // past the long wait it fails and closes the window, answering the dialog.
    bool RunSteps(std::vector<std::function<bool()>> steps) {
        size_t next = 0;
        QElapsedTimer started;
        started.start();
        QTimer timer;
        bool timedOut = false;
        // The timer fires from whatever event loop is running, including a dialog's own, so steps
        // still advance while the page is blocked on alert, confirm or prompt.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            while (next < steps.size() && steps[next]()) ++next;
            if (next < steps.size() && started.elapsed() > kelbo::test::kWaitMs) {
                timedOut = true;
                // Marking every step done lets WaitFor return. Closing the window ends any dialog
                // loop still open, so the test cannot hang inside it.
                next = steps.size();
                window_->close();
            }
        });
        timer.start(50);
        const bool done = WaitFor([&] { return next == steps.size(); });
        EXPECT_FALSE(timedOut) << "step " << next << " never came";
        // Success needs both the wait to finish and no timeout; a WaitFor that gives up on its own
        // also counts as failure.
        return done && !timedOut;
    }
};

}  // namespace

TEST_F(HostilePageTest, AWindowWithoutAClickIsBlockedUntilTheSiteIsAllowed) {
    TWebView* page = OpenPage("/timer", QStringLiteral("Timer"));
    TInfoBar* bar = TPopupBlocker::Bar(page);
    ASSERT_NE(bar, nullptr);
    // The bar appears only once the timer's window.open has been refused; the single page counted
    // just after confirms that nothing opened.
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); })) << "the page was not told blocked";
    EXPECT_EQ(bar->Text->text(), QStringLiteral("已阻止弹出窗口"));
    EXPECT_EQ(Pages(), 1);

    // "始终允许此网站": the blocked window opens, and the site's next ones too.
    auto* allow = bar->findChild<QPushButton*>(QStringLiteral("B_AllowPopups"));
    ASSERT_NE(allow, nullptr);
    QTest::mouseClick(allow, Qt::LeftButton);
    // Allowing the site releases the window it was refused, so the count goes from one page to
    // two.
    ASSERT_TRUE(WaitFor([&] { return Pages() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return Title(1) == "Popup"; }));
    EXPECT_FALSE(bar->isVisible());
    // Reloading runs the timer script again. With the site now allowed, the third window opens and
    // the bar stays hidden.
    page->reload();
    EXPECT_TRUE(WaitFor([&] { return Pages() == 3; })) << "an allowed site opens its windows";
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(HostilePageTest, AThousandWindowsOnLoadOpenNoneAndTheWindowAnswers) {
    // The session's counter gives the id this tab will get. The tab opened after it gets the next
    // id, as the last check relies on.
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab(site_.Url("/flood"), id);
    ASSERT_TRUE(WaitFor([&] { return Title(id) == "Flooded"; }))
        << "the page ran its loop: " << Title(id) << " "
        << TPopupBlocker::Bar(Sheet(id)->Browser())->Text->text().toStdString();
    TInfoBar* bar = TPopupBlocker::Bar(Sheet(id)->Browser());
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    // Only the prefix is checked, because the rest of the text varies with what was blocked.
    EXPECT_TRUE(bar->Text->text().startsWith(QStringLiteral("已阻止 ")))
        << bar->Text->text().toStdString();
    // The pause lets any window that slipped through appear before the pages are counted.
    QTest::qWait(500);
    EXPECT_EQ(Pages(), 1);
    // The window still does what the user asks.
    window_->OpenTab(site_.Url("/popup"), window_->Session().TabCounter());
    EXPECT_TRUE(WaitFor([&] { return Pages() == 2 && Title(id + 1) == "Popup"; }));
}

TEST_F(HostilePageTest, OneClickOpensAHandfulOfWindowsNotFifty) {
    TWebView* page = OpenPage("/clicks", QStringLiteral("Clicks"));
    // The click is a real user gesture, so some of the button's fifty window.open calls are
    // allowed, unlike the page-load cases above.
    ASSERT_TRUE(ClickElement(page, QStringLiteral("many")));
    ASSERT_TRUE(WaitFor([&] { return Pages() > 1; })) << "the user's click opens windows";
    // However slow the machine, fifty do not come.
    QTest::qWait(1000);
    // Any count under 51 passes. Only the full fifty are ruled out, not any exact limit.
    EXPECT_LT(Pages(), 1 + 50);
    EXPECT_FALSE(TPopupBlocker::Bar(page)->isVisible()) << "the user's own windows are no news";
}

TEST_F(HostilePageTest, AnAlertLoopHoldsOnlyItsOwnTab) {
    // This tab opens first and sits at index 0 in the tab row, which the steps below switch to and
    // from by index.
    const int32_t other = OpenPage("/popup", QStringLiteral("Popup"))->Tag();
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab(site_.Url("/alerts"), id);
    // The host is taken from the site's own URL, because the dialog's title names the host the
    // message came from.
    const QString host = QUrl(QString::fromStdString(site_.Url("/"))).host();
    TTabRow* row = window_->Page_IE->TabRow();
    QString title;
    QString text;
    // Both flags start at the value that fails their expectation, so each passes only if its step
    // actually ran and saw the right state.
    bool silenceOffered = true;
    bool hiddenBehind = false;
    ASSERT_TRUE(RunSteps({
        [&] {
            TPageDialog* dialog = DialogOf(id);
            if (dialog == nullptr) return false;
            title = dialog->Title->text();
            text = dialog->Text->text();
            // The first dialog must not offer the silencing box; the second test expects it only
            // from the second dialog on.
            silenceOffered = dialog->C_Silence != nullptr;
            // Another tab while it waits: the dialog is its tab's alone.
            row->setCurrentIndex(0);
            return true;
        },
        [&] {
            // The switch of tabs takes effect through the event loop, so this step waits until the
            // other tab is really the active one.
            if (Active()->Tag() != other) return false;
            hiddenBehind = DialogOf(id) == nullptr;
            // Ctrl+T is sent while the alert tab's dialog is still waiting, checking that the
            // window accepts input meanwhile.
            QTest::keyClick(window_.get(), Qt::Key_T, Qt::ControlModifier);
            return true;
        },
        [&] {
            // Three pages means the new tab from Ctrl+T opened; going back to the alert tab at
            // index 1 shows its dialog again for OkOnceShown to answer.
            if (Pages() != 3) return false;
            row->setCurrentIndex(1);
            return true;
        },
        OkOnceShown(id),
        // The page asks again; its tab's × closes it, dialog and all.
        [&] {
            TPageDialog* dialog = DialogOf(id);
            // The expected text keeps "<b>" as the page wrote it, so the message is shown as plain
            // text and not as markup. Waiting for the "2" tells the new dialog apart from the one
            // just answered.
            if (dialog == nullptr || dialog->Text->text() != QStringLiteral("第 2 次 <b>")) {
                return false;
            }
            QTest::mouseClick(row->tabButton(1, QTabBar::RightSide), Qt::LeftButton);
            return true;
        },
    }));
    EXPECT_EQ(title, QStringLiteral("来自 %1 的消息").arg(host));
    EXPECT_EQ(text, QStringLiteral("第 1 次 <b>"));
    EXPECT_FALSE(silenceOffered) << "not at the first dialog";
    EXPECT_TRUE(hiddenBehind);
    // The alert tab is gone; what remains is the other page and the tab opened with Ctrl+T.
    EXPECT_EQ(Pages(), 2);
    EXPECT_TRUE(WaitFor([&] { return Sheet(id) == nullptr; }));
    // The window goes on as before.
    OpenPage("/popup", QStringLiteral("Popup"));
    EXPECT_EQ(Pages(), 3);
}

TEST_F(HostilePageTest, TickingTheBoxAtTheSecondDialogSilencesTheLoop) {
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab(site_.Url("/alerts"), id);
    ASSERT_TRUE(RunSteps({
        OkOnceShown(id),
        [&] {
            TPageDialog* dialog = DialogOf(id);
            // The step waits for a dialog that carries the box, which the first dialog does not.
            if (dialog == nullptr || dialog->C_Silence == nullptr) return false;
            EXPECT_EQ(dialog->C_Silence->text(), QStringLiteral("禁止此网页再显示对话框"));
            dialog->C_Silence->setChecked(true);
            // Return is pressed on the OK button, so the box is taken into account along with the
            // answer.
            QTest::keyClick(dialog->B_Ok, Qt::Key_Return);
            return true;
        },
    }));
    // The page goes on asking, and is answered at once.
    TWebView* page = Sheet(id)->Browser();
    // mid(6) drops "Asked " and leaves the count, so "Asked 23" gives 23. Reaching 20 means many
    // alerts were answered without any dialog being shown.
    EXPECT_TRUE(WaitFor([&] { return page->title().mid(6).toInt() >= 20; }))
        << page->title().toStdString();
    EXPECT_EQ(DialogOf(id), nullptr);
}

TEST_F(HostilePageTest, ConfirmAndPromptAreAnsweredAndClosingTheWindowCancels) {
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab(site_.Url("/questions"), id);
    ASSERT_TRUE(RunSteps({
        [&] {
            TPageDialog* dialog = DialogOf(id);
            // Only the confirm has a Cancel button, so this waits for it and not for another
            // dialog.
            if (dialog == nullptr || dialog->B_Cancel == nullptr) return false;
            EXPECT_EQ(dialog->Text->text(), QStringLiteral("确定吗？"));
            QTest::mouseClick(dialog->B_Cancel, Qt::LeftButton);
            return true;
        },
        [&] {
            TPageDialog* dialog = DialogOf(id);
            // Requiring Input tells the prompt apart from the confirm, which may still be visible
            // for a moment after being answered.
            if (dialog == nullptr || dialog->Input == nullptr) return false;
            EXPECT_EQ(dialog->Input->text(), QStringLiteral("x"));
            dialog->Input->setText(QStringLiteral("李雷"));
            // Return in the field accepts the prompt with the edited text, the same as OK.
            QTest::keyClick(dialog->Input, Qt::Key_Return);
            return true;
        },
        // The last one is there when the window closes.
        [&] {
            // A dialog with no Input is the final alert; closing the window while it is open must
            // end it as a cancel.
            if (DialogOf(id) == nullptr || DialogOf(id)->Input != nullptr) return false;
            window_->close();
            return true;
        },
    }));
    EXPECT_FALSE(window_->isVisible());
    // The title was written before the last alert, so it shows the first two answers: confirm
    // cancelled gives "false", and the prompt returns the typed name.
    EXPECT_EQ(Sheet(id)->Browser()->title(), QStringLiteral("false:李雷"));
}

TEST_F(HostilePageTest, AMillionCharactersAreCutAndTheAnswerStaysInSight) {
    const int32_t id = window_->Session().TabCounter();
    window_->OpenTab(site_.Url("/long"), id);
    qsizetype shownText = 0;
    QString shownValue;
    bool okInSight = false;
    ASSERT_TRUE(RunSteps({
        [&] {
            TPageDialog* dialog = DialogOf(id);
            if (dialog == nullptr || dialog->Input == nullptr) return false;
            // The message is a million characters, so its shown length is measured to check the
            // cut (the checks follow the steps).
            shownText = dialog->Text->text().size();
            // The cut text ends in an ellipsis character, which counts as one of the 10000.
            EXPECT_TRUE(dialog->Text->text().endsWith(QChar(0x2026)));
            shownValue = dialog->Input->text();
            // The OK button's rectangle is mapped into the dialog's coordinates and must lie
            // wholly inside the dialog, meaning no long message pushes it out of view.
            const QRect ok(dialog->B_Ok->mapTo(dialog, QPoint()), dialog->B_Ok->size());
            okInSight = dialog->rect().contains(ok);
            // The user's answer is bound the same way.
            dialog->Input->setText(QString(20000, QLatin1Char('z')));
            QTest::keyClick(dialog->Input, Qt::Key_Return);
            return true;
        },
    }));
    EXPECT_EQ(shownText, 10000);
    EXPECT_EQ(shownValue.size(), 10000);
    EXPECT_TRUE(shownValue.startsWith(QStringLiteral("yyy")));
    EXPECT_TRUE(okInSight) << "the buttons under a long message";
    EXPECT_TRUE(WaitFor([&] { return Title(id) == "answer 10000"; })) << Title(id);
}

TEST_F(HostilePageTest, AClosedTabUnderItsDialogReachesNoLookupAndNoRecord) {
    const int32_t id = window_->Session().TabCounter();
    // The query id is only the start: the page's interval rewrites it to 520000000100 plus a
    // counter every 100 ms, and its title changes with the same counter.
    window_->OpenTab(site_.Url("/item.taobao.com/item.htm?id=520000000001"), id);
    TCashbackController* cashback = window_->Cashback();
    int sentAtClose = 0;
    std::string titleAtClose;
    std::string urlAtClose;
    ASSERT_TRUE(RunSteps({
        [&] {
            // The dialog comes from the frame served by "localhost", a different host from the
            // page, which keeps running its interval.
            if (DialogOf(id) == nullptr) return false;
            // The page goes on meanwhile: what it did reaches the browser
            // once the question has its answer.
            QTest::qWait(1000);
            // Sent count, title and address are recorded just before the tab is closed, as the
            // baseline that nothing may change afterwards.
            sentAtClose = cashback->Sent();
            titleAtClose = Title(id);
            urlAtClose = Url(id);
            // Index 0 is this tab, the only one, so its close button closes it while the frame's
            // question is still open.
            QTest::mouseClick(window_->Page_IE->TabRow()->tabButton(0, QTabBar::RightSide),
                              Qt::LeftButton);
            return true;
        },
    }));
    EXPECT_EQ(Pages(), 0);
    EXPECT_TRUE(WaitFor([&] { return Sheet(id) == nullptr; }));
    // Three seconds gives any late title or address change, queued from the page while the dialog
    // was open, time to arrive.
    QTest::qWait(3000);
    EXPECT_EQ(cashback->Sent(), sentAtClose) << "no lookup for a closed tab";
    // Title and Url still answer for an id whose sheet is gone, so they read the tab's record and
    // not the sheet.
    EXPECT_EQ(Title(id), titleAtClose) << "its record stays as it was";
    EXPECT_EQ(Url(id), urlAtClose);
}
