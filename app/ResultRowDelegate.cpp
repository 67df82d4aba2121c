#include "ResultRowDelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <exception>

#include "HostIcons.h"
#include "PaletteShades.h"
#include "RangeValidation.h"
#include "ResultListModel.h"

namespace zarvent::app {

namespace {

// On a light Base; on a dark one the current row takes the palette's
// Highlight and HighlightedText, and red and green a lighter shade.
constexpr QColor kRowHighlightFill(255, 241, 197);
constexpr ui::Shades kRowSeparator{QColor(0, 128, 0), QColor(80, 200, 80)};
constexpr int kIconInset = 7;     // icon's left edge from the cell's
constexpr int kNumberInset = 45;  // the sequence number's cell is cut by this on both sides

struct RowLook {
  QColor fill;
  QColor text;
  QColor separator;
};

// A row's colours in this palette.
RowLook LookOfRow(const QPalette& palette, scan::Presence presence, bool current) {
  const QColor base = palette.color(QPalette::Base);
  const bool dark = ui::IsDark(base);
  RowLook look{base, palette.color(QPalette::Text), {}};
  if (current) {
    if (dark) {
      look.fill = palette.color(QPalette::Highlight);
      look.text = palette.color(QPalette::HighlightedText);
    } else {
      look.fill = kRowHighlightFill;
    }
  } else if (presence == scan::Presence::Unreachable) {
    look.text = ui::ShadeFor(base, ui::kAlertRed);
  }
  // Against the row's own fill: a highlight may be light in a dark palette.
  look.separator = ui::ShadeFor(look.fill, kRowSeparator);
  return look;
}

bool IsCurrentRow(const QStyleOptionViewItem& option, const QModelIndex& index) {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  return view && view->currentIndex().isValid() && view->currentIndex().row() == index.row();
}

void DrawCellText(QPainter& painter, const QRect& cell, const QString& text) {
  if (cell.width() <= 0) return;
  QString shown = QString::fromStdString(scan::Trim(text.toStdString()));
  shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, cell.width());
  painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// A conflict's MAC cell: the MACs in the alert colour, two lines (the second
// saying how many more there are), so that the row shows two devices.
void DrawConflictMacs(QPainter& painter, const QRect& cell, const QStringList& macs,
                      const QColor& alert) {
  if (cell.width() <= 0 || macs.isEmpty()) return;
  QString second = macs.size() > 1 ? macs.at(1) : QString();
  if (macs.size() > 2) second += QStringLiteral(" 等%1个").arg(macs.size());
  const int half = cell.height() / 2;
  painter.setPen(alert);
  DrawCellText(painter, QRect(cell.left(), cell.top() + 2, cell.width(), half - 2), macs.at(0));
  DrawCellText(painter, QRect(cell.left(), cell.top() + half, cell.width(), half - 2), second);
}

// The inventory's and the conflict's marks around the icon drawn at iconPlace.
void DrawMarks(QPainter& painter, const QModelIndex& index, QPoint iconPlace) {
  if (index.data(kNewDeviceRole).toBool())
    painter.drawImage(NewDeviceBadgePlace(iconPlace), NewDeviceBadgeImage());
  if (index.data(kMovedDeviceRole).toBool())
    painter.drawImage(MovedBadgePlace(iconPlace), MovedBadgeImage());
  if (index.data(kConflictRole).toBool())
    painter.drawImage(ConflictMarkPlace(iconPlace), ConflictMarkImage());
}

}  // namespace

void ResultRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  if (failed_) return;
  try {
    const QVariant presence = index.data(kPresenceRole);
    if (!presence.isValid()) {
      ReportFailure(QStringLiteral("List index out of bounds (%1)").arg(index.row()));
      return;
    }
    painter->save();
    PaintCell(*painter, option, index, static_cast<scan::Presence>(presence.toInt()));
    painter->restore();
  } catch (const std::exception& e) {
    ReportFailure(QString::fromUtf8(e.what()));
  }
}

void ResultRowDelegate::PaintCell(QPainter& painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index, scan::Presence presence) const {
  const RowLook look = LookOfRow(option.palette, presence, IsCurrentRow(option, index));
  QRect cell = option.rect;
  painter.fillRect(cell, look.fill);
  painter.setPen(look.text);
  if (index.column() == 0) {
    const QImage& icon = HostIconImage(presence);
    const QPoint iconPlace(cell.left() + kIconInset,
                           cell.top() + (cell.height() - icon.height()) / 2);
    painter.drawImage(iconPlace, icon);
    DrawMarks(painter, index, iconPlace);
    cell.adjust(kNumberInset, 0, -kNumberInset, 0);
  }
  if (const QVariant macs = index.data(kMacLinesRole); macs.isValid())
    DrawConflictMacs(painter, cell, macs.toStringList(), ui::ShadeFor(look.fill, ui::kAlertRed));
  else
    DrawCellText(painter, cell, index.data(Qt::DisplayRole).toString());
  painter.setPen(look.separator);
  painter.drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(),
                   option.rect.bottom());
}

void ResultRowDelegate::ReportFailure(const QString& message) const {
  // Not from inside the paint: the report opens a modal box.
  failed_ = true;
  auto* self = const_cast<ResultRowDelegate*>(this);
  QTimer::singleShot(0, self, [self, message] { emit self->RowPaintFailed(message); });
}

}  // namespace zarvent::app
