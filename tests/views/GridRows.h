#pragma once
// The classified window's grid as text: one string per row, cells joined by TAB.
#include <QString>
#include <QStringList>
#include <string>

#include "ClassifiedWindow.h"

namespace zarvent::testing {

// The header row, as GridRows gives it.
inline const QString kHeader = QStringLiteral("序号\tIP地址\t状态\t计算机名称\tMac地址");

inline QStringList GridRows(const views::ClassifiedWindow& window) {
  QStringList rows;
  for (const auto& row : window.GridTexts()) {
    QStringList cells;
    for (const std::string& cell : row) cells << QString::fromStdString(cell);
    rows << cells.join('\t');
  }
  return rows;
}

}  // namespace zarvent::testing
