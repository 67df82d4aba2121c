#pragma once
// The program's own name: its taskbar text and the title of untitled boxes.
#include <QString>

namespace zarvent::ui {

inline const QString kApplicationTitle = QStringLiteral("Zarvent网络检测工具v2.0");

}  // namespace zarvent::ui
