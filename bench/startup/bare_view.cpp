// The yardstick for KelboIE's start-up: a bare Qt WebEngine window that loads
// one address, says "first page loaded" as soon as the page has loaded, and ends.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bare_view URL\n");
        return 2;
    }
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&app] {
        std::fputs("first page loaded\n", stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    view.resize(964, 576);
    view.show();
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}
