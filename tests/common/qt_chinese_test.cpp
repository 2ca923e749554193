// Qt's and the web engine's own texts in Chinese, from the installed catalogues.
#include "common/qt_chinese.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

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
}

}  // namespace
