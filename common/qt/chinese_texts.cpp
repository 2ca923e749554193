/*
 * Switches the process's default locale to Chinese (China) and installs one Qt translator per
 * requested catalogue, returning the names whose translation both loaded and installed.
 */
#include "common/qt/chinese_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kelbo {

QStringList UseChineseQtTexts(const QStringList& catalogues, log::Area area) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList loaded;
    for (const QString& catalogue : catalogues) {
        // Owned by the application, which keeps using it until it ends.
        auto* translator = new QTranslator(QCoreApplication::instance());
        // The catalogue name, the "_" prefix and the locale give file names such as
        // "qtbase_zh_CN.qm", looked up in Qt's translations folder.
        if (translator->load(chinese, catalogue, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            loaded << catalogue;
            continue;
        }
        // A translator that failed is freed at once instead of staying a child of the application.
        delete translator;
        log::Warning(area, ("no Chinese texts for " + catalogue + " in " + folder +
                            " (is qt6-translations-l10n installed?)")
                               .toStdString());
    }
    return loaded;
}

}  // namespace kelbo
