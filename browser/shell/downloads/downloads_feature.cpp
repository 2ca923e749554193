/*
 * Ties the download list to one browser window: the Ctrl+J action and its panel, what a tab does
 * after its navigation turns into a download, and the question asked when the window closes while
 * downloads run. AttachProfile creates the TDownloads whose Added signal drives Started and
 * FollowNavigation; until it runs, Panel returns null. A page that started a download gets a
 * dynamic property, cleared when its next load starts, which BecameDownload reads so that failed
 * load can be told apart. The window's Close event passes through eventFilter, which keeps the
 * window open unless AgreeToClose agrees.
 */
#include "browser/shell/downloads/downloads_feature.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <cstdio>

#include "browser/shell/core/browser_window.h"
#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/downloads/downloads.h"
#include "browser/shell/downloads/downloads_panel.h"
#include "browser/shell/downloads/logic/download_events.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/store/database.h"

namespace kelbo::shell {

namespace {

constexpr const char* kBecameDownload = "kelboBecameDownload";

}  // namespace

// Parented to the window's widget, so it is destroyed with it; the filter on that widget lets
// eventFilter refuse its Close.
TDownloadsFeature::TDownloadsFeature(BrowserWindow* window)
    : QObject(window->Widget()), window_(window) {
    window_->Widget()->installEventFilter(this);
}

bool TDownloadsFeature::BecameDownload(const QWebEnginePage* page) {
    // False for a null page and for a page whose property was never set.
    return page != nullptr && page->property(kBecameDownload).toBool();
}

void TDownloadsFeature::RegisterActions(ActionRegistry& actions) {
    actions.Add(WidgetAction(
        "N_Downloads", {"Ctrl+J"},
        [this] {
            // Panel returns null before AttachProfile, and the shortcut then does nothing.
            if (TDownloadsPanel* panel = Panel()) {
                panel->Open();
                panel->setFocus(Qt::ShortcutFocusReason);
            }
        },
        Place::MainMenu, "下载(&J)"));
}

bool TDownloadsFeature::ClosePanel() {
    // Returns false when there is no panel or it is already hidden.
    if (panel_ == nullptr || !panel_->isVisible()) return false;
    panel_->hide();
    return true;
}

void TDownloadsFeature::AttachProfile(QWebEngineProfile* profile) {
    downloads_ = new TDownloads(
        profile,
        // A private window's downloads are listed while it is open, never kept.
        [this]() -> store::DownloadStore* {
            // Asked each time the list needs its store, so the answer follows the window's current
            // database.
            if (window_->OffTheRecord()) return nullptr;
            store::Database* database = window_->Store();
            return database != nullptr ? &database->Downloads() : nullptr;
        },
        this);
    connect(downloads_, &TDownloads::Added, this, [this](TDownload* item) {
        // The panel comes up with a new download; made now, it lists it already.
        if (panel_ == nullptr) Panel()->Open();
        Started(item);
    });
}

TDownloadsPanel* TDownloadsFeature::Panel() {
    // Opened from the main menu: it hangs under the menu's button.
    if (panel_ == nullptr && downloads_ != nullptr) {
        panel_ = new TDownloadsPanel(downloads_, window_->Widget(), window_->MainMenuButton());
    }
    return panel_;
}

void TDownloadsFeature::AttachBrowser(TWebView* browser) {
    QWebEnginePage* page = browser->page();
    // Cleared when each load starts, so the mark set in Started covers only the load that turned
    // into a download.
    connect(page, &QWebEnginePage::loadStarted, this,
            [page] { page->setProperty(kBecameDownload, false); });
}

void TDownloadsFeature::Started(TDownload* item) {
    const std::string name = item->FileName().toStdString();
    const std::string text = item->CurrentState() == TDownload::State::Failed
                                 ? DownloadRefusedText(name, item->Error().toStdString())
                                 : DownloadStartedText(name, item->SavedPage());
    window_->ShowStatus(QString::fromStdString(text));
    QWebEnginePage* page = item->StartedBy();
    // An item that could not start has no page, and a page closed since then reads as null through
    // the item's QPointer; either way only the status line shows.
    if (page == nullptr) return;
    // The engine ends the page's load as failed then, saving a page too.
    page->setProperty(kBecameDownload, true);
    // A saved page was no navigation: the tab and its address stay as they are.
    if (!item->SavedPage()) FollowNavigation(page);
}

void TDownloadsFeature::FollowNavigation(QWebEnginePage* page) {
    TTabSheet* sheet = nullptr;
    // sheet stays null when no tab of this window shows the page; otherwise the last matching tab
    // is used.
    for (TTabSheet* candidate : window_->TabRow()->Pages()) {
        if (candidate->Browser() != nullptr && candidate->Browser()->page() == page) {
            sheet = candidate;
        }
    }
    DownloadOrigin origin;
    origin.fromATab = sheet != nullptr;
    origin.current = sheet != nullptr && sheet->Browser() == window_->CurrentBrowser();
    // A page of its own, about:blank included, is an entry of its history.
    origin.tabHasPage = page->history()->count() > 0;
    origin.tabCount = window_->TabRow()->PageCount();
    const QLineEdit* address = window_->AddressBar();
    // Only focus together with unsaved edits counts as the address being edited.
    origin.addressBeingEdited = address->hasFocus() && address->isModified();
    const AfterDownloadStart after = DecideAfterDownloadStart(origin);
    if (after.showCurrentPage) window_->ShowCurrentTab();
    if (after.closeTab) {
        // Not from inside the page's own signal.
        QPointer<TTabSheet> closing(sheet);
        QMetaObject::invokeMethod(
            this,
            [this, closing] {
                const int index = closing ? window_->TabRow()->IndexOf(closing) : -1;
                if (index >= 0) window_->TabRow()->ClosePage(index);
            },
            Qt::QueuedConnection);
    }
}

bool TDownloadsFeature::eventFilter(QObject* watched, QEvent* event) {
    // Ignoring the event and returning true keeps the window open.
    if (watched == window_->Widget() && event->type() == QEvent::Close && !AgreeToClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TDownloadsFeature::AgreeToClose() {
    const std::optional<std::string> question =
        QuitQuestion(downloads_ != nullptr ? downloads_->Running() : 0);
    if (!question) return true;
    const QString text = QString::fromStdString(*question);
    // Scripts never wait on a dialog: they close, as a user who agreed.
    if (!qEnvironmentVariableIsEmpty("KELBO_MESSAGES_TO_STDERR")) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    } else {
        QMessageBox box(QMessageBox::Question, ProductCaption(), text, QMessageBox::NoButton,
                        window_->Widget());
        box.setObjectName(QStringLiteral("QuitQuestion"));
        QPushButton* quit =
            box.addButton(QStringLiteral("取消下载并关闭"), QMessageBox::AcceptRole);
        quit->setObjectName(QStringLiteral("B_Quit"));
        QPushButton* keep = box.addButton(QStringLiteral("继续下载"), QMessageBox::RejectRole);
        keep->setObjectName(QStringLiteral("B_Keep"));
        // Keep is both the default and the escape button, so Enter, Escape and closing the box all
        // keep the downloads running.
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        if (box.clickedButton() != quit) return false;
    }
    // Cancelling before the close goes on lets each download's Cancelled state reach the store
    // through Record while the window still exists.
    downloads_->CancelAll();
    return true;
}

}  // namespace kelbo::shell
