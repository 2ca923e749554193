#include "updater/ufrm_renova.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <filesystem>

#include "common/platform.h"
#include "common/text.h"
#include "updater/log_lines.h"
#include "updater/progress_figures.h"
#include "updater/renova_banner.h"

namespace kelbo::renova {
namespace {

QString FromGbk(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }

QFont LabelFont() {
    QFont font;
    font.setFamilies({"NSimSun", QString::fromUtf8("新宋体"), "SimSun", "Noto Sans CJK SC"});
    font.setPixelSize(12);
    return font;
}

// A component with its name and bounds in its parent.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& bounds) {
    widget->setObjectName(name);
    widget->setGeometry(bounds);
    return widget;
}

}  // namespace

Tfrm_renova::Tfrm_renova(Startup startup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      AppDir(std::move(startup.appDir)),
      PublicKeyPem(std::move(startup.publicKeyPem)),
      DataFolder(std::move(startup.dataFolder)) {
    // The worker starts first; what it logs meanwhile waits in the queue for the log.
    FormCreate(startup.handOffArgument);
    CreateComponents();
}

Tfrm_renova::~Tfrm_renova() { FormDestroy(); }

void Tfrm_renova::CreateComponents() {
    setObjectName("frm_renova");
    setWindowTitle(QString::fromUtf8("自动升级"));
    QFont font;
    font.setFamilies({"MS Sans Serif", "DejaVu Sans"});
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(439, 302);
    move(419, 222);

    Image1 = Place(new QLabel(this), "Image1", {3, 1, 433, 55});
    Image1->setPixmap(MakeBanner());

    M_log = Place(new QPlainTextEdit(this), "M_log", {3, 60, 433, 156});
    M_log->setReadOnly(true);

    GroupBox1 =
        Place(new QGroupBox(QString::fromUtf8("更新进度"), this), "GroupBox1", {2, 219, 435, 55});

    L_Progress =
        Place(new QLabel(QString::fromUtf8("下载文件"), GroupBox1), "L_Progress", {6, 16, 48, 12});
    L_Progress->setFont(LabelFont());
    L_Progress->setAttribute(Qt::WA_TranslucentBackground);

    // Grows with its text, as an auto-sized label does.
    L_Pos = Place(new QLabel(GroupBox1), "L_Pos", {59, 16, 6, 12});
    L_Pos->setFont(LabelFont());

    Live_Progress = Place(new QProgressBar(GroupBox1), "Live_Progress", {8, 32, 419, 16});
    Live_Progress->setRange(0, 1000);
    Live_Progress->setValue(10);
    Live_Progress->setTextVisible(false);

    B_Exit = Place(new QPushButton(QString::fromUtf8("退出"), this), "B_Exit", {361, 277, 75, 22});
    B_Exit->setEnabled(false);
    connect(B_Exit, &QPushButton::clicked, this, [this] { B_ExitClick(); });
}

void Tfrm_renova::FormCreate(const std::string& handOffArgument) {
    // Without a usable hand-off there is nothing to fetch: end before any request.
    if (!ReadHandOff(handOffArgument)) return;
    if (AppDir.empty()) AppDir = platform::ProgramFolder();
    UpdateReport& report = *this;
    Run = std::make_unique<UpdateRun>(
        UpdateRun::Settings{UpdateBase, AppDir, PublicKeyPem, 0, DataFolder}, report);
    PackageFile = Run->PackageFile();
    // The whole run goes on the worker at once, while the window comes up:
    // the version check, the release check and the download wait for nothing
    // on this thread. Its log lines reach the window in order.
    Worker = std::make_unique<TFileDownLoadThread>(
        [this, run = Run.get()](const TFileDownLoadThread::ProgressReport& progress) {
            const auto keepGoing = [] {
                return !QThread::currentThread()->isInterruptionRequested();
            };
            if (!run->CheckVersion(keepGoing)) {
                // The application ends as soon as the window has the lines.
                QMetaObject::invokeMethod(
                    this, [this] { RequestEnd(); }, Qt::QueuedConnection);
                return false;
            }
            // An older release costs no download: refused from its signature alone.
            if (!run->CheckRelease()) return false;
            Log(LogText(texts::kStartDownload));
            return run->Download(progress) == UpdateRun::Outcome::Done;
        },
        [this](TFileDownLoadThread* sender, uint64_t progress, uint64_t progressMax) {
            ShowProgress(sender, progress, progressMax);
        },
        [this](TFileDownLoadThread* sender) { InstallPackage(sender); },
        [this](TFileDownLoadThread* sender, const std::string& reason) {
            DownloadFailed(sender, reason);
        });
    Worker->start();
}

bool Tfrm_renova::ReadHandOff(const std::string& argument) {
    std::optional<update::HandOff> handOff = update::ReadHandOffArgument(argument);
    if (!handOff) {
        RequestEnd();
        return false;
    }
    UpdateBase = handOff->updateBase;
    BrowserExe = handOff->browserExe;
    return true;
}

void Tfrm_renova::ShowProgress(TFileDownLoadThread*, uint64_t progress, uint64_t progressMax) {
    if (failed_) return;
    ProgressFigures figures = ComputeProgress(progress, progressMax);
    Live_Progress->setMaximum(figures.barMaximum);
    Live_Progress->setValue(figures.barPosition);
    L_Pos->setText(QString::fromStdString(figures.label));
    L_Pos->adjustSize();
}

// Worker thread, after a complete download.
void Tfrm_renova::InstallPackage(TFileDownLoadThread*) {
    if (Run->Install()) {
        FinishUpdate();
    } else {
        PostEnableExit();
    }
}

// Worker thread; the run has logged and recorded why. A close of the window
// is recorded when the window goes.
void Tfrm_renova::DownloadFailed(TFileDownLoadThread* sender, const std::string& reason) {
    if (sender->isInterruptionRequested()) return;
    if (!Run->HasFailed()) std::fprintf(stderr, "renova: %s\n", reason.c_str());
    // Without a version to install the application ends instead.
    if (Run->Offered().version.empty()) return;
    PostEnableExit();
}

// Worker thread.
void Tfrm_renova::FinishUpdate() {
    StartBrowser();
    PostEnableExit();
}

void Tfrm_renova::B_ExitClick() {
    StartBrowser();
    exiting_ = true;
    close();
}

void Tfrm_renova::closeEvent(QCloseEvent* event) {
    if (Run && Run->HasFailed() && !exiting_) StartBrowser();
    QWidget::closeEvent(event);
}

void Tfrm_renova::FormDestroy() {
    Worker.reset();  // stops a download at its next report; an installation runs to its end
    // Ended before success: the browser opens next time instead of handing off again.
    if (Run && !endRequested_) Run->Abandon();
    if (!PackageFile.empty()) std::remove(PackageFile.c_str());
}

void Tfrm_renova::RequestEnd() {
    endRequested_ = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void Tfrm_renova::StartBrowser() const {
    std::string browser = AppDir + BrowserExe;
    std::error_code error;
    if (BrowserExe.empty() || !std::filesystem::is_regular_file(browser, error)) return;
    // No working folder: the browser inherits ours, which it chose when it started us.
    platform::StartProgram(browser, "", "");
}

void Tfrm_renova::AppendLog(const std::string& gbkLine) {
    M_log->appendPlainText(FromGbk(gbkLine));
}

void Tfrm_renova::PostLog(const std::string& gbkLine) {
    QMetaObject::invokeMethod(
        this, [this, gbkLine] { AppendLog(gbkLine); }, Qt::QueuedConnection);
}

void Tfrm_renova::Log(const std::string& gbkLine) {
    if (QThread::currentThread() == thread()) {
        AppendLog(gbkLine);
    } else {
        PostLog(gbkLine);
    }
}

void Tfrm_renova::Failed(FailureKind) {
    QMetaObject::invokeMethod(
        this,
        [this] {
            failed_ = true;
            Live_Progress->setValue(Live_Progress->minimum());
        },
        Qt::QueuedConnection);
}

void Tfrm_renova::PostEnableExit() {
    QMetaObject::invokeMethod(
        this, [this] { B_Exit->setEnabled(true); }, Qt::QueuedConnection);
}

}  // namespace kelbo::renova
