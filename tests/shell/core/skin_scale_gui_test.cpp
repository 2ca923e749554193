// The window on a screen of the scale in QT_SCALE_FACTOR (the suite runs once
// for each of 1, 1.25, 1.5 and 2): pictures drawn for it, the layout as at 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <utility>

#include "browser/shell/core/logic/design.h"
#include "browser/shell/core/logic/skin_scale.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/window/logic/form_layout.h"
#include "browser/shell/window/tfrm_main.h"
#include "tests/support/controls.h"
#include "tests/support/window_fixture.h"

using kelbo::test::Control;
using namespace kelbo::shell;

namespace {

class ScaledWindowTest : public kelbo::test::WindowTest {
  protected:
    ScaledWindowTest() {
        kelbo::skin::Apply(*qApp);
        UseOwnDataFolder();
        ShowWindow(nullptr, QSize(design::kClientWidth, design::kClientHeight));
    }
    static double Scale() { return qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble(); }
};

TEST_F(ScaledWindowTest, ThePicturesAreTheOnesDrawnForTheScreen) {
    ASSERT_DOUBLE_EQ(window_->devicePixelRatioF(), Scale());
    EXPECT_DOUBLE_EQ(kelbo::skin::PicturesScale(), Scale());
    int pictured = 0;
    for (auto* button : window_->findChildren<QPushButton*>()) {
        const QString element = button->property("skin").toString();
        const QPixmap picture = kelbo::skin::Picture(element);
        if (picture.isNull()) continue;  // drawn by the style sheet alone
        ++pictured;
        // One picture pixel to one screen pixel: nothing is stretched or shrunk.
        const PixelSize pixels = PicturePixels(button->width(), button->height(), Scale());
        EXPECT_EQ(picture.size(), QSize(pixels.width, pixels.height)) << element.toStdString();
        EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), Scale()) << element.toStdString();
    }
    EXPECT_EQ(pictured, 10);
    const QPixmap hint = kelbo::skin::HintIcon();
    const PixelSize hintPixels = PicturePixels(20, 20, Scale());
    EXPECT_EQ(hint.size(), QSize(hintPixels.width, hintPixels.height));
    EXPECT_EQ(hint.deviceIndependentSize().toSize(), QSize(20, 20));
    // Icons offer the size drawn for this screen.
    const QIcon glyph = kelbo::skin::PictureIcon(QStringLiteral("glyph_b_taofx"));
    const PixelSize glyphPixels = PicturePixels(14, 14, Scale());
    EXPECT_EQ(glyph.pixmap(QSize(14, 14), Scale()).size(),
              QSize(glyphPixels.width, glyphPixels.height));
}

// The style sheet takes the scaled pictures (a sheet it cannot read leaves
// plain grey buttons): the go button shows its picture's blue.
TEST_F(ScaledWindowTest, ButtonsShowTheirPictures) {
    ASSERT_TRUE(Control<QPushButton>(*window_, "B_GoIE")->isEnabled());
    const QImage picture = kelbo::skin::Picture(QStringLiteral("iegobutton")).toImage();
    const QImage shown = Control<QPushButton>(*window_, "B_GoIE")->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    for (const QPointF at : {QPointF(0.15, 0.5), QPointF(0.85, 0.5), QPointF(0.5, 0.85)}) {
        const QColor drawn =
            picture.pixelColor(int(at.x() * picture.width()), int(at.y() * picture.height()));
        const QColor seen =
            shown.pixelColor(int(at.x() * shown.width()), int(at.y() * shown.height()));
        ASSERT_EQ(drawn.alpha(), 255) << "a point inside the picture's plate";
        EXPECT_LE(std::abs(drawn.red() - seen.red()) + std::abs(drawn.green() - seen.green()) +
                      std::abs(drawn.blue() - seen.blue()),
                  60)
            << "at " << at.x() << "," << at.y() << ": " << seen.name().toStdString() << " for "
            << drawn.name().toStdString();
    }
}

TEST_F(ScaledWindowTest, TheLayoutIsTheOneOfScaleOne) {
    // In window units the controls stand where the layout puts them at scale 1.
    EXPECT_EQ(window_->width(), design::kClientWidth);
    const FormLayout l =
        ComputeFormLayout(window_->width(), window_->height(), window_->Session().Actions());
    for (const auto& [name, bounds] : {std::pair{"E_Addr", l.E_Addr},
                                       {"B_GoIE", l.At("B_GoIE")},
                                       {"B_Meun", l.At("B_Meun")},
                                       {"B_Kaidi", l.At("B_Kaidi")},
                                       {"b_djp", l.At("b_djp")}}) {
        EXPECT_EQ(Control<QWidget>(*window_, name)->geometry(),
                  QRect(bounds.left, bounds.top, bounds.width, bounds.height))
            << name;
    }
    // Every toolbar control inside the toolbar, none over the next by more
    // than the artwork's one pixel.
    QList<QWidget*> row;
    for (const char* name : {"B_IEBack", "B_IEQJ", "B_IESX", "B_IEPageHome", "E_Addr", "B_GoIE",
                             "B_IEKbx", "B_Fenxiang", "B_UserCenter", "B_Meun"}) {
        row << window_->findChild<QWidget*>(QLatin1String(name));
    }
    for (int i = 0; i < row.size(); ++i) {
        EXPECT_TRUE(row[i]->parentWidget()->rect().contains(row[i]->geometry()))
            << row[i]->objectName().toStdString();
        if (i > 0) {
            EXPECT_GE(row[i]->x(), row[i - 1]->geometry().right())
                << row[i]->objectName().toStdString();
        }
    }
    // The narrowest window is as narrow in window units at every scale.
    window_->resize(400, 300);
    EXPECT_EQ(window_->width(), window_->minimumWidth());
    EXPECT_GE(Control<QPushButton>(*window_, "B_Kaidi")->x(),
              window_->findChild<QWidget*>("B_Tangou")->geometry().right());
}

}  // namespace
