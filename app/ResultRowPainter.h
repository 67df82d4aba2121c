#pragma once
// How one row of the result list looks, painted from its record.
#include <QColor>
#include <QPainter>
#include <QRect>
#include <vector>

#include "ResultStore.h"

namespace zarvent::app {

inline const QColor kRowHighlightFill(255, 241, 197);
inline const QColor kRowNormalFill(255, 255, 255);
inline const QColor kUnreachableText(255, 0, 0);
inline const QColor kRowSeparator(0, 128, 0);
inline constexpr int kIconInset = 7;     // icon's left edge from the cell's
inline constexpr int kNumberInset = 45;  // the sequence number's cell is cut by this on both sides

// bounds: the whole row across all columns; cells: one rectangle per column.
// The focused row is highlighted and keeps the normal text colour.
void PaintResultRow(QPainter& painter, const QRect& bounds, const std::vector<QRect>& cells,
                    const scan::ResultRecord& record, bool focused, const QColor& normalText);

}  // namespace zarvent::app
