#pragma once
// The status bar's clock: the user's short date and long time formats.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace zarvent::app {

inline const QString kClockPrefix = QStringLiteral("当前日期时间：");

// "当前日期时间：" + date + " " + time; at exactly 00:00:00 the date alone.
QString ClockText(const QDateTime& now, const QLocale& locale);

// The locale's long time format without its time zone, which the clock never
// showed.
QString LongTimeFormat(const QLocale& locale);

}  // namespace zarvent::app
