#pragma once
// A segmented gradient progress bar whose colour turns from green through
// yellow and orange to red as it fills, with the percentage written on it.
#include <QColor>
#include <QWidget>

namespace zarvent::app {

struct GradientPair {
  QColor from;
  QColor to;
};

class GradientProgressBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSegments = 10;
  static constexpr int kLevel1Percent = 70;
  static constexpr int kLevel2Percent = 90;

  explicit GradientProgressBar(QWidget* parent = nullptr);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMin(int value);
  void SetMax(int value);
  // Kept within Min..Max, as a position past the end keeps the bar full.
  void SetPosition(int value);

  // 0..100, whole percent.
  int Percent() const;
  // The colours for a percentage: below 70, below 90, below 100, and full.
  static GradientPair LevelColours(int percent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int min_ = 0;
  int max_ = 0;
  int position_ = 0;
};

}  // namespace zarvent::app
