#include "browser/shell/downloads/downloads_panel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "browser/shell/downloads/downloads.h"
#include "common/platform.h"

namespace kelbo::shell {

namespace {

QPushButton* MakeCommand(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void OpenLocal(const QString& path) {
    platform::OpenExternally(QUrl::fromLocalFile(path).toString().toStdString());
}

}  // namespace

TDownloadRow::TDownloadRow(TDownload* item, QWidget* parent) : QWidget(parent), item_(item) {
    setObjectName(QStringLiteral("download_row"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    Name = new QLabel(this);
    Name->setObjectName(QStringLiteral("Name"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setFixedHeight(6);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    auto* commands = new QHBoxLayout;
    commands->addWidget(Status, 1);
    B_Cancel = MakeCommand("B_Cancel", QStringLiteral("取消"), this);
    B_Open = MakeCommand("B_Open", QStringLiteral("打开"), this);
    B_ShowInFolder = MakeCommand("B_ShowInFolder", QStringLiteral("打开文件夹"), this);
    commands->addWidget(B_Cancel);
    commands->addWidget(B_Open);
    commands->addWidget(B_ShowInFolder);
    layout->addWidget(Name);
    layout->addWidget(Progress);
    layout->addLayout(commands);

    connect(B_Cancel, &QPushButton::clicked, this, [this] {
        if (item_) item_->Cancel();
    });
    connect(B_Open, &QPushButton::clicked, this, [this] {
        if (item_) OpenLocal(item_->FilePath());
    });
    connect(B_ShowInFolder, &QPushButton::clicked, this, [this] {
        if (item_) OpenLocal(item_->Folder());
    });
    connect(item, &TDownload::Changed, this, &TDownloadRow::Refresh);
    Refresh();
}

void TDownloadRow::Refresh() {
    if (!item_) return;
    Name->setText(item_->FileName());
    using State = TDownload::State;
    const State state = item_->CurrentState();
    const int64_t total = item_->TotalBytes();
    if (state == State::Running && total > 0) {
        Progress->setRange(0, 1000);
        Progress->setValue(static_cast<int>(item_->ReceivedBytes() * 1000 / total));
    } else if (state == State::Running) {
        Progress->setRange(0, 0);  // size unknown: busy
    } else {
        Progress->setRange(0, 1000);
        Progress->setValue(state == State::Completed ? 1000 : 0);
    }
    switch (state) {
        case State::Running:
            Status->setText(QString::fromStdString(
                ProgressText(item_->ReceivedBytes(), total, item_->BytesPerSecond())));
            break;
        case State::Completed:
            Status->setText(QStringLiteral("已完成，%1")
                                .arg(QString::fromStdString(ByteSizeText(item_->ReceivedBytes()))));
            break;
        case State::Cancelled:
            Status->setText(QStringLiteral("已取消"));
            break;
        case State::Failed:
            Status->setText(QStringLiteral("失败：%1").arg(item_->Error()));
            break;
    }
    B_Cancel->setVisible(state == State::Running);
    B_Open->setVisible(state == State::Completed);
    B_ShowInFolder->setVisible(state == State::Completed);
}

TDownloadsPanel::TDownloadsPanel(TDownloads* downloads, QWidget* parent)
    : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("downloads_panel"));
    setWindowTitle(QStringLiteral("下载"));
    resize(420, 320);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    for (TDownload* item : downloads->Items()) Add(item);
    connect(downloads, &TDownloads::Added, this, [this](TDownload* item) {
        Add(item);
        show();
        raise();
    });
}

QList<TDownloadRow*> TDownloadsPanel::Rows() const { return findChildren<TDownloadRow*>(); }

void TDownloadsPanel::Add(TDownload* item) { rows_->insertWidget(0, new TDownloadRow(item, this)); }

}  // namespace kelbo::shell
