// Many scans of one range in one window process, as a person would run them
// one after another: prints open descriptors, threads and resident memory
// after the first ten scans and at the end. None may grow with the number
// of scans. The gone devices' list is open throughout; the longest frame
// (the longest the event loop went without turning, target 200 ms) and the
// peak resident memory are printed at the end.
// Usage: zarvent-window-soak PREFIX FIRST LAST ROUNDS
#include <dirent.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "DeviceListWindow.h"
#include "EchoComponent.h"
#include "InventoryBounds.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ResultListView.h"
#include "SecondaryWindows.h"

using namespace zarvent;

namespace {

// Boxes close at once; the soak counts them, as each one is a failed scan.
class CountingBoxes : public ui::MessageBoxes {
 public:
  void Show(QWidget*, const QString&, const QString& text, ui::BoxIcon) override {
    ++shown;
    last = text;
  }
  int shown = 0;
  QString last;
};

int EntriesIn(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == field) {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

struct Figures {
  int descriptors;  // the opendir's own one included, alike each time
  int threads;
  long residentKiB;
};

Figures Measure() {
  return {EntriesIn("/proc/self/fd"), EntriesIn("/proc/self/task"), StatusKiB("VmRSS:")};
}

void Print(const char* when, int scans, const Figures& f) {
  std::printf("%-14s after %4d scans: %3d descriptors, %3d threads, %7ld KiB resident\n", when,
              scans, f.descriptors, f.threads, f.residentKiB);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zarvent-window-soak PREFIX FIRST LAST ROUNDS\n");
    return 2;
  }
  QApplication application(argc, argv);
  const int rounds = std::max(1, std::atoi(argv[4]));
  CountingBoxes boxes;
  app::MainWindowServices services = app::MainWindowServices::System(boxes);
  services.startDetached = [](const QString&) {};
  services.openUrl = [](const QUrl&) { return true; };
  std::unique_ptr<app::MainWindow> window;
  try {
    window = std::make_unique<app::MainWindow>(services);
  } catch (const app::EchoUnavailable& e) {
    std::fprintf(stderr, "no ICMP socket: %s\n", e.Reason().Message().c_str());
    return 3;
  }
  window->show();
  window->PrefixEdit()->setText(QString::fromLocal8Bit(argv[1]));
  window->FirstHostEdit()->setText(QString::fromLocal8Bit(argv[2]));
  window->LastHostEdit()->setText(QString::fromLocal8Bit(argv[3]));
  app::SecondaryWindows* secondary = app::AttachSecondaryWindows(*window);
  {
    // A full gone list, open, filled as a scan's changes fill it.
    std::vector<inventory::Device> gone(inventory::kMaxGoneListed);
    for (std::size_t i = 0; i < gone.size(); ++i) {
      gone[i].address = "10.0.0." + std::to_string(i % 254 + 1);
      gone[i].mac = {2, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
      gone[i].lastSeen = 1797000000;
    }
    views::DeviceListWindow& list = *secondary->Devices();
    list.show();
    QElapsedTimer fill;
    fill.start();
    list.Fill(gone);
    std::printf("a device list of a full gone list (%zu devices) filled in %lld ms\n", gone.size(),
                static_cast<long long>(fill.elapsed()));
    list.Fill({});
    list.hide();
  }
  // A tick every 5 ms: the gap between two is how long one frame took.
  QElapsedTimer frame;
  frame.start();
  qint64 longestFrameMs = 0;
  int slowFrames = 0;  // over 200 ms
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 gap = frame.restart();
    longestFrameMs = std::max(longestFrameMs, gap);
    if (gap > 200) ++slowFrames;
  });
  tick.start(5);
  Figures afterTen{};
  QElapsedTimer clock;
  clock.start();
  for (int scan = 1; scan <= rounds; ++scan) {
    if (scan == 2) emit window->GoneDevicesRequested();  // the list of the first scan on
    window->RunQuery();
    // Its record too: the next scan would drop its changes.
    while (window->ScanRunning() || !window->InventoryIdle())
      application.processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Lookup threads linger a moment after a scan when idle; let them go so
    // that each measurement sees the window at rest.
    if (scan == 10 || scan == rounds) {
      QElapsedTimer rest;
      rest.start();
      while (rest.elapsed() < 500) application.processEvents(QEventLoop::AllEvents, 50);
    }
    if (scan == 10) {
      afterTen = Measure();
      Print("first ten", scan, afterTen);
    }
  }
  tick.stop();
  const Figures end = Measure();
  Print("end", rounds, end);
  std::printf("longest frame %lld ms, %d frames over 200 ms; peak %ld KiB resident\n",
              static_cast<long long>(longestFrameMs), slowFrames, StatusKiB("VmHWM:"));
  if (auto* summary = window->InventorySummaryLabel(); summary && !summary->text().isEmpty())
    std::printf("last summary: %s\n", qPrintable(summary->text()));
  std::printf("rows shown %d, failed scans (message boxes) %d%s%s, %.1f s in all\n",
              window->ResultList() ? window->ResultList()->model()->rowCount() : -1, boxes.shown,
              boxes.shown ? ", last: " : "", boxes.shown ? qPrintable(boxes.last) : "",
              clock.elapsed() / 1000.0);
  if (rounds >= 10)
    std::printf("growth since the tenth scan: %+d descriptors, %+d threads, %+ld KiB\n",
                end.descriptors - afterTen.descriptors, end.threads - afterTen.threads,
                end.residentKiB - afterTen.residentKiB);
  return boxes.shown ? 1 : 0;
}
