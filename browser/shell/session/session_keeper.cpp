/*
 * Keeps the window's open tabs in the session store and brings them back at the next start. A tab
 * is captured into a SessionTab (address, title, serialized back/forward list and scroll position)
 * when its page changes. A single-shot timer gathers changes into one SaveNow that writes the tabs
 * in row order. StartRun reopens saved tabs behind the first in time-budgeted slices, and a
 * restored tab gets its browser and history only when it first becomes current. Closed tabs are
 * kept for reopening, and Quit saves once more and marks a clean exit.
 */
#include "browser/shell/session/session_keeper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "browser/services/tcommon.h"
#include "browser/shell/core/browser_window.h"
#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/session/logic/session_rules.h"
#include "browser/shell/session/tab_restoring.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/store/database.h"
#include "browser/store/limits.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// Changes within this time go to the store in one write.
constexpr int kSaveDelayMs = 1000;

// Copies the bytes, so the result does not refer to the QByteArray.
std::vector<uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()),
            reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size()};
}

QUrl UrlOf(const store::SessionTab& tab) { return AddressToUrl(QString::fromStdString(tab.url)); }

std::vector<std::string> Urls(const std::vector<store::SessionTab>& tabs) {
    std::vector<std::string> urls;
    for (const store::SessionTab& tab : tabs) urls.push_back(tab.url);
    return urls;
}

}  // namespace

TSessionKeeper::TSessionKeeper(BrowserWindow* window, TabRestoring* restoring)
    : QObject(window->Widget()),
      window_(window),
      restoring_(restoring),
      saveTimer_(new QTimer(this)),
      sliceTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("SessionKeeper"));
    // Single-shot, and SaveSoon starts it only when it is idle, so a burst of changes within a
    // second gives one write.
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(kSaveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, &TSessionKeeper::SaveNow);
    // Next in the event loop, after what waits there (input, paint).
    sliceTimer_->setSingleShot(true);
    sliceTimer_->setInterval(0);
    connect(sliceTimer_, &QTimer::timeout, this, &TSessionKeeper::BringBackSlice);
    TPageControl* tabs = window_->TabRow();
    connect(tabs, &TPageControl::Closing, this, &TSessionKeeper::TabClosing);
    // A tab switch or a close may make a waiting restored tab current, so it is loaded before the
    // save.
    for (auto signal : {&TPageControl::Change, &TPageControl::AfterClose}) {
        connect(tabs, signal, this, [this] {
            LoadIfWaiting();
            SaveSoon();
        });
    }
    // The kept order is the tab row's.
    connect(tabs, &TPageControl::Moved, this, &TSessionKeeper::SaveSoon);
    // The choice is read when the menu opens, so the start never waits on the store.
    connect(window_->MainMenu(), &QMenu::aboutToShow, this, &TSessionKeeper::ShowRestoreChoice);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TSessionKeeper::Quit);
    // Lets eventFilter refuse the window's close when the user keeps the tabs.
    window_->Widget()->installEventFilter(this);
}

bool TSessionKeeper::eventFilter(QObject* watched, QEvent* event) {
    // Ignoring the event and returning true keeps the window open.
    if (watched == window_->Widget() && event->type() == QEvent::Close && !AgreeToCloseTabs()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TSessionKeeper::AgreeToCloseTabs() {
    store::SessionStore* store = Store();
    bool comeBack = false;
    bool ask = true;
    if (store != nullptr) {
        Safely("reading the closing choice", [&] {
            // The tabs come back only while running with the restore choice on, and then there is
            // nothing to ask.
            comeBack = running_ && store->RestoreOnStart();
            ask = store->AskBeforeClosingTabs();
        });
    }
    const std::optional<std::string> question =
        CloseTabsQuestion(window_->TabRow()->PageCount(), comeBack, ask);
    if (!question) return true;
    const QString text = QString::fromStdString(*question);
    // Scripts never wait on a dialog: they close, as a user who agreed.
    if (!qEnvironmentVariableIsEmpty("KELBO_MESSAGES_TO_STDERR")) {
        // Printed in the local 8-bit encoding, and the close goes ahead.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return true;
    }
    QMessageBox box(QMessageBox::Question, ProductCaption(), text, QMessageBox::NoButton,
                    window_->Widget());
    box.setObjectName(QStringLiteral("CloseTabsQuestion"));
    QPushButton* close = box.addButton(QStringLiteral("关闭标签页"), QMessageBox::AcceptRole);
    close->setObjectName(QStringLiteral("B_CloseTabs"));
    QPushButton* keep = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("B_KeepTabs"));
    // Owned by the box; its state is read after exec returns.
    auto* never = new QCheckBox(QStringLiteral("不再询问"), &box);
    never->setObjectName(QStringLiteral("C_DontAsk"));
    box.setCheckBox(never);
    box.setDefaultButton(close);
    box.setEscapeButton(keep);
    box.exec();
    // Any way out but the close button, Escape included, keeps the window open.
    if (box.clickedButton() != close) return false;
    // Without a store, the don't-ask choice cannot be kept and is dropped.
    if (never->isChecked() && store != nullptr) {
        Safely("keeping the closing choice", [&] { store->SetAskBeforeClosingTabs(false); });
    }
    return true;
}

void TSessionKeeper::RegisterActions(ActionRegistry& actions) {
    actions.Add(WidgetAction(
        "N_ReopenClosedTab", {"Ctrl+Shift+T"}, [this] { ReopenClosedTab(); }, Place::MainMenu,
        "恢复上次关闭的标签页"));

    Action choice = WidgetAction(
        "N_RestoreOnStart", {},
        [this] {
            if (QAction* item = RestoreChoice()) SetRestoreOnStart(item->isChecked());
        },
        Place::MainMenu, "启动时恢复上次的标签页");
    // Checkable so the menu row can show the choice; ShowRestoreChoice sets its state.
    choice.checkable = true;
    actions.Add(std::move(choice));
}

store::SessionStore* TSessionKeeper::Store() const {
    store::Database* database = window_->Store();
    // Null when the window has no database, and every store use here checks for that.
    return database != nullptr ? &database->Session() : nullptr;
}

template <typename Step>
void TSessionKeeper::Safely(const char* what, Step&& step) {
    // Store failures are logged and otherwise ignored, so a broken store never stops the window;
    // values the step did not set keep their defaults.
    try {
        step();
    } catch (const std::exception& error) {
        qCWarning(lcBrowser).noquote() << "open tabs:" << what << "failed -" << error.what();
    }
}

void TSessionKeeper::Watch(TWebView* browser) {
    const int32_t tag = browser->Tag();
    TWebPage* page = browser->Page();
    // Captures the tag rather than the browser, so each change is looked up by tag.
    const auto changed = [this, tag] { Changed(tag); };
    connect(page, &QWebEnginePage::urlChanged, this, changed);
    connect(page, &QWebEnginePage::titleChanged, this, changed);
    connect(page, &QWebEnginePage::loadFinished, this, changed);
    connect(page, &QWebEnginePage::scrollPositionChanged, this, changed);
    // Marked changed at once, so the next save captures the tab.
    Changed(tag);
}

void TSessionKeeper::Changed(int32_t tag) {
    changed_.insert(tag);
    SaveSoon();
}

void TSessionKeeper::SaveSoon() {
    // Does nothing before StartRun or after Quit. A running timer is not restarted, so a steady
    // stream of changes still saves about once a second.
    if (running_ && !saveTimer_->isActive()) saveTimer_->start();
}

store::SessionTab TSessionKeeper::Capture(const TTabSheet* sheet) {
    const int32_t tag = sheet->Tag();
    // A restored tab not yet loaded, or still loading, is returned as it came back, so its stored
    // history is not replaced by the empty or partial one its page has.
    if (auto waiting = waiting_.find(tag); waiting != waiting_.end()) return waiting->second;
    if (auto loading = loading_.find(tag); loading != loading_.end()) return loading->second;
    const TWebView* browser = sheet->Browser();
    // Without a browser, the last capture is used; operator[] gives an empty tab when there was
    // none.
    if (browser == nullptr) return tabs_[tag];
    QWebEnginePage* page = browser->page();
    store::SessionTab tab;
    // A page still on its way has no address of its own yet.
    const QUrl url = page->url().isEmpty() ? page->requestedUrl() : page->url();
    tab.url = url.toString().toStdString();
    tab.title = page->title().toStdString();
    QByteArray history;
    QDataStream out(&history, QIODevice::WriteOnly);
    // Written in the engine's own format, which Load reads back.
    out << *page->history();
    tab.history = Bytes(history);
    tab.scrollX = qRound64(page->scrollPosition().x());
    tab.scrollY = qRound64(page->scrollPosition().y());
    return tab;
}

void TSessionKeeper::SaveNow() {
    saveTimer_->stop();
    store::SessionStore* store = Store();
    if (store == nullptr || !running_) return;
    QElapsedTimer took;
    took.start();
    store::SavedSession session;
    TPageControl* tabs = window_->TabRow();
    for (const TTabSheet* sheet : tabs->Pages()) {
        const int32_t tag = sheet->Tag();
        // Only tabs marked changed or never captured are captured again; the others reuse their
        // last capture.
        if (changed_.count(tag) != 0 || tabs_.count(tag) == 0) tabs_[tag] = Capture(sheet);
        session.tabs.push_back(tabs_[tag]);
    }
    // Tabs still waiting to come back go after the open ones, so a save during the restore or at
    // quit keeps them.
    session.tabs.insert(session.tabs.end(), toBringBack_.begin(), toBringBack_.end());
    changed_.clear();
    session.currentTab = tabs->IndexOf(window_->CurrentSheet());
    Safely("saving", [&] { store->Save(session); });
    qCDebug(lcBrowser) << session.tabs.size() << "open tabs kept in" << took.nsecsElapsed() / 1000
                       << "µs";
}

void TSessionKeeper::StartRun() {
    // Set before the store is read, since SaveSoon and the close question act only while it is
    // true.
    running_ = true;
    store::SessionStore* store = Store();
    if (store == nullptr) return;
    bool lastRunQuit = true;
    bool restoreOnStart = false;
    store::SavedSession saved;
    Safely("reading", [&] {
        // If any read throws, the defaults (a quit, no restore, an empty session) bring nothing
        // back.
        lastRunQuit = store->BeginRun();
        restoreOnStart = store->RestoreOnStart();
        saved = store->Load();
    });
    std::vector<size_t> restored =
        TabsToRestore(lastRunQuit, restoreOnStart, Urls(saved.tabs), FirstPage());
    // The store keeps as many open tabs as it reads back, the first page's
    // among them: the saved ones past that come back one by one, first in
    // line, rather than be lost at the next save.
    const auto open = static_cast<size_t>(window_->TabRow()->PageCount());
    // If the bound were 50 with 1 tab open, room would be 49; min keeps the subtraction from
    // wrapping when more tabs are open than the bound.
    const size_t room = store::kMaxSessionTabs - std::min(open, store::kMaxSessionTabs);
    if (restored.size() > room) {
        Safely("keeping the tabs past the bound", [&] {
            // Pushed from the last index down to room, so the tab nearest the restored ones is
            // pushed last and pops first.
            for (size_t i = restored.size(); i-- > room;)
                store->PushClosed(saved.tabs[restored[i]]);
        });
        restored.resize(room);
    }
    // Moved out, since saved is not used after this.
    for (const size_t index : restored) toBringBack_.push_back(std::move(saved.tabs[index]));
    // The first slice runs now; the later ones come from sliceTimer_.
    if (!toBringBack_.empty()) BringBackSlice();
    // The first tab may have changed before the run began.
    SaveSoon();
}

void TSessionKeeper::BringBackSlice() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Kept across slices, and reset when the last tab is in or at Quit.
    if (!adding_) adding_.emplace(window_->TabRow());
    size_t inSlice = 0;
    for (Clock::time_point now = start;
         !toBringBack_.empty() && slices_.RoomForAnother(now - start, inSlice); ++inSlice) {
        const store::SessionTab tab = std::move(toBringBack_.front());
        toBringBack_.pop_front();
        const TTabSheet* sheet = restoring_->OpenTabBehind(
            ToGbk(QString::fromStdString(tab.url)), ToGbk(QString::fromStdString(tab.title)));
        // A tab that OpenTabBehind does not open is dropped and not counted.
        if (sheet != nullptr) {
            // Stays in waiting_ until it first becomes current; LoadIfWaiting then gives it a
            // browser.
            waiting_[sheet->Tag()] = tab;
            tabs_[sheet->Tag()] = tab;
            ++broughtBack_;
        }
        const Clock::time_point done = Clock::now();
        // Each tab's time feeds the mean that decides whether the next one fits.
        slices_.TabTook(done - now);
        now = done;
    }
    const Clock::time_point laid = Clock::now();
    if (toBringBack_.empty()) {
        // The row shown again with every caption: laid out once for them all.
        restoring_->LayOutTabRow();
        adding_.reset();
    }
    const Clock::time_point end = Clock::now();
    slices_.LayoutTook(end - laid);
    slices_.SliceTook(end - start);
    if (!toBringBack_.empty()) {
        // Not done yet: the next slice is queued, and the summary waits for the last one.
        sliceTimer_->start();
        return;
    }
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    qCInfo(lcBrowser).noquote()
        << broughtBack_ << "tabs of the last run brought back in"
        << duration_cast<std::chrono::milliseconds>(slices_.Total()).count() << "ms,"
        << slices_.Slices() << "slices, the longest"
        << QString::number(duration_cast<microseconds>(slices_.Longest()).count() / 1000.0, 'f', 1)
        << "ms";
}

std::string TSessionKeeper::FirstPage() const {
    // Without settings there is no first page, so no saved tab is skipped as its duplicate.
    if (!window_->Settings()) return {};
    return AddressToUrl(FromGbk(window_->Settings()->DefaultUrl)).toString().toStdString();
}

void TSessionKeeper::Quit() {
    // Only the first call in a run does anything.
    if (!running_) return;
    // Tabs not brought back yet are kept with the rest.
    sliceTimer_->stop();
    adding_.reset();
    // Saved before running_ goes false, since SaveNow does nothing when not running.
    SaveNow();
    running_ = false;
    store::SessionStore* store = Store();
    if (store == nullptr) return;
    Safely("finishing the run", [&] {
        // Reads back what was just saved, so the closed list gets the same tabs the next start
        // would restore.
        const store::SavedSession open = store->Load();
        for (const size_t index :
             TabsKeptAsClosedAtQuit(store->RestoreOnStart(), Urls(open.tabs), FirstPage())) {
            store->PushClosed(open.tabs[index]);
        }
        // Reached only when nothing before it in this step threw.
        store->MarkCleanExit();
    });
}

void TSessionKeeper::TabClosing(int32_t tag) {
    // Captured while the sheet still exists, before the bookkeeping for its tag is dropped.
    const TTabSheet* sheet = window_->TabRow()->Sheet(tag);
    if (sheet != nullptr) {
        const store::SessionTab tab = Capture(sheet);
        // Blank tabs are not kept for reopening.
        if (WorthKeeping(tab.url)) {
            if (store::SessionStore* store = Store()) {
                Safely("keeping a closed tab", [&] { store->PushClosed(tab); });
            } else {
                // In memory, only the address is kept.
                closedInMemory_.Push(tab.url);
            }
        }
    }
    // Every map keyed by tag forgets it, so the next save leaves the tab out.
    tabs_.erase(tag);
    waiting_.erase(tag);
    loading_.erase(tag);
    changed_.erase(tag);
    SaveSoon();
}

void TSessionKeeper::ReopenClosedTab() {
    std::optional<store::SessionTab> tab;
    if (store::SessionStore* store = Store()) {
        Safely("reopening a closed tab", [&] { tab = store->PopClosed(); });
    } else if (std::optional<std::string> url = closedInMemory_.Pop()) {
        // Only the address, with no history, so Load below is not called.
        tab = store::SessionTab{*url, {}, {}, 0, 0};
    }
    if (!tab) return;
    window_->OpenAddress(ToGbk(QString::fromStdString(tab->url)));
    TWebView* browser = window_->CurrentBrowser();
    // A tab with history gets it loaded into the new view; otherwise the address opened above
    // stays.
    if (browser != nullptr && !tab->history.empty()) Load(browser, *tab);
}

void TSessionKeeper::LoadIfWaiting() {
    TTabSheet* sheet = window_->CurrentSheet();
    // A tab behind that is closed by its button is active for a moment only.
    if (sheet == nullptr || window_->TabRow()->ActivatingToClose()) return;
    const auto waiting = waiting_.find(sheet->Tag());
    if (waiting == waiting_.end()) return;
    const store::SessionTab tab = waiting->second;
    waiting_.erase(waiting);
    // Moved from waiting_ to loading_, so Capture keeps returning the stored tab until the page
    // has loaded.
    loading_[sheet->Tag()] = tab;
    changed_.insert(sheet->Tag());
    Load(restoring_->GiveBrowser(sheet), tab);
    // The window showed the tab before it had a browser to go back or reload in.
    restoring_->ShowNavigationState();
}

void TSessionKeeper::Load(TWebView* browser, const store::SessionTab& tab) {
    QWebEnginePage* page = browser->page();
    // Until its page is in, the tab is kept as it was: a save or a close in
    // the meantime must not lose the history it came back with.
    const int32_t tag = browser->Tag();
    // Also set for reopened tabs, which never went through waiting_.
    loading_[tag] = tab;
    connect(page, &QWebEnginePage::loadFinished, this, [this, tag](bool ok) {
        // A failed load keeps the stored tab in place. Later loads find no entry and mark nothing.
        if (ok && loading_.erase(tag) != 0) Changed(tag);
    });
    if (tab.scrollX != 0 || tab.scrollY != 0) {
        // Where the user had read to, unless the engine has put the page there already.
        const QString scroll = QStringLiteral(
                                   "if (window.scrollX === 0 && window.scrollY === 0) "
                                   "window.scrollTo(%1, %2);")
                                   .arg(tab.scrollX)
                                   .arg(tab.scrollY);
        // One-shot, so the scroll is tried only after the first finished load.
        connect(
            page, &QWebEnginePage::loadFinished, page,
            [page, scroll](bool ok) {
                // ApplicationWorld keeps the script apart from the page's own scripts.
                if (ok) page->runJavaScript(scroll, QWebEngineScript::ApplicationWorld);
            },
            Qt::SingleShotConnection);
    }
    // An oversized stored list is not read, and the tab opens its address instead.
    if (!tab.history.empty() && tab.history.size() <= store::kMaxTabHistoryBytes) {
        const QByteArray bytes(reinterpret_cast<const char*>(tab.history.data()),
                               static_cast<qsizetype>(tab.history.size()));
        // The engine's format begins with its version, the number of entries
        // and the current one.
        QDataStream head(bytes);
        qint32 version = 0;
        qint32 entries = 0;
        qint32 current = -1;
        // The head is read from its own stream, so the engine's read below starts at the first
        // byte.
        head >> version >> entries >> current;
        QDataStream in(bytes);
        if (head.status() == QDataStream::Ok && PlausibleHistoryHead(entries, current)) {
            in >> *page->history();
        } else {
            // Takes the failure path below without handing the list to the engine.
            in.setStatus(QDataStream::ReadCorruptData);
        }
        // The engine loads the entry that was current; a list it cannot read
        // leaves the page as it was, and the address does instead.
        if (in.status() == QDataStream::Ok && page->history()->count() > 0) return;
        qCWarning(lcBrowser) << "a kept tab's back/forward list was unreadable; opening"
                             << UrlOf(tab).toString() << "alone";
    }
    page->load(UrlOf(tab));
}

QAction* TSessionKeeper::RestoreChoice() {
    // The window makes its menu rows after the features have registered them.
    if (restoreChoice_ == nullptr) {
        restoreChoice_ =
            window_->MainMenu()->findChild<QAction*>(QStringLiteral("N_RestoreOnStart"));
    }
    return restoreChoice_;
}

void TSessionKeeper::ShowRestoreChoice() {
    QAction* item = RestoreChoice();
    if (item == nullptr) return;
    store::SessionStore* store = Store();
    // Greyed out and left unchecked without a store.
    item->setEnabled(store != nullptr);
    bool restore = false;
    if (store != nullptr) Safely("reading the choice", [&] { restore = store->RestoreOnStart(); });
    item->setChecked(restore);
}

void TSessionKeeper::SetRestoreOnStart(bool restore) {
    if (store::SessionStore* store = Store()) {
        // Without a store the choice is not kept, and the menu shows it unchecked when next
        // opened.
        Safely("keeping the choice", [&] { store->SetRestoreOnStart(restore); });
    }
}

}  // namespace kelbo::shell
