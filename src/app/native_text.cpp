#include "app/native_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

QString DisplayText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) return QString::fromLatin1(bytes);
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
