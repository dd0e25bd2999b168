// The PC1 cipher in the program's letter form: round trips up to the limit,
// the letter alphabet, key padding, odd letters, zero bytes and the limits.
#include "base/qvExceptions.h"
#include "scripting/qvPC1.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPC1TestFile {

using namespace qvPC1;

namespace {

// Random bytes without zero bytes (a zero byte ends the deciphered text).
QByteArray randomText(int ALength, quint32 ASeed)
{
    QRandomGenerator rng(ASeed);
    QByteArray r(ALength, Qt::Uninitialized);
    for (char& c : r)
        c = char(1 + rng.bounded(255));
    return r;
}

TEST(PC1, RoundTripsEveryLengthUpToTheLimit)
{
    QList<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths << n;
    lengths << 255 << 256 << 4096 << 16499 << MaxPlainBytes;
    const QList<QByteArray> keys = {"Q", "0123456789abcdef", QByteArray("\x01\xff", 2), QByteArray()};
    for (const QByteArray& key : keys)
        for (const int n : lengths) {
            const QByteArray plain = randomText(n, quint32(n * 31 + key.size()));
            const QByteArray cipher = EncryptBytes(plain, key);
            ASSERT_EQ(cipher.size(), 2 * n);
            for (const char c : cipher)
                ASSERT_TRUE(c >= 'a' && c <= 'p') << "length " << n;
            ASSERT_EQ(DecryptBytes(cipher, key), plain) << "length " << n << " key " << key.toHex().constData();
        }
}

TEST(PC1, CipherTextHidesThePlainTextAndDependsOnTheKey)
{
    const QByteArray plain(64, 'A');
    const QByteArray one = EncryptBytes(plain, "Q");
    const QByteArray other = EncryptBytes(plain, "R");
    EXPECT_NE(one, other);
    // The key changes with every byte: equal bytes do not give equal letters.
    EXPECT_NE(one.left(2), one.mid(2, 2));
    // A wrong key gives other bytes, and no error.
    EXPECT_NE(DecryptBytes(one, "R"), plain);
    // The same input and key always give the same letters (a fresh state each call).
    EXPECT_EQ(EncryptBytes(plain, "Q"), one);
}

TEST(PC1, AShortKeyIsPaddedWithZeroBytes)
{
    const QByteArray plain = "Result := 42;";
    EXPECT_EQ(EncryptBytes(plain, "K"), EncryptBytes(plain, QByteArray("K") + QByteArray(15, '\0')));
    EXPECT_EQ(EncryptBytes(plain, QByteArray()), EncryptBytes(plain, QByteArray(16, '\0')));
}

TEST(PC1, DecryptIgnoresATrailingLetterAndStopsAtAZeroByte)
{
    const QByteArray plain = "abcdef";
    const QByteArray cipher = EncryptBytes(plain, "Q");
    EXPECT_EQ(DecryptBytes(cipher + "a", "Q"), plain);
    EXPECT_EQ(DecryptBytes(cipher.chopped(1), "Q"), "abcde");
    const QByteArray withZero("ab\0cd", 5);
    const QByteArray zeroCipher = EncryptBytes(withZero, "Q");
    EXPECT_EQ(zeroCipher.size(), 10) << "zero bytes are enciphered too";
    EXPECT_EQ(DecryptBytes(zeroCipher, "Q"), "ab");
}

TEST(PC1, EmptyInputsGiveEmptyResults)
{
    EXPECT_TRUE(EncryptBytes(QByteArray(), "Q").isEmpty());
    EXPECT_TRUE(DecryptBytes(QByteArray(), "Q").isEmpty());
    EXPECT_TRUE(DecryptBytes("a", "Q").isEmpty());
    EXPECT_TRUE(Encrypt(QString(), QStringLiteral("Q")).isEmpty());
}

TEST(PC1, TextsGoAsUtf8)
{
    const QString script = QStringLiteral("ShowMessage('Größe 5 m²');");
    const QString cipher = Encrypt(script, QStringLiteral("Q"));
    EXPECT_EQ(cipher.size(), 2 * script.toUtf8().size());
    EXPECT_EQ(Decrypt(cipher, QStringLiteral("Q")), script);
}

TEST(PC1, InputsBeyondTheLimitsAreRefused)
{
    EXPECT_THROW(EncryptBytes(randomText(MaxPlainBytes + 1, 7), "Q"), EqvException);
    EXPECT_THROW(DecryptBytes(QByteArray(MaxCipherLetters + 1, 'a'), "Q"), EqvException);
    EXPECT_THROW(EncryptBytes("x", QByteArray(17, 'k')), EqvException);
    EXPECT_NO_THROW(DecryptBytes(QByteArray(MaxCipherLetters, 'a'), "Q"));
}

} // namespace

} // namespace qvPC1TestFile
