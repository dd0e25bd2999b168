#pragma once
// PC1, the 128-bit-key stream cipher, in the program's framing: the cipher
// text is written as two letters "a" to "p" per byte. Used for short texts
// that should not be readable at a glance (the script endpoint's encrypted
// mode, short codes of the usage report). Every call starts from a fresh
// state of its own, so threads may call it at once.
#include <QByteArray>
#include <QString>

namespace qvPC1 {

// The most bytes Encrypt takes and the most letters Decrypt takes; longer
// inputs and keys of more than 16 bytes raise EqvException.
inline constexpr int MaxPlainBytes = 16500;
inline constexpr int MaxCipherLetters = 65534;
inline constexpr int KeyBytes = 16;

// Enciphers every byte (zero bytes included): twice as many letters as bytes.
QByteArray EncryptBytes(const QByteArray& AInput, const QByteArray& AKey);
// Turns each pair of letters back into a byte and deciphers it (a trailing
// single letter is ignored); the bytes up to the first zero byte.
QByteArray DecryptBytes(const QByteArray& AInput, const QByteArray& AKey);

// The same on texts: the text's UTF-8 bytes, the key's UTF-8 bytes (padded
// with zero bytes to 16).
QString Encrypt(const QString& InputString, const QString& Key);
QString Decrypt(const QString& InputString, const QString& Key);

} // namespace qvPC1
