/*
 * Builds the main window's widgets in code and places them from fixed design bounds, then from
 * ComputeFormLayout on each resize. It also ties every tab's page to the window's handlers. The
 * start-up steps lean on one another: CreateCommon reads ZipFile when OpenPackagedSettings has set
 * it, StoreMainWindow needs Common, and most page handlers return early while Common is null. Text
 * crosses between Qt strings and GBK-encoded std::string through FromGbk and ToGbk. CurrentWB,
 * CurrentUrl and TabCounter are the state shared by the tab, title and address-bar handlers.
 */
#include "browser/shell/tfrm_main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <filesystem>

#include "browser/cashback/item_id.h"
#include "browser/shell/address_bar.h"
#include "browser/shell/browser_features.h"
#include "browser/shell/form_layout.h"
#include "browser/shell/hint_bar.h"
#include "browser/services/startup_requests.h"
#include "browser/services/tzipfile.h"
#include "browser/shell/page_control.h"
#include "browser/shell/qt_text.h"
#include "browser/shell/skin.h"
#include "browser/shell/tab_caption.h"
#include "browser/shell/tab_events.h"
#include "browser/shell/tab_layout.h"
#include "browser/shell/tfrm_tuijian.h"
#include "browser/shell/web_page.h"
#include "browser/shell/web_profile.h"
#include "common/platform.h"

namespace kelbo::shell {

namespace {

QRect ToRect(const Bounds& b) { return {b.left, b.top, b.width, b.height}; }

// Every button has a parent, carries its name for lookup and its skin element as a property, and
// never takes the keyboard focus, so a click leaves the focus in the page or the address bar. A
// tooltip is set only when a hint is given.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* skinElement,
                        const Bounds& bounds, const QString& hint = {},
                        const QString& caption = {}) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("skin", QString::fromLatin1(skinElement));
    button->setGeometry(ToRect(bounds));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

// An empty caption makes a separator in place of an item; it is still named and may start hidden.
QAction* MakeItem(QMenu* menu, const char* name, const QString& caption, bool visible = true) {
    QAction* item = caption.isEmpty() ? menu->addSeparator() : menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setVisible(visible);
    return item;
}

// The font captions are measured in; any comparable fixed font keeps the cut rule.
const QFontMetrics& CaptionMetrics() {
    // Made once on first use: a 12-pixel font of the skin's family, in which ShortenTabCaption
    // measures each piece of a caption.
    static const QFontMetrics metrics([] {
        QFont font(skin::FontFamily());
        font.setPixelSize(12);
        return font;
    }());
    return metrics;
}

}  // namespace

QString ProductCaption() { return QStringLiteral("Vantor返现浏览器 7.0 正式版"); }

Tfrm_Main::Tfrm_Main(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frm_Main"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(ProductCaption());
    setWindowIcon(QIcon(skin::Picture(QStringLiteral("app_icon"))));
    resize(design::kClientWidth, design::kClientHeight);
    BuildControls();
    Features = new TBrowserFeatures(this);
    commissionMailbox_ = OpenCommissionMailbox();
}

Tfrm_Main::~Tfrm_Main() {
    // Lookups still running deliver nothing from here on; none is waited for.
    CloseCommissionMailbox();
    // frm_Tuijian, Common and ZipFile go before the tabs; Common is reset before ZipFile, whose
    // pointer it was given.
    FormDestroy();
    // Pages first: the profile must outlive every page that uses it.
    delete Page_IE;
    Page_IE = nullptr;
    // Null when no tab was ever opened, which delete allows.
    delete profile_;
}

void Tfrm_Main::BuildControls() {
    namespace d = design;
    // Order matters for stacking: the tab area, then the toolbar and the add button over it.
    Page_IE = new TPageControl(this);
    // Design bounds until the first resize, when FormResize places it from the window's size.
    Page_IE->setGeometry(ToRect(d::Page_IE));
    connect(Page_IE, &TPageControl::Change, this, &Tfrm_Main::Page_IEChange);
    connect(Page_IE, &TPageControl::AfterClose, this, &Tfrm_Main::Page_IEAfterClose);

    Img_top = new skin::TToolbarImage(this);
    Img_top->setGeometry(ToRect(d::Img_top));

    B_IEBack = MakeButton(Img_top, "B_IEBack", "backbutton", d::B_IEBack, QStringLiteral("后退"));
    B_IEQJ = MakeButton(Img_top, "B_IEQJ", "qjbutton", d::B_IEQJ, QStringLiteral("前进"));
    B_IESX = MakeButton(Img_top, "B_IESX", "sxbutton", d::B_IESX, QStringLiteral("刷新"));
    B_IEPageHome =
        MakeButton(Img_top, "B_IEPageHome", "homebutton", d::B_IEPageHome, QStringLiteral("主页"));
    // WBCommandStateChange enables them as a page's back and forward actions change.
    B_IEBack->setEnabled(false);
    B_IEQJ->setEnabled(false);

    E_Addr = new QComboBox(Img_top);
    E_Addr->setObjectName(QStringLiteral("E_Addr"));
    E_Addr->setProperty("skin", QStringLiteral("iecomboxadder"));
    E_Addr->setGeometry(ToRect(d::E_Addr));
    E_Addr->setEditable(true);
    // Typed addresses never join the list by themselves; its items are set by SetAddressItems.
    E_Addr->setInsertPolicy(QComboBox::NoInsert);
    E_Addr->setMaxVisibleItems(kAddressDropDownRows);
    E_Addr->setDuplicatesEnabled(true);
    // Auto-complete as a drop-down under the edit that leaves the typing there.
    auto* completer = new QCompleter(E_Addr->model(), E_Addr);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setMaxVisibleItems(kAddressDropDownRows);
    E_Addr->setCompleter(completer);
    // Key releases reach the edit, or the drop-down while it is open.
    E_Addr->lineEdit()->installEventFilter(this);
    completer->popup()->installEventFilter(this);
    // Enter reaches the edit also through the open drop-down.
    connect(E_Addr->lineEdit(), &QLineEdit::returnPressed, this, &Tfrm_Main::E_AddrKeyPress);

    B_GoIE = MakeButton(Img_top, "B_GoIE", "iegobutton", d::B_GoIE);
    connect(B_GoIE, &QPushButton::clicked, this, &Tfrm_Main::B_GoIEClick);
    B_IEKbx = MakeButton(Img_top, "B_IEKbx", "kbxbutton", d::B_IEKbx, {}, QStringLiteral("Zentiq"));
    B_Fenxiang = MakeButton(Img_top, "B_Fenxiang", "fxbutton", d::B_Fenxiang);
    B_UserCenter = MakeButton(Img_top, "B_UserCenter", "userbutton", d::B_UserCenter,
                              QStringLiteral("个人中心"));
    B_Meun = MakeButton(Img_top, "B_Meun", "meunbutton", d::B_Meun, QStringLiteral("菜单"));

    struct Shortcut {
        QPushButton** button;
        const char* name;
        const char* caption;
        Bounds bounds;
    };
    // Each row writes the button it makes back through its pointer, so the loop fills ten members.
    const Shortcut shortcuts[] = {
        {&B_Taofx, "B_Taofx", "淘宝返现", d::B_Taofx},
        {&B_360buy, "B_360buy", "京东商城", d::B_360buy},
        {&B_dangdang, "B_dangdang", "当当网", d::B_dangdang},
        {&B_Fkshop, "B_Fkshop", "凡客商品", d::B_Fkshop},
        {&B_Tangou, "B_Tangou", "今日团购", d::B_Tangou},
        {&B_Kaidi, "B_Kaidi", "快递查询", d::B_Kaidi},
        {&B_dyp, "B_dyp", "买电影票", d::B_dyp},
        {&B_Sjcz, "B_Sjcz", "手机充值", d::B_Sjcz},
        {&B_djd, "B_djd", "订酒店", d::B_djd},
        {&b_djp, "b_djp", "订机票", d::b_djp},
    };
    for (const Shortcut& s : shortcuts) {
        QPushButton* button = MakeButton(Img_top, s.name, "toolminbutton", s.bounds, {},
                                         QString::fromUtf8(s.caption));
        button->setIcon(QIcon(skin::ShortcutGlyph(QString::fromLatin1(s.name))));
        button->setIconSize(QSize(14, 14));
        *s.button = button;
    }

    B_AddTab =
        MakeButton(this, "B_AddTab", "addtabbutton", d::B_AddTab, QStringLiteral("新建标签页"));
    connect(B_AddTab, &QPushButton::clicked, this, &Tfrm_Main::B_AddTabClick);

    L_State = new QLabel(this);
    L_State->setObjectName(QStringLiteral("L_State"));
    L_State->setGeometry(ToRect(d::L_State));
    L_State->setAttribute(Qt::WA_TranslucentBackground);

    Pop_Main = new QMenu(this);
    Pop_Main->setObjectName(QStringLiteral("Pop_Main"));
    N_Fenxiang = MakeItem(Pop_Main, "N_Fenxiang", QStringLiteral("推荐给好友，分享省钱的乐趣(&T)"));
    N_LoginUser = MakeItem(Pop_Main, "N_LoginUser", QStringLiteral("绑定支付宝(&B)"));
    N3 = MakeItem(Pop_Main, "N3", QStringLiteral("使用教程(&M)"));
    N1 = MakeItem(Pop_Main, "N1", {}, false);
    N_Setting = MakeItem(Pop_Main, "N_Setting", QStringLiteral("系统设置(&S)"), false);
    N_Setting->setEnabled(false);
    N2 = MakeItem(Pop_Main, "N2", {});
    N_Cjwenti = MakeItem(Pop_Main, "N_Cjwenti", QStringLiteral("常见问题(&U)"));
    N_kefu = MakeItem(Pop_Main, "N_kefu", QStringLiteral("联系客服(&C)"));
    N_hlep = MakeItem(Pop_Main, "N_hlep", QStringLiteral("帮助(&H)"));
    N_Abort = MakeItem(Pop_Main, "N_Abort", QStringLiteral("关于(&A)"));

    Pop_Fenxiang = new QMenu(this);
    Pop_Fenxiang->setObjectName(QStringLiteral("Pop_Fenxiang"));
    N_wbSina = MakeItem(Pop_Fenxiang, "N_wbSina", QStringLiteral("新浪微博"));
    N_wbSina->setIcon(QIcon(skin::WeiboIcon(0)));
    N_wbQQ = MakeItem(Pop_Fenxiang, "N_wbQQ", QStringLiteral("腾讯微博"));
    N_wbQQ->setIcon(QIcon(skin::WeiboIcon(1)));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once in effect: Timer1Timer stops it before maximising, 200 ms after
    // EnableMaximiseTimer.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_Main::Timer1Timer);

    BindCommands();
}

// ---- Start-up and shutdown -------------------------------------------------

StartupResult Tfrm_Main::FormCreate() { return RunStartup(*this, platform::ProgramFolder()); }

void Tfrm_Main::UseCommon(std::unique_ptr<TCommon> common) {
    // common must not be null: StoreMainWindow dereferences it at once.
    Common = std::move(common);
    StoreMainWindow();
}

void Tfrm_Main::ClearWindowState() {
    // Back to a window with no page shown: hint, keyword, address and typed history are empty, and
    // the caption is the bare product caption.
    HintText.clear();
    SearchKeyword.clear();
    HintItemId.clear();
    CurrentUrl.clear();
    InChannel = false;
    applicationTitle_ = ProductCaption();
    UrlHistory.clear();
}

void Tfrm_Main::OpenPackagedSettings(const std::string& path) {
    ZipFile = std::make_unique<TZipFile>(path);
}

void Tfrm_Main::CreateCommon() {
    // ZipFile may be null when OpenPackagedSettings was not called; FormDestroy resets Common
    // before ZipFile, so the pointer stays valid while Common lives.
    Common = std::make_unique<TCommon>(platform::ProgramFolder(), ZipFile.get());
}

void Tfrm_Main::StoreMainWindow() { Common->MainWindow = this; }

bool Tfrm_Main::CheckUpdate() {
    // A new check clears any earlier hand-off, so FormResize lays the window out again.
    HandingOff = false;
    return kelbo::CheckUpdate(*Common);
}

void Tfrm_Main::HandOff() {
    // Set first: from here on FormResize leaves the widgets as they are.
    HandingOff = true;
    const HandOffPlan plan = PlanHandOff(Common->AppDir, Common->RenovaUrl,
                                         platform::ProgramFolder(), platform::ProgramFileName());
    // The error_code overload does not throw; a failing check counts as no program, and nothing is
    // started.
    std::error_code error;
    if (std::filesystem::is_regular_file(plan.program, error)) {
        platform::StartProgram(plan.program, plan.parameters, plan.workingDir);
    }
}

void Tfrm_Main::DownloadAppConfig() { kelbo::DownloadAppConfig(*Common); }

void Tfrm_Main::OpenFirstTab() {
    // The first tab gets id 0 and TabCounter then counts from 1; WBDocumentComplete waits for the
    // load of tag 0.
    TabCounter = 0;
    OpenTab(Common->DefaultUrl, 0);
}

void Tfrm_Main::EnableMaximiseTimer() { Timer1->start(); }

void Tfrm_Main::Timer1Timer() {
    // Stopped first so it fires once; OR-ing keeps the state flags the window already has.
    Timer1->stop();
    setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfrm_Main::FormDestroy() {
    delete frm_Tuijian;
    UrlHistory.clear();
    Common.reset();
    ZipFile.reset();
}

// ---- Layout ----------------------------------------------------------------

void Tfrm_Main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void Tfrm_Main::FormResize() {
    if (HandingOff) return;
    const FormLayout l = ComputeFormLayout(width(), height());
    Img_top->setGeometry(ToRect(l.Img_top));
    Img_top->update();
    Page_IE->setGeometry(ToRect(l.Page_IE));
    E_Addr->setGeometry(ToRect(l.E_Addr));
    B_GoIE->setGeometry(ToRect(l.B_GoIE));
    B_IEKbx->setGeometry(ToRect(l.B_IEKbx));
    B_Fenxiang->setGeometry(ToRect(l.B_Fenxiang));
    B_UserCenter->setGeometry(ToRect(l.B_UserCenter));
    B_Meun->setGeometry(ToRect(l.B_Meun));
    // Only moved, because the label's size follows its text through adjustSize.
    L_State->move(l.L_State.left, l.L_State.top);
    B_Kaidi->setGeometry(ToRect(l.B_Kaidi));
    B_dyp->setGeometry(ToRect(l.B_dyp));
    B_Sjcz->setGeometry(ToRect(l.B_Sjcz));
    B_djd->setGeometry(ToRect(l.B_djd));
    b_djp->setGeometry(ToRect(l.b_djp));
    // Only the top comes from here; UpdateTabWidth, reached through LayoutTabSheets, sets its
    // left.
    B_AddTab->move(B_AddTab->x(), l.B_AddTabTop);
    // Last, once Page_IE has its new geometry, because the sheet bounds and the tab width are read
    // from its size.
    LayoutTabSheets();
}

void Tfrm_Main::LayoutTabSheets() {
    const Bounds sheet = TabSheetBounds(Page_IE->width(), Page_IE->height());
    for (TTabSheet* page : Page_IE->Pages()) page->setGeometry(ToRect(sheet));
    UpdateTabWidth();
}

void Tfrm_Main::UpdateTabWidth() {
    // The tab width and the add button's offset both come from the control's width and page count;
    // raise keeps the button over the tab row once the sheets are laid out.
    const TabRowLayout row = ComputeTabWidth(Page_IE->width(), Page_IE->PageCount());
    Page_IE->SetTabWidth(row.tabWidth);
    B_AddTab->move(Page_IE->x() + row.addTabLeft, B_AddTab->y());
    B_AddTab->raise();
}

// ---- Tabs ------------------------------------------------------------------

void Tfrm_Main::OpenTab(const std::string& address, int32_t id) {
    try {
        // The address bar and CurrentUrl change before the tab exists; id becomes the tag of both
        // the sheet and its browser.
        E_Addr->setEditText(FromGbk(address));
        CurrentUrl = address;

        auto* sheet = new TTabSheet(id, Page_IE);
        // A placeholder caption until the page's title arrives in WBTitleChange.
        Page_IE->AddPage(sheet, QStringLiteral("about:Tabs"));

        // The hint panel joins the sheet's layout before the browser, so it sits above the page.
        auto* panel = new THintPanel(sheet);
        sheet->layout()->addWidget(panel);
        BuildHintBar(panel, [this](THintPaintBox* box) { HintBarPaint(box); });

        auto* browser = new TWebView(id, BrowserProfile(), sheet);
        sheet->layout()->addWidget(browser);
        BindBrowser(browser);

        LayoutTabSheets();

        // Without Common the tab stays blank: it gets no record and no load, it is not made
        // active, and TabCounter does not advance.
        if (!Common) return;
        TTabData record;
        // Every call in this file passes TabCounter as id (OpenFirstTab after setting it to 0), so
        // the record's id matches the tab's tag.
        record.TabId = TabCounter;
        Common->SaveTabData(record);

        browser->load(QUrl(FromGbk(address)));
        CurrentWB = browser;
        Page_IE->SetActivePage(sheet);
        // Advanced only once the tab is shown, so the next tab opened gets the next id.
        ++TabCounter;
    } catch (const std::exception&) {
        // A tab that could not be made leaves no message; the steps done stay done.
    }
}

QWebEngineProfile* Tfrm_Main::BrowserProfile() {
    // The web engine starts with the first page, not before the update check.
    if (profile_ == nullptr) {
        profile_ = CreateBrowserProfile(this);
        Features->AttachProfile(profile_);
    }
    return profile_;
}

void Tfrm_Main::BindBrowser(TWebView* browser) {
    // The lambdas hold the raw browser. Their connections sit on its page, which the browser
    // deletes in its destructor, so they end with it. Forward reports as 1 and back as 2 to
    // WBCommandStateChange.
    Features->AttachBrowser(browser);
    TWebPage* page = browser->Page();
    connect(page, &QWebEnginePage::titleChanged, this,
            [this, browser](const QString& title) { WBTitleChange(browser, title); });
    connect(page, &QWebEnginePage::loadFinished, this,
            [this, browser](bool ok) { WBDocumentComplete(browser, ok); });
    connect(page, &TWebPage::NewWindowRequested, this, &Tfrm_Main::WBNewWindow3);
    connect(page, &QWebEnginePage::linkHovered, this, &Tfrm_Main::WBStatusTextChange);
    QAction* forward = page->action(QWebEnginePage::Forward);
    QAction* back = page->action(QWebEnginePage::Back);
    connect(forward, &QAction::changed, this,
            [this, forward] { WBCommandStateChange(1, forward->isEnabled()); });
    connect(back, &QAction::changed, this,
            [this, back] { WBCommandStateChange(2, back->isEnabled()); });
}

TTabSheet* Tfrm_Main::FindTabSheet(const QString& name) const {
    // A linear scan by object name; null when no sheet has it.
    for (TTabSheet* page : Page_IE->Pages()) {
        if (page->objectName() == name) return page;
    }
    return nullptr;
}

std::string Tfrm_Main::ShortenTabCaption(const QString& title) const {
    // The QString's UTF-16 units are copied as they are. The width limit comes from the current
    // tab width, and each GBK piece the shortener asks about is turned back into Qt text and
    // measured in CaptionMetrics.
    const std::u16string text(reinterpret_cast<const char16_t*>(title.utf16()),
                              static_cast<size_t>(title.size()));
    return shell::ShortenTabCaption(
        text, CaptionLimit(Page_IE->TabRow()->TabWidth()), [](std::string_view gbk) {
            return CaptionMetrics().horizontalAdvance(FromGbk(std::string(gbk)));
        });
}

void Tfrm_Main::SetPageCaption(const std::string& title) {
    applicationTitle_ = FromGbk(title);
    // A title of News gives News, a dash, then the product caption; an empty title leaves the
    // caption starting with the dash.
    setWindowTitle(applicationTitle_ + QStringLiteral(" - ") + ProductCaption());
}

void Tfrm_Main::WBTitleChange(TWebView* browser, const QString& title) {
    // Runs for every tab's title change, not only the active tab's; when SaveTitleRecord returns
    // false, the rest is skipped.
    if (!Common) return;
    const std::string text = ToGbk(title);
    const int32_t id = browser->Tag();
    const std::string url = ToGbk(browser->url().toString());
    if (!SaveTitleRecord(*Common, id, url, text)) return;

    E_Addr->setEditText(FromGbk(url));
    CurrentUrl = url;
    TTabSheet* sheet = FindTabSheet(QStringLiteral("Tab_%1").arg(id));
    THintPanel* panel = FindHintPanel(sheet);
    const MarketplaceState market = DecideMarketplace(url, Common->MyPid);
    // On a marketplace address, a commission lookup starts for this tab, and the hint panel shows
    // and repaints with the new channel state and item; elsewhere the panel hides.
    if (market.marketplace) {
        RequestCommission(url, id);
        CopyKnownItem(*Common, id, url);
        if (panel != nullptr) panel->show();
        InChannel = market.inChannel;
        HintItemId = market.hintItemId;
        if (THintPaintBox* box = FindHintPaintBox(panel)) box->repaint();
    } else if (panel != nullptr) {
        panel->hide();
    }
    SetPageCaption(text);
    // The tab caption goes to GBK and back so it is cut as ShortenTabCaption measures; a sheet
    // that was not found keeps its caption.
    if (sheet != nullptr) Page_IE->SetCaption(sheet, FromGbk(ShortenTabCaption(FromGbk(text))));
}

void Tfrm_Main::WBDocumentComplete(TWebView* browser, bool ok) {
    if (browser == CurrentWB) UpdateAlipayBinding();
    // Emitted once per window, on the first successful load of the tab tagged 0.
    if (ok && !firstPageLoaded_ && browser->Tag() == 0) {
        firstPageLoaded_ = true;
        emit FirstPageLoaded();
    }
}

// Every request opens a foreground tab with the next id; this one-argument slot drops the signal's
// background flag.
void Tfrm_Main::WBNewWindow3(const QUrl& url) { OpenTab(ToGbk(url.toString()), TabCounter); }

void Tfrm_Main::WBStatusTextChange(const QString& text) {
    L_State->setText(text);
    // Resized to its text, since FormResize only moves it.
    L_State->adjustSize();
}

void Tfrm_Main::WBCommandStateChange(int command, bool enable) {
    // 1 is forward and 2 is back, as BindBrowser sends them; other values change nothing.
    if (command == 1) B_IEQJ->setEnabled(enable);
    if (command == 2) B_IEBack->setEnabled(enable);
}

void Tfrm_Main::ShowActivePage() {
    TTabSheet* page = Page_IE->ActivePage();
    // The address and caption come from Common's record for the tab's tag, not from the browser;
    // without Common both are empty.
    CurrentWB = page->Browser();
    std::string url;
    std::string title;
    if (Common) Common->GetTabPage(page->Tag(), url, title);
    E_Addr->setEditText(FromGbk(url));
    CurrentUrl = url;
    SetPageCaption(title);
}

void Tfrm_Main::Page_IEChange() {
    TTabSheet* page = Page_IE->ActivePage();
    if (page == nullptr) return;
    ShowActivePage();
    // InChannel is recomputed only for marketplace addresses; elsewhere it keeps its last value.
    if (Common && IsMarketplaceUrl(CurrentUrl)) {
        InChannel = DecideMarketplace(CurrentUrl, Common->MyPid).inChannel;
    }
    RefreshCashbackState();
}

void Tfrm_Main::Page_IEAfterClose() {
    // Comes first, since the page count the tab width depends on has just dropped.
    UpdateTabWidth();
    if (Page_IE->ActivePage() == nullptr) {
        // No tab left: the window stays, with an empty address bar and the bare caption.
        CurrentWB = nullptr;
        CurrentUrl.clear();
        E_Addr->setEditText(QString());
        applicationTitle_ = ProductCaption();
        setWindowTitle(ProductCaption());
        return;
    }
    ShowActivePage();
    RefreshCashbackState();
}

void Tfrm_Main::B_AddTabClick() { OpenTab("about:blank", TabCounter); }

// ---- Address bar -----------------------------------------------------------

void Tfrm_Main::LoadTypedUrls() {
    std::vector<std::string> values;
    // The platform's typed addresses arrive as UTF-8 and are held as GBK, like the other addresses
    // in the window.
    for (const std::string& url : platform::TypedUrls()) values.push_back(Utf8ToGbk(url));
    UrlHistory = TypedHistoryFrom(values);
    SetAddressItems(UrlHistory);
}

void Tfrm_Main::SetAddressItems(const std::vector<std::string>& items) {
    // Changing the list must not change what the user is typing.
    QLineEdit* edit = E_Addr->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    QStringList list;
    for (const std::string& item : items) list << FromGbk(item);
    // Signals are blocked so clearing and refilling do not reach the combo box's handlers. Index
    // -1 leaves no item chosen, and the typed text and cursor are then put back, so "exa" typed
    // with the cursor at 3 stays "exa" at 3.
    const QSignalBlocker blocker(E_Addr);
    E_Addr->clear();
    E_Addr->addItems(list);
    E_Addr->setCurrentIndex(-1);
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

void Tfrm_Main::FilterUrlHistory() {
    SetAddressItems(shell::FilterUrlHistory(UrlHistory, ToGbk(E_Addr->currentText())));
}

void Tfrm_Main::FillUrlHistory() {
    SetAddressItems(shell::FillUrlHistory(UrlHistory));
    E_Addr->setMaxVisibleItems(kAddressDropDownRows);
}

void Tfrm_Main::E_AddrKeyUp() {
    // AddressKeyUp gives the list for the current text, how many rows to show and whether the
    // drop-down opens; an empty completion prefix makes the completer show every item given.
    const AddressListState state = AddressKeyUp(UrlHistory, ToGbk(E_Addr->currentText()));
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
    // Navigate and Refresh use CurrentWB, so DecideGo is told whether a browser is current.
    const GoDecision go = DecideGo(ToGbk(E_Addr->currentText()), CurrentUrl, !CurrentWB.isNull());
    switch (go.action) {
        case GoAction::None:
            break;
        case GoAction::OpenTab:
            OpenTab(go.address, TabCounter);
            break;
        case GoAction::Navigate:
            CurrentWB->load(QUrl(FromGbk(go.address)));
            break;
        case GoAction::Refresh:
            CurrentWB->reload();
            break;
    }
}

void Tfrm_Main::E_AddrKeyPress() { B_GoIEClick(); }

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: a key release in the edit or the drop-down rebuilds the list, and the event
    // still goes on as the base filter decides.
    if (event->type() == QEvent::KeyRelease &&
        (watched == E_Addr->lineEdit() || watched == E_Addr->completer()->popup())) {
        E_AddrKeyUp();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelbo::shell
