#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QString>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "browser/services/tcommon.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/support/gui_wait.h"

namespace kelbo::test {

// The main window on settings the test made, and its tabs by their records.
class WindowTest : public ::testing::Test {
  protected:
    // Settings of no program folder, for a test to fill in.
    static std::unique_ptr<TCommon> BareSettings() {
        return std::make_unique<TCommon>("/nowhere/", nullptr);
    }
    // After whatever the window reads at its start (environment, folders);
    // a window shown before goes once the new one is made.
    void ShowWindow(std::unique_ptr<TCommon> common = nullptr, QSize size = {}) {
        window_ = std::make_unique<shell::Tfrm_Main>();
        if (!common) common = BareSettings();
        common_ = common.get();
        window_->UseCommon(std::move(common));
        if (size.isValid()) window_->resize(size);
        window_->show();
    }
    // A data folder (database, web profile) of this test's own inside the
    // run's, so the tests of one run (repeated too) share no list, cookie or login.
    static void UseOwnDataFolder() {
        static const QByteArray runData = qgetenv("KELBO_DATA_DIR");
        static int made = 0;
        qputenv("KELBO_DATA_DIR",
                runData + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                    "-" + QByteArray::number(++made));
    }
    // The window in front, as the user's own: its keys work only then.
    // Offscreen, a list or a window that was open leaves it inactive.
    [[nodiscard]] bool ActivateWindow() {
        window_->activateWindow();
        return QTest::qWaitForWindowActive(window_.get());
    }
    // A key as the user presses it, wherever the focus is (the window where
    // nothing has it).
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window_.get(), key, modifiers);
    }

    // The window goes before the fixture's servers and folders.
    void TearDown() override { window_.reset(); }

    // The window's settings, for a test to set as a configuration would.
    TCommon& Common() { return *common_; }
    // The current tab's sheet, as the session says; the tab row marks that
    // tab and only its sheet is in sight.
    shell::TTabSheet* Active() const {
        shell::TTabSheet* current = window_->CurrentSheet();
        const shell::TPageControl* tabs = window_->Page_IE;
        EXPECT_EQ(tabs->Page(tabs->TabRow()->currentIndex()), current)
            << "the tab row follows the session";
        EXPECT_EQ(SheetsInSight(), current != nullptr ? std::vector<shell::TTabSheet*>{current}
                                                      : std::vector<shell::TTabSheet*>{})
            << "the pages follow the session";
        return current;
    }
    std::vector<shell::TTabSheet*> SheetsInSight() const {
        std::vector<shell::TTabSheet*> shown;
        for (shell::TTabSheet* sheet : window_->Page_IE->Pages()) {
            if (!sheet->isHidden()) shown.push_back(sheet);
        }
        return shown;
    }
    int Pages() const { return window_->Page_IE->PageCount(); }
    shell::TTabSheet* Sheet(int32_t tabId) const { return window_->FindTabSheet(tabId); }
    // The tab's record: its page's title (GBK) and address.
    std::string Title(int32_t tabId) const {
        auto record = window_->Session().Records().FindTab(tabId);
        return record ? record->Title : std::string();
    }
    std::string Url(int32_t tabId) const {
        auto record = window_->Session().Records().FindTab(tabId);
        return record ? record->Url : std::string();
    }

    // Opens a tab the way every command does and waits for its page's title.
    int32_t OpenTitled(const std::string& address, const QString& title) {
        const int32_t id = window_->Session().TabCounter();
        window_->OpenTab(address, id);
        EXPECT_TRUE(WaitFor([&] { return Title(id) == shell::ToGbk(title); })) << address;
        return id;
    }

    std::unique_ptr<shell::Tfrm_Main> window_;
    TCommon* common_ = nullptr;
};

}  // namespace kelbo::test
