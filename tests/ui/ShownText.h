#pragma once
// What Qt shows of a text from outside, and names that try to be markup:
// the tooltip on screen and the document it renders, the process's peak
// resident memory around a showing, and hostile names for `_data()` tables.
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <climits>
#include <string>

namespace zarvent::testing {

// The longest name DNS carries.
inline constexpr std::size_t kLongestName = 253;

// A picture on this machine that a name may point at.
inline QString LocalPicturePath() {
  static QTemporaryDir folder;
  static const QString path = [] {
    const QString file = folder.filePath(QStringLiteral("picture.png"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(file);
    return file;
  }();
  return path;
}

// head, then letters up to the longest name, ".local" last: wider than any
// name cell, so the cell cuts it and its tooltip shows it whole.
inline QString LongestName(const QString& head) {
  std::string name = head.toStdString();
  while (name.size() < kLongestName - 6) name += 'x';
  return QString::fromStdString(name + ".local");
}

// A "name" column of names as a device can give itself, one row each.
inline void AddMarkupNameRows() {
  QTest::addColumn<QString>("name");
  QTest::newRow("heading") << LongestName(QStringLiteral("<h1>SPOOFED</h1>"));
  QTest::newRow("picture from a device file")
      << LongestName(QStringLiteral("<img src=/dev/zero>."));
  QTest::newRow("local picture") << LongestName(QStringLiteral("<img src=") + LocalPicturePath() +
                                                QStringLiteral(">"));
  QTest::newRow("entities") << LongestName(QStringLiteral("a&amp;b&lt;c&gt;d&#65;&nbsp;e"));
  QTest::newRow("line break") << LongestName(QStringLiteral("first<br>second"));
  QTest::newRow("table") << LongestName(
      QStringLiteral("<table border=1><tr><td>cell</td></tr></table>"));
  QString hyphens;
  while (hyphens.size() < 200) hyphens += QStringLiteral("long-host-name.");
  QTest::newRow("longest plain name, hyphens") << LongestName(hyphens);
}

// Qt's tooltip window, when it is on screen.
inline QLabel* ShownToolTipLabel() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
      return qobject_cast<QLabel*>(window);
  return nullptr;
}

// Qt keeps its tooltip window a while after hiding it; a test that reads
// tooltips starts without one.
inline void ForgetToolTip() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("qtooltip_label")) delete window;
}

// What a label shows: the text and pictures of the document it renders rich
// text in, else its text as it stands. text leaves out the breaks that only
// fit a long line on the screen; lines are the lines laid out, breaks the
// lines the text asks for, line breaks and those breaks alike: where the two
// differ, the layout broke a line by itself. width is the label's.
struct Shown {
  QString text;
  int pictures = 0;
  int lines = 0;
  int breaks = 0;
  int width = 0;
};

inline Shown ShownBy(QLabel& label) {
  label.grab();  // laid out and painted, pictures loaded
  Shown shown;
  shown.width = label.width();
  const QTextDocument* document = label.findChild<QTextDocument*>();
  if (!document) {
    shown.text = label.text();
    shown.lines = shown.breaks = static_cast<int>(shown.text.count(QLatin1Char('\n'))) + 1;
    return shown;
  }
  // Blocks end in a paragraph separator, a <br> is a line separator.
  const QString raw = document->toRawText();
  shown.breaks =
      static_cast<int>(raw.count(QChar::LineSeparator) + raw.count(QChar::ParagraphSeparator)) + 1;
  shown.text = QString(raw).remove(QChar::LineSeparator);
  shown.text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block.layout()) shown.lines += block.layout()->lineCount();
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) ++shown.pictures;
  }
  return shown;
}

// The tooltip on screen; empty when there is none.
inline Shown ShownToolTip() {
  QLabel* label = ShownToolTipLabel();
  return label ? ShownBy(*label) : Shown{};
}

// A paint device that keeps what is drawn on it: each text item's text, in
// order, and how many pictures. A delegate that laid out rich text would draw
// the markup's text without its tags, and its pictures.
class DrawnText : public QPaintDevice {
 public:
  QStringList texts;
  int pictures = 0;

  DrawnText() : engine_(*this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
      case PdmHeight:
        return 4000;
      case PdmWidthMM:
      case PdmHeightMM:
        return 1000;
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(DrawnText& device) : QPaintEngine(AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      device_.texts << item.text();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++device_.pictures; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
      ++device_.pictures;
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}

   private:
    DrawnText& device_;
  };
  mutable Engine engine_;
};

// What hovering at a point of a widget (an item view's viewport) shows.
inline Shown ShownToolTipAt(QWidget& widget, QPoint at) {
  ForgetToolTip();
  QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &help);
  return ShownToolTip();
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
inline long StatusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').front().toLong();
  return -1;
}

// Peak resident memory back to the current, where the kernel allows it, so
// the peak after a step tells what that step took.
inline void ResetPeakResident() {
  QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
  if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

// Far above what showing a name takes, far below what reading a device file
// as a picture takes.
inline constexpr long kShowingMemoryBoundKb = 64 * 1024;

}  // namespace zarvent::testing
