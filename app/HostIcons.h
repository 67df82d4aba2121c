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

}  // namespace zarvent::app
