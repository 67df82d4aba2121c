#pragma once
// A status bar of fixed-width text panels, the last one reaching the right
// edge. What the pointer does over it is left to the window that owns it.
#include <QString>
#include <QWidget>
#include <vector>

namespace zarvent::app {

class PanelStatusBar : public QWidget {
  Q_OBJECT
 public:
  struct Panel {
    int width = 0;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
  };

  explicit PanelStatusBar(QWidget* parent = nullptr);

  void SetPanels(std::vector<Panel> panels);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  const Panel& PanelAt(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
  void SetPanelText(int index, const QString& text);
  std::vector<int> Widths() const;
  QRect PanelRect(int index) const;
  // The panel's text measured in the bar's drawing font.
  QSize TextSize(int index) const;

 signals:
  void MouseMoved(QPoint position);
  void Clicked(QPoint position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<Panel> panels_;
  bool pressed_ = false;
};

}  // namespace zarvent::app
