#include "model/qvGUIDText.h"

#include <QHashFunctions>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the positions of the 32 digits,
// two to a byte, skipping the dashes.
constexpr int cGUIDLength = 38;
constexpr uint8_t cDigitAt[32] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 15, 16, 17, 18,
                                  20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// The value of each upper-case hexadecimal digit, -1 for other characters.
struct THexDigits
{
    int8_t Value[128];
    constexpr THexDigits() : Value()
    {
        for (int i = 0; i < 128; ++i)
            Value[i] = -1;
        for (int i = 0; i < 10; ++i)
            Value['0' + i] = int8_t(i);
        for (int i = 0; i < 6; ++i)
            Value['A' + i] = int8_t(10 + i);
    }
};
constexpr THexDigits cHexDigits;

int UpperHexDigit(char16_t AChar) { return AChar < 128 ? cHexDigits.Value[AChar] : -1; }

// The 16 bytes of a text of the packed form; false for any other text.
template <class Char>
bool PackChars(const Char* c, uint8_t* ABytes)
{
    if (c[0] != u'{' || c[cGUIDLength - 1] != u'}')
        return false;
    if (c[9] != u'-' || c[14] != u'-' || c[19] != u'-' || c[24] != u'-')
        return false;
    for (int b = 0; b < 16; ++b) {
        const int hi = UpperHexDigit(c[cDigitAt[2 * b]]);
        const int lo = UpperHexDigit(c[cDigitAt[2 * b + 1]]);
        if ((hi | lo) < 0)
            return false;
        ABytes[b] = uint8_t(hi << 4 | lo);
    }
    return true;
}

// The value of each byte as an upper-case hexadecimal digit, -1 for others.
struct THexBytes
{
    int8_t Value[256];
    constexpr THexBytes() : Value()
    {
        for (int i = 0; i < 256; ++i)
            Value[i] = i < 128 ? cHexDigits.Value[i] : -1;
    }
};
constexpr THexBytes cHexBytes;

// PackChars for a NUL-ended text of bytes: its length told without reading
// past the form's, the digits read sixteen at a time where the processor
// allows, else each through a table of every byte.
bool PackBytes(const unsigned char* c, uint8_t* ABytes)
{
    if (strnlen(reinterpret_cast<const char*>(c), cGUIDLength + 1) != cGUIDLength)
        return false;
    if (c[0] != '{' || c[cGUIDLength - 1] != '}' || c[9] != '-' || c[14] != '-' || c[19] != '-' || c[24] != '-')
        return false;
#if defined(__SSE2__)
    // The 32 digits side by side, then sixteen at a time: each checked to be
    // '0'-'9' or 'A'-'F' (bytes past 0x7F compare as negative), its value
    // taken, and each pair joined into a byte.
    unsigned char digits[32];
    std::memcpy(digits, c + 1, 8);
    std::memcpy(digits + 8, c + 10, 4);
    std::memcpy(digits + 12, c + 15, 4);
    std::memcpy(digits + 16, c + 20, 4);
    std::memcpy(digits + 20, c + 25, 12);
    auto values = [](__m128i x, int& AValid) {
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
        const __m128i letter =
            _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('F' + 1)));
        AValid &= _mm_movemask_epi8(_mm_or_si128(digit, letter));
        const __m128i base = _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8('0')),
                                          _mm_and_si128(letter, _mm_set1_epi8('A' - 10)));
        const __m128i v = _mm_sub_epi8(x, base);
        // Little-endian pairs: the high digit in the low byte of each lane.
        return _mm_and_si128(_mm_or_si128(_mm_slli_epi16(v, 4), _mm_srli_epi16(v, 8)), _mm_set1_epi16(0x00FF));
    };
    int valid = 0xFFFF;
    const __m128i first = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), valid);
    const __m128i second = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16)), valid);
    if (valid != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ABytes), _mm_packus_epi16(first, second));
    return true;
#else
    int bad = 0;
    for (int b = 0; b < 16; ++b) {
        const int hi = cHexBytes.Value[c[cDigitAt[2 * b]]];
        const int lo = cHexBytes.Value[c[cDigitAt[2 * b + 1]]];
        bad |= hi | lo;
        ABytes[b] = uint8_t(hi << 4 | lo);
    }
    return bad >= 0;
#endif
}

bool Pack(const QString& AText, uint8_t* ABytes)
{
    return AText.size() == cGUIDLength && PackChars(reinterpret_cast<const char16_t*>(AText.constData()), ABytes);
}
} // namespace

TqvGUIDText TqvGUIDText::FromUtf8(const char* AText)
{
    TqvGUIDText r;
    // The packed form is plain ASCII: its bytes are its characters.
    if (PackBytes(reinterpret_cast<const unsigned char*>(AText), r.FBytes))
        r.FKind = gkPacked;
    else
        r.Assign(QString::fromUtf8(AText));
    return r;
}

void TqvGUIDText::Assign(const QString& AText)
{
    if (AText.isNull())
        return;
    if (Pack(AText, FBytes)) {
        FKind = gkPacked;
        return;
    }
    FText = new QString(AText);
    FKind = gkText;
}

void TqvGUIDText::CopyFrom(const TqvGUIDText& AOther)
{
    if (AOther.FKind == gkPacked)
        std::memcpy(FBytes, AOther.FBytes, sizeof(FBytes));
    else if (AOther.FKind == gkText)
        FText = new QString(*AOther.FText);
    FKind = AOther.FKind;
}

QString TqvGUIDText::Text() const
{
    if (FKind == gkNull)
        return QString();
    if (FKind == gkText)
        return *FText;
    static const char16_t cDigits[] = u"0123456789ABCDEF";
    QString s(cGUIDLength, Qt::Uninitialized);
    char16_t* c = reinterpret_cast<char16_t*>(s.data());
    c[0] = u'{';
    c[9] = c[14] = c[19] = c[24] = u'-';
    c[cGUIDLength - 1] = u'}';
    for (int b = 0; b < 16; ++b) {
        c[cDigitAt[2 * b]] = cDigits[FBytes[b] >> 4];
        c[cDigitAt[2 * b + 1]] = cDigits[FBytes[b] & 15];
    }
    return s;
}

TqvGUIDText TqvGUIDText::ToUpper() const
{
    if (FKind != gkText)
        return *this;
    return TqvGUIDText(FText->toUpper());
}

bool TqvGUIDText::Equal(const TqvGUIDText& AOther) const
{
    if (isEmpty() || AOther.isEmpty())
        return isEmpty() && AOther.isEmpty();
    if (FKind != AOther.FKind)
        return false;
    if (FKind == gkPacked)
        return std::memcmp(FBytes, AOther.FBytes, sizeof(FBytes)) == 0;
    return *FText == *AOther.FText;
}

size_t qHash(const TqvGUIDText& AKey, size_t ASeed)
{
    if (AKey.isEmpty())
        return ASeed;
    if (AKey.FKind == TqvGUIDText::gkPacked)
        return qHashBits(AKey.FBytes, sizeof(AKey.FBytes), ASeed);
    return qHash(*AKey.FText, ASeed);
}
