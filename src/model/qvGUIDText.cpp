#include "model/qvGUIDText.h"

#include <QHashFunctions>
#include <cstring>

namespace {
// Positions of the dashes in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr int cGUIDLength = 38;
bool IsDashAt(int AIndex) { return AIndex == 9 || AIndex == 14 || AIndex == 19 || AIndex == 24; }

int UpperHexDigit(char16_t AChar)
{
    if (AChar >= u'0' && AChar <= u'9')
        return AChar - u'0';
    if (AChar >= u'A' && AChar <= u'F')
        return AChar - u'A' + 10;
    return -1;
}

// The 16 bytes of a text of the packed form; false for any other text.
bool Pack(const QString& AText, uint8_t* ABytes)
{
    if (AText.size() != cGUIDLength)
        return false;
    const char16_t* c = reinterpret_cast<const char16_t*>(AText.constData());
    if (c[0] != u'{' || c[cGUIDLength - 1] != u'}')
        return false;
    int nibble = 0;
    for (int i = 1; i < cGUIDLength - 1; ++i) {
        if (IsDashAt(i)) {
            if (c[i] != u'-')
                return false;
            continue;
        }
        const int d = UpperHexDigit(c[i]);
        if (d < 0)
            return false;
        if (nibble % 2 == 0)
            ABytes[nibble / 2] = uint8_t(d << 4);
        else
            ABytes[nibble / 2] |= uint8_t(d);
        ++nibble;
    }
    return true;
}
} // namespace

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
    c[cGUIDLength - 1] = u'}';
    int nibble = 0;
    for (int i = 1; i < cGUIDLength - 1; ++i) {
        if (IsDashAt(i)) {
            c[i] = u'-';
            continue;
        }
        const uint8_t b = FBytes[nibble / 2];
        c[i] = cDigits[nibble % 2 == 0 ? b >> 4 : b & 15];
        ++nibble;
    }
    return s;
}

TqvGUIDText TqvGUIDText::ToUpper() const
{
    if (FKind != gkText)
        return *this;
    return TqvGUIDText(FText->toUpper());
}

bool TqvGUIDText::operator==(const TqvGUIDText& AOther) const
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
