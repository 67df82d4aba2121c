#pragma once
// Reading back what an export wrote, and the code page 936 bytes of the
// program's own texts, written out by hand.
#include <QFile>
#include <QString>
#include <string>

namespace zarvent::testing {

inline const std::string kHeaderLine936 =
    "\xD0\xF2\xBA\xC5|IP\xB5\xD8\xD6\xB7|\xD7\xB4\xCC\xAC|\xBC\xC6\xCB\xE3\xBB\xFA\xC3\xFB\xB3\xC6|"
    "Mac\xB5\xD8\xD6\xB7|\r\n";
inline const std::string kConnected936 = "\xC1\xAC\xBD\xD3\xB3\xC9\xB9\xA6";
inline const std::string kDisconnected936 = "\xCD\xF8\xC2\xE7\xB6\xCF\xBF\xAA";
inline const std::string kNone936 = "\xCE\xDE";

inline std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// What kind of file the bytes are, by their first bytes.
inline QString FileKind(const std::string& bytes) {
  if (bytes.starts_with("PK\x03\x04")) return QStringLiteral("xlsx");
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return QStringLiteral("xls");
  if (bytes.starts_with(kHeaderLine936)) return QStringLiteral("text");
  return bytes.empty() ? QStringLiteral("none") : QStringLiteral("other");
}

}  // namespace zarvent::testing
