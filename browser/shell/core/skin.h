#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QApplication;

// The look of the browser: a style sheet and artwork of our own, compiled in.
namespace kelbo::skin {

// The style sheet and the user-interface font for the whole application.
void Apply(QApplication& app);

// The Chinese user-interface font (stands in for the Song face of the design).
QString FontFamily();

// The artwork: ":/skin/NAME.png".
QPixmap Picture(const QString& name);
// The same as an icon, read when first drawn: a menu's icons cost nothing
// until the menu opens.
QIcon PictureIcon(const QString& name);
// img_20's image 0: the hint bar's icon.
QPixmap HintIcon();

// Img_top: the toolbar background, stretched over the whole control without
// smoothing, as the design wants.
class TToolbarImage : public QWidget {
    Q_OBJECT
  public:
    explicit TToolbarImage(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

}  // namespace kelbo::skin
