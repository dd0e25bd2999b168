/*
 * Enciphers and deciphers byte strings with a key that changes as the text goes by. For each byte,
 * Assemble mixes the current key into the state, InterMask gives the mask for the byte, and XorKey
 * feeds the plain byte back into the key. Both directions must take the same steps with the same
 * plain bytes, or all later masks differ.
 */
#include "scripting/qvPC1.h"

#include "base/qvExceptions.h"

#include <array>
#include <cstdint>

namespace qvPC1 {
namespace {

// The working state of one operation; all arithmetic is modulo 65536.
class TPC1State
{
public:
    explicit TPC1State(const QByteArray& AKey)
    {
        if (AKey.size() > KeyBytes)
            throw EqvException(QStringLiteral("The cipher key is longer than 16 bytes."));
        for (int n = 0; n < AKey.size(); ++n)
            FKey[size_t(n)] = uint8_t(AKey[n]);
    }

    // Mixes the key into the state; the result is in FInter.
    void Assemble()
    {
        FX1a0[0] = uint16_t(FKey[0] * 256 + FKey[1]);
        Code();
        FInter = FRes;
        for (size_t n = 1; n < 8; ++n) {
            // Each key word is joined with the previous state word, which Code() has already
            // changed, so the eight steps form a chain and cannot be reordered.
            FX1a0[n] = uint16_t(FX1a0[n - 1] ^ (FKey[2 * n] * 256 + FKey[2 * n + 1]));
            Code();
            FInter = uint16_t(FInter ^ FRes);
        }
        // Code() has moved FI on to 8, past the end of FX1a0, so it must start again at 0 for the
        // next byte. FX1a2 and FSi carry over on purpose.
        FI = 0;
    }

    // Folds the 16-bit result into one byte: 0x1234 gives 0x12 xor 0x34, which is 0x26.
    uint8_t InterMask() const { return uint8_t((FInter >> 8) ^ (FInter & 0xFF)); }

    void XorKey(uint8_t AByte)
    {
        for (uint8_t& k : FKey)
            k ^= AByte;
    }

private:
    // The step function, kept in the register form it is published in.
    void Code()
    {
        uint16_t dx = uint16_t(FX1a2 + FI);
        uint16_t ax = FX1a0[FI];
        uint16_t cx = 0x015A;
        const uint16_t bx = 0x4E35;
        // After the two swaps FSi holds the state word, ax the sum FX1a2 + FI, and dx the former
        // FSi.
        std::swap(ax, FSi);
        std::swap(ax, dx);
        if (ax != 0)
            ax = uint16_t(ax * bx);
        std::swap(ax, cx);
        if (ax != 0) {
            ax = uint16_t(ax * FSi);
            cx = uint16_t(ax + cx);
        }
        std::swap(ax, FSi);
        ax = uint16_t(ax * bx);
        dx = uint16_t(cx + dx);
        ax = uint16_t(ax + 1);
        FX1a2 = dx;
        FX1a0[FI] = ax;
        FRes = uint16_t(ax ^ dx);
        FI = uint16_t(FI + 1);
    }

    std::array<uint8_t, KeyBytes> FKey{};
    std::array<uint16_t, 8> FX1a0{};
    uint16_t FX1a2 = 0;
    uint16_t FSi = 0;
    uint16_t FI = 0;
    uint16_t FInter = 0;
    uint16_t FRes = 0;
};

} // namespace

QByteArray EncryptBytes(const QByteArray& AInput, const QByteArray& AKey)
{
    if (AInput.size() > MaxPlainBytes)
        throw EqvException(QStringLiteral("The text to encipher is longer than %1 bytes.").arg(MaxPlainBytes));
    TPC1State state(AKey);
    QByteArray out;
    out.reserve(AInput.size() * 2);
    for (const char ch : AInput) {
        uint8_t c = uint8_t(ch);
        state.Assemble();
        state.XorKey(c);
        c = uint8_t(c ^ state.InterMask());
        // High half first: 0x4B becomes "e" (4) and "l" (11).
        out.append(char('a' + (c >> 4)));
        out.append(char('a' + (c & 15)));
    }
    return out;
}

QByteArray DecryptBytes(const QByteArray& AInput, const QByteArray& AKey)
{
    if (AInput.size() > MaxCipherLetters)
        throw EqvException(QStringLiteral("The text to decipher is longer than %1 letters.").arg(MaxCipherLetters));
    TPC1State state(AKey);
    QByteArray out;
    out.reserve(AInput.size() / 2);
    for (int m = 0; m + 1 < AInput.size(); m += 2) {
        uint8_t c = uint8_t((uint8_t(AInput[m]) - 'a') * 16 + (uint8_t(AInput[m + 1]) - 'a'));
        state.Assemble();
        c = uint8_t(c ^ state.InterMask());
        // The key takes the plain byte, so this can only follow the unmasking, while EncryptBytes
        // has the plain byte from the start.
        state.XorKey(c);
        if (c == 0)
            break;
        out.append(char(c));
    }
    return out;
}

QString Encrypt(const QString& InputString, const QString& Key)
{
    return QString::fromLatin1(EncryptBytes(InputString.toUtf8(), Key.toUtf8()));
}

QString Decrypt(const QString& InputString, const QString& Key)
{
    return QString::fromUtf8(DecryptBytes(InputString.toLatin1(), Key.toUtf8()));
}

} // namespace qvPC1
