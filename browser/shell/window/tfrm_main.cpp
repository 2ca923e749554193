#include "browser/shell/window/tfrm_main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "browser/cashback/commission_lookup.h"
#include "browser/cashback/item_id.h"
#include "browser/services/startup_requests.h"
#include "browser/services/tzipfile.h"
#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/cashback/cashback_controller.h"
#include "browser/shell/cashback/hint_bar.h"
#include "browser/shell/core/logic/actions.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/downloads/downloads.h"
#include "browser/shell/history/browser_history.h"
#include "browser/shell/permissions/permissions.h"
#include "browser/shell/session/logic/session_rules.h"
#include "browser/shell/session/session_keeper.h"
#include "browser/shell/tabs/logic/tab_caption.h"
#include "browser/shell/tabs/logic/tab_commands.h"
#include "browser/shell/tabs/logic/tab_layout.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/shell/tabs/page_zoom.h"
#include "browser/shell/tabs/tab_lifecycle_keeper.h"
#include "browser/shell/tabs/tab_menu.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/tabs/web_profile.h"
#include "browser/shell/toolbar/logic/address_bar.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/toolbar/logic/toolbar_actions.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/logic/form_layout.h"
#include "browser/shell/window/logic/update_route.h"
#include "browser/shell/window/private_windows.h"
#include "browser/shell/window/startup_timing.h"
#include "browser/shell/window/tfrm_tuijian.h"
#include "browser/shell/window/window_notice.h"
#include "common/files.h"
#include "common/platform.h"
#include "common/qt/logging.h"
#include "common/version_freshness.h"

namespace kelbo::shell {

namespace {

QRect ToRect(const Bounds& b) { return {b.left, b.top, b.width, b.height}; }

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& skinElement,
                        const Bounds& bounds, const QString& hint = {},
                        const QString& caption = {}) {
    auto* button = new skin::TSkinButton(caption, parent);
    button->setObjectName(name);
    button->setProperty("skin", skinElement);
    button->setGeometry(ToRect(bounds));
    // Tab reaches the toolbar; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    if (!hint.isEmpty()) {
        button->setToolTip(hint);
        button->setAccessibleName(hint);
    }
    return button;
}

QAction* MakeItem(QMenu* menu, const QString& name, const QString& caption) {
    QAction* item = caption.isEmpty() ? menu->addSeparator() : menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text); }

QMenu* MakeMenu(QWidget* parent, const QString& name) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(name);
    return menu;
}

// The font captions are measured in; any comparable fixed font keeps the cut rule.
const QFontMetrics& CaptionMetrics() {
    static const QFontMetrics metrics([] {
        QFont font(skin::FontFamily());
        font.setPixelSize(12);
        return font;
    }());
    return metrics;
}

}  // namespace

// A page retitling itself in a loop gets ten of its titles taken in a second,
// the latest of them last; the few of a page's load go at once.
constexpr std::chrono::milliseconds kTitleInterval{100};
constexpr int kTitleBurst = 3;

Tfrm_Main::Tfrm_Main(QWidget* parent)
    : QWidget(parent),
      titles_(
          kTitleInterval, [this](int32_t tabId, const PageTitle& page) { TakeTitle(tabId, page); },
          kTitleBurst) {
    setObjectName(QStringLiteral("frm_Main"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(ProductCaption());
    setWindowIcon(skin::PictureIcon(QStringLiteral("app_icon")));
    resize(design::kClientWidth, design::kClientHeight);
    BuildControls();
    Features = new TBrowserFeatures(this);
    store_.SetNotice([this](const QString& text) { TWindowNotice::Show(this, text); });
    connect(Features->History(), &TBrowserHistory::AddressAnswered, this,
            &Tfrm_Main::AddressAnswered);
    RegisterToolbarActions(session_.Actions());
    Features->RegisterActions(session_.Actions());
    sessionKeeper_ = new TSessionKeeper(this, this);
    sessionKeeper_->RegisterActions(session_.Actions());
    BuildActions();
    // Narrower, the shortcut sites would run into each other.
    setMinimumSize(MinimumClientWidth(session_.Actions()), kMinimumClientHeight);
    new TTabMenu(Page_IE,
                 {[this](TTabSheet* sheet) { DuplicateTab(sheet); },
                  [this] {
                      if (const Action* reopen = session_.Actions().Find("N_ReopenClosedTab"))
                          Apply(session_.Run(*reopen));
                  }});
    Features->Bookmarks()->AttachMenu(Pop_Main);
    InstallLogSink();
    cashback_ = new TCashbackController([this] { return Settings(); }, session_.Records(),
                                        [this] { return session_.CurrentTab(); }, this);
    session_.AttachCashback(
        [this](const std::string& itemId, int32_t tabId) { cashback_->ItemShown(itemId, tabId); },
        &cashback_->Hint());
    lifecycle_ = new TabLifecycleKeeper(TabLifecycleTimesFromEnvironment(), this);
    connect(lifecycle_, &TabLifecycleKeeper::Reloading, this,
            [this](int32_t tag) { session_.TabReloading(tag); });
}

Tfrm_Main::~Tfrm_Main() {
    // Lookups and start-up requests still running deliver nothing from here
    // on; none is waited for.
    cashback_->Close();
    if (startupMailbox_) startupMailbox_->Close();
    typedUrlsReader_.reset();  // closes its mailbox and lets the read end
    FormDestroy();
    // Pages first: the profile must outlive every page that uses it.
    delete Page_IE;
    Page_IE = nullptr;
    delete preparedView_;
    delete profile_;
}

void Tfrm_Main::BuildControls() {
    namespace d = design;
    // Order matters for stacking: the tab area, then the toolbar and the add button over it.
    Page_IE = new TPageControl(this);
    Page_IE->setGeometry(ToRect(d::Page_IE));
    // The tab row asks; the session decides which tab is current; the row follows.
    connect(Page_IE, &TPageControl::Chosen, this, &Tfrm_Main::Page_IEChange);
    connect(Page_IE, &TPageControl::Closed, this, &Tfrm_Main::Page_IEAfterClose);
    // A closed tab's lookups and title not yet taken in are dropped.
    connect(Page_IE, &TPageControl::Closing, this, [this](int32_t tag) {
        cashback_->TabClosed(tag);
        titles_.Forget(tag);
    });

    Img_top = new skin::TToolbarImage(this);
    Img_top->setGeometry(ToRect(d::Img_top));

    E_Addr = new QComboBox(Img_top);
    E_Addr->setObjectName(QStringLiteral("E_Addr"));
    E_Addr->setProperty("skin", QStringLiteral("iecomboxadder"));
    E_Addr->setGeometry(ToRect(d::E_Addr));
    E_Addr->setEditable(true);
    E_Addr->setInsertPolicy(QComboBox::NoInsert);
    E_Addr->setMaxVisibleItems(kAddressDropDownRows);
    E_Addr->setDuplicatesEnabled(true);
    E_Addr->setAccessibleName(QStringLiteral("地址栏"));
    E_Addr->lineEdit()->setAccessibleName(QStringLiteral("地址栏"));
    E_Addr->lineEdit()->setAccessibleDescription(QStringLiteral("输入网址后按回车打开"));
    // Auto-complete as a drop-down under the edit that leaves the typing there.
    auto* completer = new QCompleter(E_Addr->model(), E_Addr);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setMaxVisibleItems(kAddressDropDownRows);
    E_Addr->setCompleter(completer);
    // Key releases reach the edit, or the drop-down while it is open; a click
    // on the arrow or the focus arriving fill the list.
    E_Addr->installEventFilter(this);
    E_Addr->lineEdit()->installEventFilter(this);
    completer->popup()->installEventFilter(this);
    // A click on the search row searches at once.
    connect(completer->popup(), &QAbstractItemView::clicked, this, [this](const QModelIndex& row) {
        if (addressSearchRow_ && ToGbk(row.data().toString()) == addressSearchRow_->text) {
            B_GoIEClick();
        }
    });
    // Enter reaches the edit also through the open drop-down.
    connect(E_Addr->lineEdit(), &QLineEdit::returnPressed, this, &Tfrm_Main::E_AddrKeyPress);
    connect(E_Addr->lineEdit(), &QLineEdit::textEdited, this, &Tfrm_Main::CompleteAddressInline);

    B_GoIE = MakeButton(Img_top, QStringLiteral("B_GoIE"), QStringLiteral("iegobutton"), d::B_GoIE);
    B_GoIE->setAccessibleName(QStringLiteral("转到"));
    B_GoIE->setAccessibleDescription(QStringLiteral("打开地址栏中的网址"));
    connect(B_GoIE, &QPushButton::clicked, this, &Tfrm_Main::B_GoIEClick);
    Pop_Main = MakeMenu(this, QStringLiteral("Pop_Main"));
    Pop_Fenxiang = MakeMenu(this, QStringLiteral("Pop_Fenxiang"));

    B_AddTab = MakeButton(this, QStringLiteral("B_AddTab"), QStringLiteral("addtabbutton"),
                          d::B_AddTab, QStringLiteral("新建标签页"));
    connect(B_AddTab, &QPushButton::clicked, this, &Tfrm_Main::B_AddTabClick);

    L_State = new QLabel(this);
    L_State->setObjectName(QStringLiteral("L_State"));
    L_State->setGeometry(ToRect(d::L_State));
    L_State->setAttribute(Qt::WA_TranslucentBackground);
    L_State->setAccessibleName(QStringLiteral("状态栏"));
    // Pages' and files' names reach it: never read as markup.
    L_State->setTextFormat(Qt::PlainText);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_Main::Timer1Timer);
}

void Tfrm_Main::BuildActions() {
    for (const Action& action : session_.Actions().All()) {
        const QString name = FromUtf8(action.id);
        QList<QKeySequence> keys;
        for (const std::string& key : action.keys) {
            keys << QKeySequence(FromUtf8(key), QKeySequence::PortableText);
        }
        const auto run = [this, &action] { Apply(session_.Run(action)); };
        if (action.place == Place::MainMenu || action.place == Place::ShareMenu) {
            QMenu* menu = action.place == Place::MainMenu ? Pop_Main : Pop_Fenxiang;
            QAction* item = MakeItem(menu, name, FromUtf8(action.caption));
            if (!action.picture.empty()) item->setIcon(skin::PictureIcon(FromUtf8(action.picture)));
            item->setVisible(action.visible);
            item->setEnabled(action.enabled);
            item->setCheckable(action.checkable);
            if (!keys.isEmpty()) {
                item->setShortcuts(keys);
                addAction(item);  // the keys work while the menu is closed
            }
            connect(item, &QAction::triggered, this, run);
            continue;
        }
        // Keys act on the window whatever has the focus, also while a button is disabled.
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, run);
        }
        if (action.place == Place::KeysOnly) continue;
        QPushButton* button = MakeButton(Img_top, name, FromUtf8(action.skin), action.bounds,
                                         FromUtf8(action.hint), FromUtf8(action.caption));
        if (!action.picture.empty()) {
            button->setIcon(skin::PictureIcon(FromUtf8(action.picture)));
            button->setIconSize(QSize(14, 14));
        }
        button->setAccessibleName(FromUtf8(AccessibleName(action)));
        button->setAccessibleDescription(FromUtf8(action.accessibleDescription));
        button->setVisible(action.visible);
        button->setEnabled(action.enabled);
        connect(button, &QPushButton::clicked, this, run);
    }
    const auto button = [this](const char* name) {
        return Img_top->findChild<QPushButton*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    };
    const auto item = [](QMenu* menu, const char* name) {
        return menu->findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    };
    B_IEBack = button("B_IEBack");
    B_IEQJ = button("B_IEQJ");
    B_IESX = button("B_IESX");
    B_IEKbx = button("B_IEKbx");
    B_Fenxiang = button("B_Fenxiang");
    B_Meun = button("B_Meun");
    N_Fenxiang = item(Pop_Main, "N_Fenxiang");
    N_LoginUser = item(Pop_Main, "N_LoginUser");
    N3 = item(Pop_Main, "N3");
    N1 = item(Pop_Main, "N1");
    N_Setting = item(Pop_Main, "N_Setting");
    N2 = item(Pop_Main, "N2");
    N_Cjwenti = item(Pop_Main, "N_Cjwenti");
    N_kefu = item(Pop_Main, "N_kefu");
    N_hlep = item(Pop_Main, "N_hlep");
    N_Abort = item(Pop_Main, "N_Abort");
    N_wbSina = item(Pop_Fenxiang, "N_wbSina");
    N_wbQQ = item(Pop_Fenxiang, "N_wbQQ");
    // Tab walks the toolbar as it reads: the first row, then the sites.
    QWidget* previous = nullptr;
    const FormLayout designed =
        ComputeFormLayout(design::kClientWidth, design::kClientHeight, session_.Actions());
    for (const PlacedControl& placed : designed.toolbar) {
        QWidget* control = ToolbarControl(placed.id);
        if (previous && control) setTabOrder(previous, control);
        if (control) previous = control;
    }
    // Nothing to go back, forward or refresh before the first page.
    ShowNavigationState();
}

// ---- Start-up and shutdown -------------------------------------------------

StartupResult Tfrm_Main::FormCreate() { return FormCreate(platform::ProgramFolder()); }

StartupResult Tfrm_Main::FormCreate(const std::string& programFolder, int waitMs) {
    StartupSteps& steps = *this;
    programFolder_ = programFolder;
    startup_ = std::make_unique<StartupSequence>(steps, programFolder_);
    if (startup_->Begin().outcome != StartupOutcome::Waiting) return startup_->Result();
    // The answers come as queued calls; the window stays hidden until they decide.
    QEventLoop decided;
    auto settle = [this, &decided](const StartupResult& result) {
        if (result.outcome != StartupOutcome::Waiting) decided.quit();
    };
    const auto answered = connect(this, &Tfrm_Main::StartupAdvanced, &decided,
                                  [this, settle] { settle(startup_->Result()); });
    // The wait counts from the requests' start: preparing the window is part of it.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - requestsStarted_);
    const int remainingMs = std::max(0, waitMs - static_cast<int>(waited.count()));
    QTimer::singleShot(remainingMs, &decided, [this, settle] { settle(startup_->WaitEnded()); });
    if (startup_->Result().outcome == StartupOutcome::Waiting) decided.exec();
    disconnect(answered);
    return startup_->Result();
}

void Tfrm_Main::StartupAnswer(StartupRequest request, const std::optional<std::string>& answer) {
    if (!startup_ || !Settings()) return;
    if (request == StartupRequest::VersionUnconfirmed) {
        ShowVersionUnconfirmed();
        return;
    }
    MarkStartup(request == StartupRequest::Version ? "version answered" : "configuration answered");
    if (request == StartupRequest::Version) {
        // The folder is probed only when there is something to install into it.
        const bool due = UpdateDue(Settings()->AppDir, answer);
        const UpdateRoute route = RouteUpdate(due, due && IsFolderWritable(Settings()->AppDir));
        if (route == UpdateRoute::SystemPackages) {
            L_State->setText(QString::fromUtf8(kUpdateFromSystemPackagesNote));
        }
        startup_->VersionChecked(route == UpdateRoute::HandOff);
    } else {
        startup_->ConfigurationArrived(answer);
    }
    emit StartupAdvanced();
}

void Tfrm_Main::ShowVersionUnconfirmed() {
    // Once, where it stays: the first page's own status texts come before it.
    const auto show = [this] {
        L_State->setText(QString::fromUtf8(update::kUnconfirmedNotice));
        L_State->adjustSize();
    };
    if (firstPageShown_) {
        show();
    } else {
        connect(this, &Tfrm_Main::FirstPageLoaded, this, show, Qt::SingleShotConnection);
    }
}

void Tfrm_Main::UseCommon(std::unique_ptr<TCommon> common) {
    settingsLoader_.Adopt(std::move(common));
    session_.Attach(Settings());
    StoreMainWindow();
}

void Tfrm_Main::ClearWindowState() {
    session_.Reset();
    SetApplicationTitle(ProductCaption());
}

// The task bar's text: on X11 the icon name, which task bars and window lists
// that show it take instead of the caption.
void Tfrm_Main::SetApplicationTitle(const QString& title) {
    applicationTitle_ = title;
    setWindowIconText(title);
}

void Tfrm_Main::OpenPackagedSettings(const std::string& path) {
    ZipFile = std::make_unique<TZipFile>(path);
}

void Tfrm_Main::CreateCommon() {
    settingsLoader_.Load(programFolder_, ZipFile.get());
    session_.Attach(Settings());
}

void Tfrm_Main::StoreMainWindow() {
    cashback_->PaintOn([this](const CashbackPaint& paint) { Paint(paint); });
}

void Tfrm_Main::StartRequests() {
    HandingOff = false;
    cashback_->AwaitConfiguration();
    startupMailbox_ = std::make_shared<StartupMailbox>([this](StartupRequest request,
                                                              std::optional<std::string> answer) {
        QMetaObject::invokeMethod(
            this, [this, request, answer = std::move(answer)] { StartupAnswer(request, answer); },
            Qt::QueuedConnection);
    });
    requestsStarted_ = std::chrono::steady_clock::now();
    MarkStartup("settings read");
    StartStartupRequests(Settings()->RenovaUrl, Settings()->AppkeyUrl, startupMailbox_, trust_,
                         Settings()->AppDir);
    MarkStartup("requests started");
}

void Tfrm_Main::PrepareWindow() {
    // Checked and opened meanwhile, for the session that follows the first page.
    if (!offTheRecord_) store_.Prepare();
    // The web engine's start is the largest part of the window's; it overlaps the requests.
    QWebEngineProfile* profile = BrowserProfile();
    MarkStartup("web profile");
    preparedView_ = new TWebView(0, profile, this);
    preparedView_->hide();
    // The first page loads while the version check runs; what it reports
    // waits for its tab, which opens only when no update is due.
    Features->AttachBrowser(preparedView_);
    ConnectBrowserEvents(preparedView_, [this](std::function<void()> event) {
        firstPageEvents_.Post(std::move(event));
    });
    preparedAddress_ = Settings()->DefaultUrl;
    preparedView_->load(AddressToUrl(FromGbk(preparedAddress_)));
    MarkStartup("first page asked for");
    ensurePolished();
    MarkStartup("window polished");
}

void Tfrm_Main::DropFirstPage() {
    firstPageEvents_.Drop();
    delete preparedView_;
}

void Tfrm_Main::HandOff() {
    HandingOff = true;
    const HandOffPlan plan = PlanHandOff(Settings()->AppDir, Settings()->RenovaUrl, programFolder_,
                                         platform::ProgramFileName());
    // The browser ends either way; a missing or failing updater leaves a line.
    const QString program = QString::fromStdString(plan.program);
    std::error_code error;
    if (!std::filesystem::is_regular_file(plan.program, error)) {
        qCWarning(lcUpdater) << "an update is due, but there is no updater at" << program;
    } else if (!platform::StartProgram(plan.program, plan.parameters, plan.workingDir)) {
        qCWarning(lcUpdater) << "the updater at" << program << "did not start";
    } else {
        qCInfo(lcUpdater) << "handed off to" << program;
    }
}

void Tfrm_Main::ApplyAppConfig(const std::optional<std::string>& text) {
    if (text) settingsLoader_.LoadAppConfig(*text);
    cashback_->ConfigurationSettled();
    // A product page shown before the affiliate id was known.
    if (session_.CurrentTab()) Show(session_.ChannelSettled());
}

void Tfrm_Main::OpenFirstTab() {
    session_.RestartTabIds();
    OpenTab(Settings()->DefaultUrl, 0);
    // Its title, load and lookups come after the tab and its record, as for any page.
    firstPageEvents_.Release();
    MarkStartup("first tab open");
}

void Tfrm_Main::EnableMaximiseTimer() { Timer1->start(); }

void Tfrm_Main::Timer1Timer() {
    Timer1->stop();
    setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfrm_Main::FormDestroy() {
    delete frm_Tuijian;
    session_.SetUrlHistory({});
    session_.Attach(nullptr);
    settingsLoader_.Drop();
    ZipFile.reset();
}

// ---- Layout ----------------------------------------------------------------

QWidget* Tfrm_Main::ToolbarControl(const std::string& id) const {
    return Img_top->findChild<QWidget*>(QString::fromStdString(id), Qt::FindDirectChildrenOnly);
}

void Tfrm_Main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void Tfrm_Main::FormResize() {
    if (HandingOff) return;
    const FormLayout l = ComputeFormLayout(width(), height(), session_.Actions());
    Img_top->setGeometry(ToRect(l.Img_top));
    Img_top->update();
    Page_IE->setGeometry(ToRect(l.Page_IE));
    for (const PlacedControl& placed : l.toolbar) {
        if (QWidget* control = ToolbarControl(placed.id))
            control->setGeometry(ToRect(placed.bounds));
    }
    L_State->move(l.L_State.left, l.L_State.top);
    B_AddTab->move(B_AddTab->x(), l.B_AddTabTop);
    LayoutTabSheets();
}

void Tfrm_Main::LayoutTabSheets() {
    const Bounds sheet = TabSheetBounds(Page_IE->width(), Page_IE->height());
    for (TTabSheet* page : Page_IE->Pages()) page->setGeometry(ToRect(sheet));
    UpdateTabWidth();
}

void Tfrm_Main::UpdateTabWidth() {
    const TabRowLayout row = ComputeTabWidth(Page_IE->width(), Page_IE->PageCount());
    Page_IE->SetTabWidth(row.tabWidth);
    B_AddTab->move(Page_IE->x() + row.addTabLeft, B_AddTab->y());
    B_AddTab->raise();
}

// ---- Tabs ------------------------------------------------------------------

void Tfrm_Main::OpenTab(const std::string& address, int32_t id) {
    // The one way a tab opens: commands, new windows, the add button and start-up.
    try {
        Show(session_.TabOpening(address));

        TTabSheet* sheet = nullptr;
        bool loading = false;
        TWebView* browser = BuildTab(sheet, id, address, loading);

        if (!session_.RegisterTab()) return;
        if (!loading) browser->load(AddressToUrl(FromGbk(address)));
        Show(session_.TabShown(id));
        ShowNavigationState();
    } catch (const std::exception& error) {
        // The user sees no message; the steps done stay done.
        qCWarning(lcBrowser) << "tab" << id << "for" << FromGbk(address)
                             << "not opened:" << error.what();
    }
}

TTabSheet* Tfrm_Main::BuildSheet(int32_t id) {
    auto* sheet = new TTabSheet(id, Page_IE);
    Page_IE->AddPage(sheet, QStringLiteral("about:Tabs"));

    auto* panel = new THintPanel(sheet);
    sheet->layout()->addWidget(panel);
    BuildHintBar(panel, [this](THintPaintBox* box) { HintBarPaint(box); });
    return sheet;
}

TWebView* Tfrm_Main::BuildTab(TTabSheet*& sheet, int32_t id, const std::string& address,
                              bool& loading) {
    sheet = BuildSheet(id);

    TWebView* browser = preparedView_;
    loading = false;
    if (browser != nullptr && browser->Tag() == id) {
        // Bound when it was made; its events are held until the tab exists.
        browser->setParent(sheet);
        browser->show();
        preparedView_ = nullptr;
        loading = address == preparedAddress_;
        lifecycle_->Watch(browser);
        sessionKeeper_->Watch(browser);
        sheet->layout()->addWidget(browser);
    } else {
        browser = GiveBrowser(sheet);
    }

    LayoutTabSheets();
    return browser;
}

TWebView* Tfrm_Main::GiveBrowser(TTabSheet* sheet) {
    if (TWebView* browser = sheet->Browser()) return browser;
    auto* browser = new TWebView(sheet->Tag(), BrowserProfile(), sheet);
    BindBrowser(browser);
    sheet->layout()->addWidget(browser);
    // A sheet in sight shows what is put on it only when told.
    if (sheet->isVisible()) browser->show();
    return browser;
}

TTabSheet* Tfrm_Main::OpenTabBehind(const std::string& address, const std::string& title) {
    if (session_.Common() == nullptr) return nullptr;
    const int32_t id = session_.TabCounter();
    try {
        // No browser yet: a tab out of sight costs its sheet, its hint bar and its record.
        TTabSheet* sheet = BuildSheet(id);
        // Only its own place: hundreds come back, and the row is laid out once for them.
        sheet->setGeometry(ToRect(TabSheetBounds(Page_IE->width(), Page_IE->height())));
        if (!session_.RegisterTabBehind(address, title)) return nullptr;
        if (!Trim(title).empty()) {
            Page_IE->SetCaption(sheet, FromGbk(ShortenTabCaption(FromGbk(title))));
        }
        return sheet;
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "tab" << id << "for" << FromGbk(address)
                             << "not brought back:" << error.what();
        return nullptr;
    }
}

void Tfrm_Main::LayOutTabRow() { UpdateTabWidth(); }

void Tfrm_Main::StartSession() { sessionKeeper_->StartRun(); }

QWebEngineProfile* Tfrm_Main::BrowserProfile() {
    // The web engine starts with the first page, not before the update check.
    if (profile_ == nullptr) {
        profile_ = offTheRecord_ ? CreatePrivateProfile(this) : CreateBrowserProfile(this);
        Features->AttachProfile(profile_);
        lifecycle_->SetDownloadCheck([this](const QWebEnginePage* page) {
            return Features->Downloads() != nullptr && Features->Downloads()->RunningFrom(page);
        });
    }
    return profile_;
}

void Tfrm_Main::BindBrowser(TWebView* browser) {
    Features->AttachBrowser(browser);
    lifecycle_->Watch(browser);
    sessionKeeper_->Watch(browser);
    ConnectBrowserEvents(browser, [](const std::function<void()>& event) { event(); });
}

void Tfrm_Main::ConnectBrowserEvents(TWebView* browser,
                                     const std::function<void(std::function<void()>)>& deliver) {
    // Each event carries what it reports as it was then, not when it is delivered.
    TWebPage* page = browser->Page();
    const QPointer<TWebView> view(browser);
    connect(page, &QWebEnginePage::titleChanged, this,
            [this, browser, deliver](const QString& title) {
                deliver([this, tag = browser->Tag(), url = browser->url(), title] {
                    WBTitleChange(tag, url, title);
                });
            });
    connect(page, &QWebEnginePage::urlChanged, this, [this, browser, deliver](const QUrl& url) {
        deliver([this, tag = browser->Tag(), url] {
            Show(session_.UrlChanged(tag, ToGbk(url.toString())), true);
        });
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, view, deliver](bool ok) {
        deliver([this, view, ok] {
            if (view) WBDocumentComplete(view, ok);
        });
    });
    // The address bar's list does not stay over a page the user is not typing for.
    connect(page, &QWebEnginePage::loadStarted, this, [this, view] {
        const QLineEdit* edit = E_Addr->lineEdit();
        if (view && view == CurrentWB() && !(edit->hasFocus() && edit->isModified())) {
            E_Addr->completer()->popup()->hide();
        }
    });
    connect(page, &TWebPage::NewWindowRequested, this,
            [this, browser, deliver](const QUrl& url, bool background) {
                deliver([this, tag = browser->Tag(), url, background] {
                    WBNewWindow3(url, tag, background);
                });
            });
    // The selection's search opens right after the page, in front.
    connect(browser, &TWebView::SearchSelected, this, [this, browser](const QString& words) {
        OpenTabFromPage(SearchWordsAddress(ToGbk(words)), browser->Tag(), false);
    });
    connect(page, &QWebEnginePage::linkHovered, this, [this, deliver](const QString& text) {
        deliver([this, text] { WBStatusTextChange(text); });
    });
    QAction* forward = page->action(QWebEnginePage::Forward);
    QAction* back = page->action(QWebEnginePage::Back);
    connect(forward, &QAction::changed, this, [this, view, forward, deliver] {
        deliver([this, view, enable = forward->isEnabled()] {
            if (view) WBCommandStateChange(view, 1, enable);
        });
    });
    connect(back, &QAction::changed, this, [this, view, back, deliver] {
        deliver([this, view, enable = back->isEnabled()] {
            if (view) WBCommandStateChange(view, 2, enable);
        });
    });
}

TTabSheet* Tfrm_Main::CurrentSheet() const {
    const std::optional<int32_t> tab = session_.CurrentTab();
    return tab ? FindTabSheet(*tab) : nullptr;
}

TWebView* Tfrm_Main::CurrentWB() const {
    const TTabSheet* sheet = CurrentSheet();
    return sheet != nullptr ? sheet->Browser() : nullptr;
}

void Tfrm_Main::OpenAddress(const std::string& address) { OpenTab(address, session_.TabCounter()); }

void Tfrm_Main::ShowStatus(const QString& text) {
    L_State->setText(text);
    L_State->adjustSize();
}

QLineEdit* Tfrm_Main::AddressBar() const { return E_Addr->lineEdit(); }

QWidget* Tfrm_Main::MainMenuButton() const { return B_Meun; }

TTabSheet* Tfrm_Main::FindTabSheet(int32_t id) const { return Page_IE->Sheet(id); }

std::string Tfrm_Main::ShortenTabCaption(const QString& title) const {
    const std::u16string text(reinterpret_cast<const char16_t*>(title.utf16()),
                              static_cast<size_t>(title.size()));
    return shell::ShortenTabCaption(
        text, CaptionLimit(Page_IE->TabRow()->TabWidth()), [](std::string_view gbk) {
            return CaptionMetrics().horizontalAdvance(FromGbk(std::string(gbk)));
        });
}

void Tfrm_Main::SetCaption(const QString& caption) {
    setWindowTitle(offTheRecord_ ? QStringLiteral("无痕窗口 - ") + caption : caption);
}

void Tfrm_Main::MakeOffTheRecord() {
    offTheRecord_ = true;
    Features->Permissions()->KeepInMemoryOnly();
    Features->Zoom()->KeepInMemoryOnly();
    SetCaption(ProductCaption());
    new TOffTheRecordMark(E_Addr->lineEdit());
}

void Tfrm_Main::SetPageCaption(const std::string& title) {
    SetApplicationTitle(FromGbk(title));
    SetCaption(applicationTitle_ + QStringLiteral(" - ") + ProductCaption());
}

void Tfrm_Main::Show(const WindowUpdate& update, bool fromPage) {
    if (update.address) {
        const QLineEdit* edit = E_Addr->lineEdit();
        const bool typing = fromPage && edit->hasFocus() && edit->isModified();
        if (auto text = AddressShown(*update.address, typing)) {
            E_Addr->setEditText(FromGbk(*text));
            addressCompletion_.reset();
            addressSearchRow_.reset();
            addressListText_.reset();
            addressCompleting_.reset();
            addressListing_.reset();
        }
    }
    if (update.currentTabChanged) Page_IE->ShowCurrent(CurrentSheet());
    if (update.noTabLeft) {
        SetApplicationTitle(ProductCaption());
        SetCaption(ProductCaption());
    }
    if (update.pageTitle) SetPageCaption(*update.pageTitle);
    if (update.tabTitle) {
        if (TTabSheet* sheet = FindTabSheet(update.tabTitle->tabId)) {
            const QString title = FromGbk(update.tabTitle->title);
            Page_IE->SetCaption(sheet, FromGbk(ShortenTabCaption(title)));
        }
    }
    Paint({update.searchTooltip, update.hintBar});
}

void Tfrm_Main::Paint(const CashbackPaint& paint) {
    // The item's title comes from the gateway: text, not markup.
    if (paint.searchTooltip) B_IEKbx->setToolTip(TextTip(FromGbk(*paint.searchTooltip)));
    if (paint.hintBar) {
        TTabSheet* sheet = FindTabSheet(paint.hintBar->tabId);
        THintPanel* panel = FindHintPanel(sheet);
        if (panel != nullptr && paint.hintBar->visible) panel->setVisible(*paint.hintBar->visible);
        if (THintPaintBox* box = FindHintPaintBox(panel); box && paint.hintBar->repaint) {
            box->repaint();
        }
    }
}

void Tfrm_Main::WBTitleChange(int32_t tabId, const QUrl& url, const QString& title) {
    titles_.Offer(tabId, {url, title});
}

void Tfrm_Main::TakeTitle(int32_t tabId, const PageTitle& page) {
    Show(session_.TitleChanged(tabId, ToGbk(page.url.toString()), ToGbk(page.title)), true);
}

void Tfrm_Main::WBDocumentComplete(TWebView* browser, bool ok) {
    if (browser == CurrentWB()) UpdateAlipayBinding();
    if (ok && !firstPageLoaded_ && browser->Tag() == 0) {
        firstPageLoaded_ = true;
        // A page loaded unseen counts once the window shows it.
        if (isVisible()) {
            firstPageShown_ = true;
            emit FirstPageLoaded();
        }
    }
}

void Tfrm_Main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstPageLoaded_ && !firstPageShown_) emit FirstPageLoaded();
    firstPageShown_ = firstPageShown_ || firstPageLoaded_;
}

void Tfrm_Main::WBNewWindow3(const QUrl& url, int32_t openerTag, bool background) {
    OpenTabFromPage(ToGbk(url.toString()), openerTag, background);
}

void Tfrm_Main::DuplicateTab(TTabSheet* sheet) {
    std::string url;
    std::string title;
    session_.Records().GetTabPage(sheet->Tag(), url, title);
    if (const TWebView* browser = sheet->Browser(); browser && !browser->url().isEmpty()) {
        url = ToGbk(browser->url().toString());
    }
    if (!url.empty()) OpenTabFromPage(url, sheet->Tag(), false);
}

void Tfrm_Main::OpenTabFromPage(const std::string& address, int32_t openerTag, bool background) {
    TTabSheet* opener = FindTabSheet(openerTag);
    if (opener == nullptr || session_.Common() == nullptr) {
        return OpenTab(address, session_.TabCounter());
    }
    const int32_t id = session_.TabCounter();
    try {
        TTabSheet* sheet = nullptr;
        if (background) {
            sheet = BuildSheet(id);
            if (!session_.RegisterTabBehind(address, {})) return;
            TWebView* browser = GiveBrowser(sheet);
            browser->load(AddressToUrl(FromGbk(address)));
            LayoutTabSheets();
        } else {
            OpenTab(address, id);
            sheet = FindTabSheet(id);
            if (sheet == nullptr) return;
        }
        sheet->setProperty("opener", openerTag);
        std::vector<std::optional<int32_t>> openers;
        for (const TTabSheet* page : Page_IE->Pages()) {
            const QVariant tag = page->property("opener");
            openers.push_back(page != sheet && tag.isValid() ? std::optional(tag.toInt())
                                                             : std::nullopt);
        }
        const int place = PlaceForOpenedTab(Page_IE->IndexOf(opener), openerTag, openers);
        Page_IE->MovePage(Page_IE->IndexOf(sheet), std::min(place, Page_IE->PageCount() - 1));
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "tab" << id << "for" << FromGbk(address)
                             << "not opened:" << error.what();
    }
}

void Tfrm_Main::WBStatusTextChange(const QString& text) {
    L_State->setText(text);
    L_State->adjustSize();
}

void Tfrm_Main::WBCommandStateChange(TWebView* browser, int command, bool enable) {
    // Another tab's history is not the one the buttons act on.
    if (browser != CurrentWB()) return;
    if (command == 1) B_IEQJ->setEnabled(enable);
    if (command == 2) B_IEBack->setEnabled(enable);
}

void Tfrm_Main::ShowNavigationState() {
    std::optional<PageHistory> current;
    if (const TWebView* browser = CurrentWB()) {
        current = PageHistory{browser->history()->canGoBack(), browser->history()->canGoForward()};
    }
    const NavigationState state = NavigationFor(current);
    B_IEBack->setEnabled(state.back);
    B_IEQJ->setEnabled(state.forward);
    B_IESX->setEnabled(state.reload);
}

void Tfrm_Main::Page_IEChange(int32_t tag) {
    if (FindTabSheet(tag) == nullptr) return;
    Show(session_.TabActivated(tag));
    ShowNavigationState();
}

void Tfrm_Main::ShowCurrentTab() {
    if (const std::optional<int32_t> tab = session_.CurrentTab()) Show(session_.TabActivated(*tab));
}

void Tfrm_Main::Page_IEAfterClose(int32_t tag, TTabSheet* neighbour) {
    UpdateTabWidth();
    // With no tab left the window stays, with an empty address bar and the bare caption.
    Show(session_.TabClosed(
        tag, neighbour != nullptr ? std::optional<int32_t>(neighbour->Tag()) : std::nullopt));
    ShowNavigationState();
}

void Tfrm_Main::B_AddTabClick() {
    OpenTab("about:blank", session_.TabCounter());
    // A new tab is there to type an address into.
    E_Addr->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// ---- Address bar -----------------------------------------------------------

void Tfrm_Main::LoadTypedUrls() {
    // Other browsers' histories can be tens of megabytes: they are read beside
    // the first page, and the address bar takes them when they are in.
    typedUrlsMailbox_ = std::make_shared<TypedUrlsMailbox>([this](std::vector<std::string> urls) {
        QMetaObject::invokeMethod(
            this, [this, urls = std::move(urls)] { TypedUrlsRead(urls); }, Qt::QueuedConnection);
    });
    typedUrlsReader_ = std::make_unique<TypedUrlsReader>(typedUrlsMailbox_);
}

void Tfrm_Main::TypedUrlsRead(const std::vector<std::string>& urls) {
    std::vector<std::string> values;
    values.reserve(urls.size());
    for (const std::string& url : urls) values.push_back(Utf8ToGbk(url));
    session_.SetUrlHistory(TypedHistoryFrom(values));
    SetAddressItems(session_.UrlHistory());
    MarkStartup("typed addresses");
}

void Tfrm_Main::SetAddressItems(const std::vector<std::string>& items) {
    // Changing the list must not change what the user is typing.
    QLineEdit* edit = E_Addr->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = edit->selectionLength();
    const bool modified = edit->isModified();
    QStringList list;
    for (const std::string& item : items) list << FromGbk(item);
    const QSignalBlocker blocker(E_Addr);
    E_Addr->clear();
    E_Addr->addItems(list);
    E_Addr->setCurrentIndex(-1);
    edit->setText(text);
    if (selectionLength > 0) {
        edit->setSelection(selectionStart, selectionLength);
    } else {
        edit->setCursorPosition(cursor);
    }
    // Still the user's own text: pages' addresses do not replace it.
    edit->setModified(modified);
}

void Tfrm_Main::CompleteAddressInline(const QString& typed) {
    QLineEdit* edit = E_Addr->lineEdit();
    addressCompletion_.reset();
    addressCompleting_.reset();
    // Only typing at the end is completed; deleting the completion must stick.
    if (addressDeleting_ || edit->cursorPosition() != typed.size()) return;
    addressCompleting_ = typed;
    // Without a database the other browsers' addresses complete at once.
    if (!Features->History()->LookUp(typed)) AddressAnswered(AddressAnswer{typed, {}, {}, {}});
}

void Tfrm_Main::ShowAddressCompletion(const QString& typed,
                                      const std::vector<std::string>& completing) {
    QLineEdit* edit = E_Addr->lineEdit();
    // The user may have gone on meanwhile.
    if (edit->text() != typed || edit->cursorPosition() != typed.size()) return;
    addressCompletion_ = CompleteAddress(completing, session_.UrlHistory(), ToGbk(typed));
    if (!addressCompletion_) return;
    const QString full = FromGbk(addressCompletion_->text);
    if (full.size() <= typed.size()) return;
    edit->setText(full);
    // Still the user's typing: a page's address arriving must not take the bar.
    edit->setModified(true);
    edit->setSelection(static_cast<int>(typed.size()),
                       static_cast<int>(full.size() - typed.size()));
}

void Tfrm_Main::FillAddressItems() {
    addressListText_.reset();
    addressListing_.reset();
    // Nothing typed yet: the browser's most used entries, then every typed address.
    SetAddressItems(
        AddressKeyUp({}, Features->History()->Frequent(), session_.UrlHistory(), {}).items);
}

void Tfrm_Main::E_AddrKeyUp() {
    // What the user typed, without the completed part selected after it; the
    // browser's own history first, its most used entries only when nothing matches.
    QLineEdit* edit = E_Addr->lineEdit();
    QString text = edit->text();
    if (addressCompletion_ && edit->hasSelectedText() &&
        edit->selectionStart() + edit->selectedText().size() == text.size()) {
        text.truncate(edit->selectionStart());
    }
    // Keys that leave the text as it was (Esc, Shift, the arrows along it)
    // leave the list as it is.
    if (text == addressListText_) return;
    addressListText_ = text;
    addressListing_ = text;
    if (!Features->History()->LookUp(text)) AddressAnswered(AddressAnswer{text, {}, {}, {}});
}

void Tfrm_Main::AddressAnswered(const AddressAnswer& answer) {
    if (addressCompleting_ == answer.typed) {
        addressCompleting_.reset();
        ShowAddressCompletion(answer.typed, answer.completing);
    }
    if (addressListing_ != answer.typed) return;
    addressListing_.reset();
    const std::string typed = ToGbk(answer.typed);
    // Words get a row on top that searches for them, as Enter does.
    addressSearchRow_ = SearchRow(typed);
    const AddressListState state = WithSearchRow(
        AddressKeyUp(answer.matching,
                     answer.matching.empty() ? answer.frequent : std::vector<std::string>{},
                     session_.UrlHistory(), typed),
        typed);
    SetAddressItems(state.items);
    E_Addr->setMaxVisibleItems(state.dropDownCount);
    QCompleter* completer = E_Addr->completer();
    completer->setMaxVisibleItems(state.dropDownCount);
    if (state.open) {
        completer->setCompletionPrefix(QString());
        completer->complete();
    } else if (completer->popup() != nullptr) {
        completer->popup()->hide();
    }
}

void Tfrm_Main::B_GoIEClick() {
    const std::string shown = TextToGo(ToGbk(E_Addr->currentText()), addressSearchRow_);
    const GoDecision go = DecideGo(TextToGo(shown, addressCompletion_), session_.CurrentUrl(),
                                   CurrentWB() != nullptr);
    // The list goes with Enter, whatever Enter does.
    if (QAbstractItemView* list = E_Addr->completer()->popup()) list->hide();
    switch (go.action) {
        case GoAction::None:
            break;
        case GoAction::OpenTab:
            OpenTab(go.address, session_.TabCounter());
            break;
        case GoAction::Navigate:
            CurrentWB()->load(AddressToUrl(FromGbk(go.address)));
            break;
        case GoAction::Refresh:
            CurrentWB()->reload();
            break;
    }
    // As in every browser the page takes the keys once it is asked for; a
    // caret blinking in the address bar would repaint the window for nothing.
    if (go.action != GoAction::None && CurrentWB() != nullptr) {
        Features->History()->Typed(CurrentWB());
        CurrentWB()->setFocus();
    }
}

void Tfrm_Main::E_AddrKeyPress() { B_GoIEClick(); }

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
    const bool addressBar =
        watched == E_Addr->lineEdit() || watched == E_Addr->completer()->popup();
    if (addressBar && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        addressDeleting_ = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    }
    if (addressBar && event->type() == QEvent::KeyRelease) {
        // Moving through the open list leaves it as it is; Esc leaves it closed.
        static const std::set<int> kListKeys = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp,
                                                Qt::Key_PageDown, Qt::Key_Escape};
        if (kListKeys.count(static_cast<QKeyEvent*>(event)->key()) == 0) E_AddrKeyUp();
    }
    // Chinese comes from the input method, without key releases: the list
    // follows once the edit has taken the text.
    if (watched == E_Addr->lineEdit() && event->type() == QEvent::InputMethod) {
        QMetaObject::invokeMethod(this, &Tfrm_Main::E_AddrKeyUp, Qt::QueuedConnection);
    }
    if ((watched == E_Addr && event->type() == QEvent::MouseButtonPress) ||
        (watched == E_Addr->lineEdit() && event->type() == QEvent::FocusIn)) {
        FillAddressItems();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelbo::shell
