#pragma once
// RC4 over a whole stream, keyed by the SHA-1 digest of a pass phrase: the
// cipher of the crash package's page archive.
#include <QByteArray>

// The RC4 key stream combined with AData (enciphering and deciphering are
// the same operation).
QByteArray RC4(const QByteArray& AKey, const QByteArray& AData);
// RC4 keyed by the 20-byte SHA-1 digest of the pass phrase's bytes (UTF-8).
QByteArray EncryptStream(const QByteArray& ASource, const QString& APassPhrase);
