// Names and paths as files hold them: bytes that need not be UTF-8. A camera name written by an
// 8-bit program ("Caf\xe9") or a file name in a legacy encoding is kept as its bytes for every
// lookup and every open; only what is shown on screen is decoded. Qt's own file-name decoding
// replaces bytes that are not UTF-8, so a decoded name cannot be turned back into the bytes.
//
// The functions take any bytes (they come from files and from the file system) and never fail.
#pragma once
#include <QByteArray>
#include <QString>

class QUrl;

// The bytes as text: each well-formed UTF-8 sequence as its character, each other byte as its
// Latin-1 letter (so a Latin-1 name reads as itself, also inside a UTF-8 path).
QString DisplayText(const QByteArray& bytes);
// The native path of a file URL, percent-encoded bytes restored as they are; empty when the URL
// is not a local file.
QByteArray NativePathOfUrl(const QUrl& url);
// The path made absolute against the current folder (nothing else about it changes).
QByteArray AbsoluteNativePath(const QByteArray& path);
