#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "updater/file_download_thread.h"
#include "updater/update_run.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kelbo::renova {

// The updater's one window: it logs the installed and newest versions,
// downloads the package on a worker, unpacks it over the program folder,
// records the version and starts the browser again.
class Tfrm_renova : public QWidget, private UpdateReport {
  public:
    struct Startup {
        std::string handOffArgument;  // the first command-line argument, as bytes
        std::string appDir;           // the program folder, with trailing "/"
        std::string publicKeyPem;     // packages must be signed with its key; empty: unsigned
        std::string dataFolder;       // the user's, with trailing "/"; empty: no records kept
    };

    explicit Tfrm_renova(Startup startup, QWidget* parent = nullptr);
    ~Tfrm_renova() override;  // FormDestroy

    // True once start-up has asked the application to end (queued): at once
    // for a hand-off that cannot be used, after the version check on the
    // worker for a version file that cannot.
    bool EndRequested() const { return endRequested_; }

  protected:
    // The title bar's close: before success it counts as a failure, and after
    // a failure it starts the browser as "退出" does.
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateComponents();
    void FormCreate(const std::string& handOffArgument);
    void FormDestroy();
    bool ReadHandOff(const std::string& argument);
    void ShowProgress(TFileDownLoadThread* sender, uint64_t progress, uint64_t progressMax);
    void InstallPackage(TFileDownLoadThread* sender);
    void DownloadFailed(TFileDownLoadThread* sender, const std::string& reason);
    void FinishUpdate();
    void B_ExitClick();

    void RequestEnd();
    void StartBrowser() const;
    void AppendLog(const std::string& gbkLine);
    // For the worker: the window changes on the main thread, in order.
    void PostLog(const std::string& gbkLine);
    void PostEnableExit();
    // The update run's log lines, from any thread.
    void Log(const std::string& gbkLine) override;
    // A failed run, from any thread: the bar must not look as if all went well.
    void Failed(FailureKind kind) override;

    QLabel* Image1 = nullptr;
    QPlainTextEdit* M_log = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* L_Progress = nullptr;
    QLabel* L_Pos = nullptr;
    QProgressBar* Live_Progress = nullptr;
    QPushButton* B_Exit = nullptr;

    std::string AppDir;
    std::string PublicKeyPem;
    std::string DataFolder;
    std::string PackageFile;
    std::string UpdateBase;
    std::string BrowserExe;
    std::unique_ptr<UpdateRun> Run;
    std::unique_ptr<TFileDownLoadThread> Worker;
    bool endRequested_ = false;
    bool exiting_ = false;
    bool failed_ = false;  // main thread: the bar shows no more progress  // "退出" closes the
                           // window, after starting the browser itself
};

}  // namespace kelbo::renova
