/*
 * Prints a browser's page through the print dialog, or saves it as a PDF file chosen in a save
 * dialog. Also registers Ctrl+P and Ctrl+S, which act on whatever browser is current when the key
 * is pressed.
 */
#include "browser/shell/tabs/printing.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QWebEngineView>
#include <memory>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/web_page.h"

namespace kelbo::shell {

void PrintPage(TWebView* browser) {
    // The engine prints after the call returns: the printer lives until it is done.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), browser);
    if (dialog.exec() != QDialog::Accepted) return;
    QWebEngineView* view = browser->View();
    // The lambda holds a copy of the shared pointer, so the printer lives until printFinished. The
    // single-shot connection then drops the lambda, and the printer with it.
    QObject::connect(
        view, &QWebEngineView::printFinished, view, [printer](bool) {}, Qt::SingleShotConnection);
    view->print(printer.get());
}

void AskAndSavePdf(TWebView* browser) {
    // The page's title as the suggested name, without what file names cannot hold.
    QString name = browser->title().left(100);
    // Backslash, slash, colon, star, question mark, quote, angle brackets, pipe and control
    // characters each become "_": "a/b: c" becomes "a_b_ c".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")),
                 QStringLiteral("_"));
    // A title that is blank, or becomes blank after that, gives "page.pdf".
    if (name.trimmed().isEmpty()) name = QStringLiteral("page");
    const QString path = QFileDialog::getSaveFileName(
        browser, QStringLiteral("另存为 PDF"), QDir::home().filePath(name + QStringLiteral(".pdf")),
        QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) browser->page()->printToPdf(path);
}

void RegisterPrintActions(ActionRegistry& actions, CurrentBrowser current) {
    // The browser is asked of `current` each time the action fires, and nothing happens when there
    // is no tab.
    const auto onPage = [current](void (*what)(TWebView*)) {
        return [current, what] {
            if (TWebView* browser = current()) what(browser);
        };
    };
    actions.Add(WidgetAction("K_Print", {"Ctrl+P"}, onPage(PrintPage)));
    actions.Add(WidgetAction("K_SavePdf", {"Ctrl+S"}, onPage(AskAndSavePdf)));
}

}  // namespace kelbo::shell
