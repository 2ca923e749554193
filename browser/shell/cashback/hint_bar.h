#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>

namespace kelbo::shell {

// The strip above a tab's page that tells about cashback. The tab creates it
// hidden; it shows while the tab shows a marketplace page.
class THintPanel : public QFrame {
    Q_OBJECT
  public:
    explicit THintPanel(QWidget* parent);

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Fills the whole hint panel and paints no background of its own: the panel's
// colour and icon show through. What it paints is its paint handler's business.
class THintPaintBox : public QWidget {
    Q_OBJECT
  public:
    using PaintHandler = std::function<void(THintPaintBox* sender)>;
    THintPaintBox(QWidget* parent, PaintHandler onPaint);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PaintHandler onPaint_;
};

// Puts the icon and the paint box into a new hint panel.
void BuildHintBar(THintPanel* panel, THintPaintBox::PaintHandler onPaint);

// First hint panel among the sheet's direct children, or null.
THintPanel* FindHintPanel(QWidget* sheet);
// First paint box among the panel's direct children, or null.
THintPaintBox* FindHintPaintBox(QWidget* panel);

}  // namespace kelbo::shell
