/*
 * Puts an allow/deny bar over each attached web view and answers the engine's feature requests
 * from stored per-site answers. A stored answer goes straight back to the engine. Otherwise the
 * question queues on the view's bar, and the user's click both stores the answer and answers the
 * engine. Answers are written to the data folder unless the window keeps them in memory only.
 * Forget drops a site's answers and resets the engine's permissions in every live view showing
 * that site.
 */
#include "browser/shell/permissions/permissions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/tabs/web_profile.h"

namespace kelbo::shell {

namespace {

// Passed as the read limit for the answers file.
constexpr qint64 kAnswersFileLimit = 256 * 1024;

QString AnswersFile() { return DataFolder() + QStringLiteral("/permissions.txt"); }

// The features Forget resets in the engine; Popups and AutomaticDownloads have no entry here or in
// PermissionOf.
constexpr QWebEnginePage::Feature kFeatures[] = {
    QWebEnginePage::Notifications,          QWebEnginePage::Geolocation,
    QWebEnginePage::MediaAudioCapture,      QWebEnginePage::MediaVideoCapture,
    QWebEnginePage::MediaAudioVideoCapture, QWebEnginePage::MouseLock,
    QWebEnginePage::DesktopVideoCapture,    QWebEnginePage::DesktopAudioVideoCapture,
};

SitePermission PermissionOf(QWebEnginePage::Feature feature) {
    switch (feature) {
        case QWebEnginePage::Notifications:
            return SitePermission::Notifications;
        case QWebEnginePage::Geolocation:
            return SitePermission::Location;
        case QWebEnginePage::MediaAudioCapture:
            return SitePermission::Microphone;
        case QWebEnginePage::MediaVideoCapture:
            return SitePermission::Camera;
        case QWebEnginePage::MediaAudioVideoCapture:
            return SitePermission::CameraAndMicrophone;
        case QWebEnginePage::MouseLock:
            return SitePermission::PointerLock;
        case QWebEnginePage::DesktopVideoCapture:
            return SitePermission::Screen;
        case QWebEnginePage::DesktopAudioVideoCapture:
            return SitePermission::ScreenWithAudio;
    }
    // Any feature not listed above is treated as a notifications request.
    return SitePermission::Notifications;
}

QString Wish(QWebEnginePage::Feature feature) {
    switch (PermissionOf(feature)) {
        case SitePermission::Notifications:
            return QStringLiteral("向你显示通知");
        case SitePermission::Location:
            return QStringLiteral("知道你的位置");
        case SitePermission::Microphone:
            return QStringLiteral("使用你的麦克风");
        case SitePermission::Camera:
            return QStringLiteral("使用你的摄像头");
        case SitePermission::CameraAndMicrophone:
            return QStringLiteral("使用你的摄像头和麦克风");
        case SitePermission::PointerLock:
            return QStringLiteral("隐藏并锁定鼠标指针");
        case SitePermission::Screen:
            return QStringLiteral("共享你的屏幕");
        case SitePermission::ScreenWithAudio:
            return QStringLiteral("共享你的屏幕和声音");
        case SitePermission::Popups:
            return QStringLiteral("打开弹出窗口");
        case SitePermission::AutomaticDownloads:
            return QStringLiteral("下载多个文件");
    }
    return {};
}

// Origin and feature decide sameness, so a page repeating a request does not queue it twice.
bool Same(const TPermissionBar::Question& a, const TPermissionBar::Question& b) {
    return a.origin == b.origin && a.feature == b.feature;
}

}  // namespace

// A child of the view, hidden until a question comes; the filter on the view keeps the bar as wide
// as the view.
TPermissionBar::TPermissionBar(TWebView* browser) : QFrame(browser) {
    setObjectName(QStringLiteral("permission_bar"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#permission_bar { background: #fff8d8; border-bottom: 1px solid #e0d090; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    Text = new QLabel(this);
    // Plain text, so a host name is never read as markup.
    Text->setTextFormat(Qt::PlainText);
    B_Allow = new QPushButton(QStringLiteral("允许"), this);
    B_Allow->setObjectName(QStringLiteral("B_Allow"));
    B_Deny = new QPushButton(QStringLiteral("拒绝"), this);
    B_Deny->setObjectName(QStringLiteral("B_Deny"));
    layout->addWidget(Text, 1);
    layout->addWidget(B_Allow);
    layout->addWidget(B_Deny);
    connect(B_Allow, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(B_Deny, &QPushButton::clicked, this, [this] { Answer(false); });
    browser->installEventFilter(this);
    hide();
}

void TPermissionBar::Ask(const Question& question) {
    for (const Question& known : waiting_) {
        if (Same(known, question)) return;
    }
    waiting_.append(question);
    // Only the first question changes what is shown; later ones wait in the list.
    if (waiting_.size() == 1) ShowFirst();
}

void TPermissionBar::Withdraw(const Question& question) {
    // Checked before removing: if the withdrawn question is the one on screen, the bar moves on to
    // the next; otherwise the text stays.
    const bool shown = !waiting_.isEmpty() && Same(waiting_.first(), question);
    waiting_.removeIf([&](const Question& known) { return Same(known, question); });
    if (shown) ShowFirst();
}

void TPermissionBar::ShowFirst() {
    // An empty queue hides the bar.
    if (waiting_.isEmpty()) return hide();
    const Question& question = waiting_.first();
    // Names the site by host, falling back to the whole origin when it has no host.
    Text->setText(QStringLiteral("%1 想要%2")
                      .arg(question.origin.host().isEmpty() ? question.origin.toString()
                                                            : question.origin.host(),
                           Wish(question.feature)));
    // Spans the top of the view at the height its layout needs.
    setGeometry(0, 0, parentWidget()->width(), sizeHint().height());
    show();
    raise();
}

void TPermissionBar::Answer(bool allowed) {
    if (waiting_.isEmpty()) return;
    // Taken off the queue and the next question shown before Answered goes out, so handlers
    // already see the next question on the bar.
    const Question question = waiting_.takeFirst();
    ShowFirst();
    emit Answered(question, allowed);
}

bool TPermissionBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the view's resizes matter; the event is passed on, never eaten.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(0, 0, parentWidget()->width(), sizeHint().height());
    }
    return QFrame::eventFilter(watched, event);
}

TSitePermissions::TSitePermissions(QObject* parent) : QObject(parent) {
    // Answers are read once here; after that the file is only written.
    answers_ = PermissionAnswers::Parse(ReadDataFile(AnswersFile(), kAnswersFileLimit));
}

std::string TSitePermissions::SiteOf(const QUrl& url) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely on "x" + std::string.
    std::string site = url.scheme().toStdString();
    site += "://";
    site += url.host().toStdString();
    if (url.port() != -1) {
        site += ':';
        site += std::to_string(url.port());
    }
    return site;
}

TPermissionBar* TSitePermissions::Bar(const TWebView* browser) {
    // Finds the bar Attach created as the view's direct child of that type.
    return browser->findChild<TPermissionBar*>(QString(), Qt::FindDirectChildrenOnly);
}

void TSitePermissions::Attach(TWebView* browser) {
    auto* bar = new TPermissionBar(browser);
    QWebEnginePage* page = browser->page();
    // Held as QPointer, so views destroyed later become null and Forget sweeps them out.
    browsers_.append(browser);
    // The bar is the connection context, so these handlers go away with the bar and its view.
    connect(page, &QWebEnginePage::featurePermissionRequested, bar,
            [this, page, bar](const QUrl& origin, QWebEnginePage::Feature feature) {
                const auto known = answers_.Find(SiteOf(origin), PermissionOf(feature));
                // With no stored answer, the engine's request stays pending until the user answers
                // on the bar or the page cancels it.
                if (!known) return bar->Ask({origin, feature});
                page->setFeaturePermission(origin, feature,
                                           *known ? QWebEnginePage::PermissionGrantedByUser
                                                  : QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page, &QWebEnginePage::featurePermissionRequestCanceled, bar,
            [bar](const QUrl& origin, QWebEnginePage::Feature feature) {
                bar->Withdraw({origin, feature});
            });
    connect(
        bar, &TPermissionBar::Answered, this,
        [this, page](const TPermissionBar::Question& question, bool allowed) {
            // A site that Set refuses, because it is malformed or over the limit, is still
            // answered for this request, just not remembered.
            if (answers_.Set(SiteOf(question.origin), PermissionOf(question.feature), allowed)) {
                Save();
            }
            page->setFeaturePermission(question.origin, question.feature,
                                       allowed ? QWebEnginePage::PermissionGrantedByUser
                                               : QWebEnginePage::PermissionDeniedByUser);
        });
}

void TSitePermissions::Remember(const std::string& site, SitePermission permission, bool allowed) {
    if (answers_.Set(site, permission, allowed)) Save();
    // Emitted even when Set refused, so listeners refresh either way.
    emit AnswersChanged();
}

void TSitePermissions::Forget(const QUrl& url) {
    const std::string site = SiteOf(url);
    // The file is written only when something was dropped.
    if (answers_.Forget(site) > 0) Save();
    emit AnswersChanged();
    // What the engine granted in this run is taken back too.
    browsers_.removeAll(nullptr);
    for (const QPointer<TWebView>& browser : browsers_) {
        // Views are matched by the site of their current address.
        if (SiteOf(browser->url()) != site) continue;
        for (QWebEnginePage::Feature feature : kFeatures) {
            // The origin given is the forgotten URL with its path, query and fragment removed.
            browser->page()->setFeaturePermission(
                url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment), feature,
                QWebEnginePage::PermissionUnknown);
        }
    }
}

void TSitePermissions::Save() const {
    // When keep_ is false, answers live only in memory.
    if (!keep_) return;
    SaveDataFile(AnswersFile(), answers_.Serialize(), "permission answers");
}

void TSitePermissions::RegisterActions(ActionRegistry& actions, CurrentBrowser current) {
    actions.Add(WidgetAction(
        "N_ForgetPermissions", {},
        [this, current] {
            // Without a current tab nothing happens.
            if (TWebView* browser = current()) Forget(browser->url());
        },
        Place::MainMenu, "清除此网站的权限"));
}

}  // namespace kelbo::shell
