#include "ClockText.h"

namespace zarvent::app {

QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    QChar c = format[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;  // zone name, any length
    out += c;
  }
  // The zone usually stood apart with a blank; do not leave the blank behind.
  return out.simplified();
}

QString ClockText(const QDateTime& now, const QLocale& locale) {
  QString text = kClockPrefix + locale.toString(now.date(), QLocale::ShortFormat);
  QTime t = now.time();
  if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return text;
  return text + QLatin1Char(' ') + locale.toString(t, LongTimeFormat(locale));
}

}  // namespace zarvent::app
