#pragma once
// The 16 x 16 pictures of the result list: a host that answered (a screen lit
// green), one that did not (a red disc with a white cross), and an address a
// device holds without answering ping (an amber triangle with a dark "!").
#include <QImage>
#include <QPoint>

#include "ResultRecord.h"

namespace zarvent::app {

inline constexpr int kHostIconSize = 16;

// The picture of what the scan learnt about a host.
const QImage& HostIconImage(scan::Presence presence);

// The mark of a device the inventory has never seen: a blue disc with a white
// plus, painted over the icon's top right corner. Blue is none of the three
// icons' colours and the disc sticks out of their outline, so a new device's
// row stands out at a glance whatever its state.
inline constexpr int kNewDeviceBadgeSize = 12;
const QImage& NewDeviceBadgeImage();
// Where the badge goes for an icon drawn at iconTopLeft: half a badge over
// the icon's right edge and three pixels above its top.
QPoint NewDeviceBadgePlace(QPoint iconTopLeft);

// The mark of a device that is at another address than the inventory last
// saw it at: a violet rounded square with a white arrow, over the icon's
// bottom right corner. Square where the new badge is round, an arrow where
// it has a plus: told apart by shape as well as by colour.
inline constexpr int kMovedBadgeSize = 12;
const QImage& MovedBadgeImage();
// Half a badge over the icon's right edge, below the new badge's place.
QPoint MovedBadgePlace(QPoint iconTopLeft);

// The mark of an address held by two devices at once, right of the icon and
// as large: a red octagon (a stop sign, none of the icons' shapes) with a
// white ring and a white "!"; its row's MAC cell lists the MACs.
inline constexpr int kConflictMarkSize = 16;
const QImage& ConflictMarkImage();
// Clear of the icon and of the badges sticking out of it.
QPoint ConflictMarkPlace(QPoint iconTopLeft);

}  // namespace zarvent::app
