#pragma once
// A GUID text kept in 16 bytes when it has the form new GUIDs take ("{",
// 8-4-4-4-12 upper-case hexadecimal digits, "}"); any other text is kept as
// it is. Either way the same text comes back.
#include <QString>
#include <cstdint>
#include <cstring>

class TqvGUIDText;
size_t qHash(const TqvGUIDText& AKey, size_t ASeed = 0);

class TqvGUIDText
{
public:
    TqvGUIDText() = default;
    TqvGUIDText(const QString& AText) { Assign(AText); }
    TqvGUIDText(const TqvGUIDText& AOther)
    {
        // Packed GUIDs, nearly all, copied inline.
        if (AOther.FKind == gkPacked) {
            std::memcpy(FBytes, AOther.FBytes, sizeof(FBytes));
            FKind = gkPacked;
        } else {
            CopyFrom(AOther);
        }
    }
    TqvGUIDText& operator=(const TqvGUIDText& AOther)
    {
        if (this != &AOther) {
            Release();
            CopyFrom(AOther);
        }
        return *this;
    }
    TqvGUIDText& operator=(const QString& AText)
    {
        Release();
        Assign(AText);
        return *this;
    }
    ~TqvGUIDText() { Release(); }
    // The GUID of a UTF-8 text, packed without making a QString when it has
    // the form.
    static TqvGUIDText FromUtf8(const char* AText);

    QString Text() const;
    operator QString() const { return Text(); }
    bool isEmpty() const { return FKind == gkNull || (FKind == gkText && FText->isEmpty()); }
    // The text in upper case, packed again when it has the form.
    TqvGUIDText ToUpper() const;
    // Whether ToUpper gives the GUID as it is (a packed or null one).
    bool IsUpperForm() const { return FKind != gkText; }
    // Equal texts; a null and an empty text are equal, as QStrings are.
    bool operator==(const TqvGUIDText& AOther) const
    {
        if (FKind == gkPacked && AOther.FKind == gkPacked)
            return std::memcmp(FBytes, AOther.FBytes, sizeof(FBytes)) == 0;
        return Equal(AOther);
    }
    bool operator!=(const TqvGUIDText& AOther) const { return !(*this == AOther); }
    bool operator==(const QString& AText) const { return *this == TqvGUIDText(AText); }
    bool operator!=(const QString& AText) const { return !(*this == AText); }
    friend size_t qHash(const TqvGUIDText& AKey, size_t ASeed);

private:
    enum TKind : uint8_t { gkNull, gkPacked, gkText };
    void Assign(const QString& AText);
    void CopyFrom(const TqvGUIDText& AOther);
    bool Equal(const TqvGUIDText& AOther) const;
    void Release()
    {
        if (FKind == gkText)
            delete FText;
        FKind = gkNull;
    }

    union {
        uint8_t FBytes[16];
        QString* FText;
    };
    TKind FKind = gkNull;
};
