#pragma once
// The main window's captions: at rest, while an address is probed, and once
// the scan is over.
#include <QString>

namespace zarvent::app {

inline const QString kMainCaption =
    QStringLiteral("Zarvent网络检测工具v2.0(注意：请按F1键打开程序帮助)");

inline QString ProgressCaption(const QString& address) {
  return kMainCaption + QStringLiteral("  正在Ping to ") + address;
}

inline QString EndCaption() { return kMainCaption + QStringLiteral("  检测结束"); }

}  // namespace zarvent::app
