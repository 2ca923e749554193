// Qt's and the web engine's own texts in Chinese, from the installed catalogues.
#include "common/qt/chinese_texts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

namespace {

TEST(QtChinese, StandardButtonsAndEngineTextsAreChineseAfterLoading) {
    const QStringList loaded = kelbo::UseChineseQtTexts(
        {QStringLiteral("qtbase"), QStringLiteral("qtwebengine"), QStringLiteral("qtnothing")},
        kelbo::log::Area::Browser);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}));
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // A download failure reason as the web engine words it.
    const QString reason =
        QCoreApplication::translate("DownloadInterruptReason", "Download canceled by the user");
    EXPECT_EQ(reason, QStringLiteral("下载被用户取消"));

    // The engine, started after that, speaks Chinese to pages and in its own
    // error pages (nothing listens on port 1).
    QWebEnginePage page;
    QString language;
    page.runJavaScript(QStringLiteral("navigator.language"),
                       [&](const QVariant& result) { language = result.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !language.isEmpty(); }, 60000));
    EXPECT_TRUE(language.startsWith(QStringLiteral("zh"))) << language.toStdString();
    bool finished = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&] { finished = true; });
    page.load(QUrl(QStringLiteral("http://127.0.0.1:1/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    QString text;
    page.toPlainText([&](const QString& plain) { text = plain; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 60000));
    EXPECT_TRUE(text.contains(QStringLiteral("无法访问此网站"))) << text.toStdString();
}

}  // namespace
