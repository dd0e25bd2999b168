/*
 * Enciphers a byte stream with RC4: the key shuffles a table of 256 bytes, which then yields one
 * key byte for each data byte, and EncryptStream derives that key from a pass phrase.
 */
#include "online/crash/qvRC4.h"

#include <QCryptographicHash>
#include <QString>

#include <array>
#include <utility>

QByteArray RC4(const QByteArray& AKey, const QByteArray& AData)
{
    QByteArray out(AData.size(), Qt::Uninitialized);
    // The modulo below needs a key of at least one byte; without one the data comes back
    // unchanged.
    if (AKey.isEmpty())
        return AData;
    std::array<unsigned char, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(AKey[i % AKey.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    // The table starts afresh at each call, so a stream must be passed whole, not in pieces.
    for (qsizetype n = 0; n < AData.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(static_cast<unsigned char>(AData[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

QByteArray EncryptStream(const QByteArray& ASource, const QString& APassPhrase)
{
    return RC4(QCryptographicHash::hash(APassPhrase.toUtf8(), QCryptographicHash::Sha1), ASource);
}
