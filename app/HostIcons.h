#pragma once
// The 16 x 16 pictures of the result list: a host that answered (a screen lit
// green), one that did not (a red disc with a white cross), and an address a
// device holds without answering ping (an amber triangle with a dark "!").
#include <QImage>

#include "ResultRecord.h"

namespace zarvent::app {

inline constexpr int kHostIconSize = 16;

// The picture of what the scan learnt about a host.
const QImage& HostIconImage(scan::Presence presence);

}  // namespace zarvent::app
