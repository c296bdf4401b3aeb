#include "app/native_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
// The length of the well-formed UTF-8 sequence at `at` (no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0 when there is none.
int utf8SequenceAt(const QByteArray& bytes, int at, char32_t* code) {
  const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  int length = 0;
  char32_t value = 0, least = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, value = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, value = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3f);
  }
  if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  *code = value;
  return length;
}
}  // namespace

QString DisplayText(const QByteArray& bytes) {
  // Each well-formed UTF-8 sequence is its character, every other byte its Latin-1 letter: a
  // file named in Latin-1 inside a folder named in UTF-8 reads right in both parts.
  QString text;
  text.reserve(bytes.size());
  for (int at = 0; at < bytes.size();) {
    char32_t code = 0;
    const int length = utf8SequenceAt(bytes, at, &code);
    if (length == 0) {
      text += QChar(static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    text += QString::fromUcs4(&code, 1);
    at += length;
  }
  return text;
}

QByteArray NativePathOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The fully encoded path keeps bytes that are not UTF-8 as %XX; decoding it gives them back.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QByteArray AbsoluteNativePath(const QByteArray& path) {
  if (path.isEmpty() || path.startsWith('/')) return path;
  const QString text = QFile::decodeName(path);
  // A name that survives Qt's decoding is made absolute (and cleaned) by Qt; any other keeps
  // its bytes behind the current folder.
  if (QFile::encodeName(text) == path) return QFile::encodeName(QFileInfo(text).absoluteFilePath());
  return QFile::encodeName(QDir::currentPath()) + '/' + path;
}
