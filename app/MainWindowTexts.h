#pragma once
// The main window's captions (at rest, while an address is probed, once the
// scan is over) and its help file.
#include <QString>

namespace zarvent::app {

inline const QString kMainCaption =
    QStringLiteral("Zarvent网络检测工具v2.0(注意：请按F1键打开程序帮助)");

inline QString ProgressCaption(const QString& address) {
  return kMainCaption + QStringLiteral("  正在Ping to ") + address;
}

// Until the first address is probed, while another scan goes first.
inline QString WaitingCaption() {
  return kMainCaption + QStringLiteral("  另一次检测正在进行，正在等待…");
}

inline QString EndCaption() { return kMainCaption + QStringLiteral("  检测结束"); }

inline const QString kHelpFileName = QStringLiteral("Zarvent网络检测工具.chm");
// Written next to the help file by a help viewer; the window removes it when it closes.
inline const QString kHelpSideFileName = QStringLiteral("Zarvent网络检测工具.chw");

// F1 found no help file at path.
inline QString HelpMissingText(const QString& path) {
  return QStringLiteral("系统无法打开") + path + QLatin1Char('\r') +
         QStringLiteral("请确认文件路径是否正确或帮助文件") + kHelpFileName +
         QStringLiteral("是否存在！");
}

// F1 found the help file, but no program on this system opens .chm files.
inline QString HelpViewerMissingText(const QString& path) {
  return QStringLiteral("系统中没有能打开帮助文件的程序：") + path + QLatin1Char('\r') +
         QStringLiteral(
             "请安装CHM帮助阅读器，例如以root运行 \"apt install xchm xdg-utils\"，"
             "然后再按F1键。");
}

}  // namespace zarvent::app
