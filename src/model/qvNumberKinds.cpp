/*
 * Builds three kinds of number property on TqvNumberProperty: a colour drawn as a filled box, a
 * slider with a range and ticks, and a dimension whose text may be converted before it is
 * calculated. The slider and the dimension carry extra settings along three routes: XML in two
 * forms, "key=value" lines, and copying from another property. On each route the inherited method
 * handles the common settings and the override adds its own. Loading and copying assign the fields
 * directly, while attribute lines go through the setters.
 */
#include "model/qvNumberKinds.h"

#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectXML.h"
#include "pages/qvColors.h"

#include <QPainter>
#include <cmath>

const QString cInvalidFormat = QStringLiteral("Invalid format");
const QString cInvalidFISFormat = QStringLiteral("Invalid FIS format");

namespace {
void SetNumberKindIds(QStringList& AList, std::initializer_list<const char*> AIds)
{
    AList.clear();
    for (const char* s : AIds)
        AList << QString::fromLatin1(s);
}

bool TryAttributeInt(const QString& AText, int32_t& AValue)
{
    // The conversion goes through a local, so text such as "12.5" or an empty one leaves AValue as
    // it was.
    bool ok = false;
    const int v = AText.trimmed().toInt(&ok);
    if (ok)
        AValue = v;
    return ok;
}

// Booleans are written "True"/"False" or "-1"/"0"; numbers are read too.
bool TryAttributeBool(const QString& AText, bool& AValue) { return TryVarAsBoolean(Value(AText), AValue); }

// An integer attribute of the element, when present and a whole number.
void ReadIntAttribute(pugi::xml_node ANode, const char* AName, int32_t& AValue)
{
    if (HasAttribute(ANode, AName))
        TryAttributeInt(AttributeText(ANode, AName), AValue);
}

// The position in this table is cast to and from TqvDimensionPropertyKind, so the order must
// follow that enumeration. The names are also what is saved, so changing one would stop stored
// kinds from being recognised.
const char* const cDimensionKindNames[] = {"English", "FIS", "Metric"};
}

// ---- TqvColorProperty -------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvColorProperty, TqvNumberProperty)
void TqvColorProperty::GetClassIdentifiers(QStringList& AList) { SetNumberKindIds(AList, {"ColorProperty", "TqvColorProperty"}); }
void TqvColorProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetNumberKindIds(AList, {"Color", "ColorProperty", "TqvColorProperty"}); }
bool TqvColorProperty::UserSelectable() { return true; }

void TqvColorProperty::SetFormula(const QString& AValue)
{
    TqvNumberProperty::SetFormula(AValue);
    // "0" + text is a whole number exactly when the text is empty or a
    // non-negative whole number: only those are colours the picker shows.
    bool ok = false;
    // "255" becomes "0255" and passes, and an empty text becomes "0". "-5" becomes "0-5" and fails
    // on the minus sign. The test against 127 turns away digits of other scripts, which isDigit
    // accepts.
    const QString digits = QStringLiteral("0") + AValue;
    bool allDigits = true;
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > 127)
            allDigits = false;
    // Digits alone are not enough: "3000000000" does not fit an int, so ok stays false and the
    // property switches to formula editing.
    if (allDigits)
        digits.toInt(&ok);
    if (!ok)
        FFormulaEdit = true;
}

bool TqvColorProperty::DrawResult(QPainter& ACanvas, const QRect& ARect, bool AAllowStretchUp)
{
    if (TqvNumberProperty::DrawResult(ACanvas, ARect, AAllowStretchUp))
        return true;
    // The result's value, not its text: the text carries the decimal places
    // and thousands separators of the number kind ("65,280.00").
    const Value v = GetResultValue();
    double d = 0;
    // The range is tested before the cast because converting a double outside the int range is
    // undefined. NaN fails the comparison with its floor, and infinity fails the upper limit.
    bool ok = v.IsNumeric() && TryVarAsFloat(v, d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX;
    // When the value is not a usable whole number, the result text gets a last chance, and must
    // itself read as a plain integer.
    int colour = ok ? static_cast<int>(d) : GetResultText().toInt(&ok);
    if (!ok)
        return false;
    // The whole rectangle is first painted with the canvas's current brush, which leaves a border
    // of three pixels round the colour. A cell of 20 by 20 gets a box of 14 by 14.
    ACanvas.fillRect(ARect, ACanvas.brush());
    const QRect inner = ARect.adjusted(3, 3, -3, -3);
    ACanvas.fillRect(inner, ColorToQColor(colour));
    // A one-pixel frame on the inner rectangle's own edge pixels.
    ACanvas.save();
    ACanvas.setPen(QPen(QColor(192, 192, 192), 1));
    ACanvas.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the size is
    // reduced by one: a box 14 wide is passed as 13 and the frame covers exactly its 14 pixels.
    // Save and restore keep the pen and brush change from the caller.
    ACanvas.drawRect(inner.adjusted(0, 0, -1, -1));
    ACanvas.restore();
    return true;
}

// ---- TqvSliderProperty ------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvSliderProperty, TqvNumberProperty)
void TqvSliderProperty::GetClassIdentifiers(QStringList& AList) { SetNumberKindIds(AList, {"SliderProperty", "TqvSliderProperty"}); }
void TqvSliderProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetNumberKindIds(AList, {"Slider", "SliderProperty", "TqvSliderProperty"}); }
bool TqvSliderProperty::UserSelectable() { return true; }

void TqvSliderProperty::WriteSliderAttributes(pugi::xml_node ANode) const
{
    // Both XML forms share this writer. The names must stay the same as in ReadSliderAttributes,
    // or saved values would be skipped on loading.
    SetAttributeText(ANode, "Max", QString::number(FMax));
    SetAttributeText(ANode, "Min", QString::number(FMin));
    SetAttributeText(ANode, "ShowTicks", BoolText(FShowTicks));
    SetAttributeText(ANode, "TickFrequency", QString::number(FTickFrequency));
}

// A value that does not convert leaves its field as it is.
void TqvSliderProperty::ReadSliderAttributes(pugi::xml_node ANode)
{
    ReadIntAttribute(ANode, "Max", FMax);
    ReadIntAttribute(ANode, "Min", FMin);
    if (HasAttribute(ANode, "ShowTicks"))
        TryStrToBoolText(AttributeText(ANode, "ShowTicks"), FShowTicks);
    ReadIntAttribute(ANode, "TickFrequency", FTickFrequency);
}

void TqvSliderProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvNumberProperty::SaveToXML(ANode);
    WriteSliderAttributes(ANode);
}

void TqvSliderProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvNumberProperty::SaveToNXML(ANode);
    WriteSliderAttributes(ANode);
}

void TqvSliderProperty::LoadFromXML(pugi::xml_node ANode)
{
    // The slider's settings are read before the inherited load, so anything that load sets off
    // already sees the new range and ticks.
    ReadSliderAttributes(ANode);
    TqvNumberProperty::LoadFromXML(ANode);
}

void TqvSliderProperty::LoadFromNXML(pugi::xml_node ANode)
{
    ReadSliderAttributes(ANode);
    TqvNumberProperty::LoadFromNXML(ANode);
}

void TqvSliderProperty::GetAttributes(QStringList& AStrings) const
{
    TqvNumberProperty::GetAttributes(AStrings);
    // SetAttributes reads these lines back by the same keys, so a new setting needs an entry in
    // both methods.
    AStrings << QStringLiteral("Max=") + QString::number(FMax) << QStringLiteral("Min=") + QString::number(FMin)
             << QStringLiteral("ShowTicks=") + BoolText(FShowTicks)
             << QStringLiteral("TickFrequency=") + QString::number(FTickFrequency);
}

void TqvSliderProperty::SetAttributes(const QStringList& AStrings)
{
    TqvNumberProperty::SetAttributes(AStrings);
    QString key, value;
    for (const QString& line : AStrings) {
        if (!SplitAttributeLine(line, key, value))
            continue;
        int32_t n = 0;
        bool b = false;
        // The conversion is part of the condition: with "Max=abc" the test fails, no later key
        // matches, and the line is ignored. Keys that belong to the inherited class pass through
        // here in the same way.
        if (KeyIs(key, "Max") && TryAttributeInt(value, n))
            SetMax(n);
        else if (KeyIs(key, "Min") && TryAttributeInt(value, n))
            SetMin(n);
        else if (KeyIs(key, "ShowTicks") && TryAttributeBool(value, b))
            SetShowTicks(b);
        else if (KeyIs(key, "TickFrequency") && TryAttributeInt(value, n))
            SetTickFrequency(n);
    }
}

void TqvSliderProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    TqvNumberProperty::CopyAttributesFrom(AProperty);
    // A source of another kind gives null here, so only the common settings are taken from it. The
    // fields are assigned without the setters.
    if (const auto* s = dynamic_cast<const TqvSliderProperty*>(AProperty); s && s != this) {
        FMax = s->FMax;
        FMin = s->FMin;
        FShowTicks = s->FShowTicks;
        FTickFrequency = s->FTickFrequency;
    }
}

// ---- TqvDimensionProperty ---------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvDimensionProperty, TqvNumberProperty)
void TqvDimensionProperty::GetClassIdentifiers(QStringList& AList) { SetNumberKindIds(AList, {"DimensionProperty", "TqvDimensionProperty"}); }
void TqvDimensionProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetNumberKindIds(AList, {"Dimension", "DimensionProperty", "TqvDimensionProperty"}); }
bool TqvDimensionProperty::UserSelectable() { return true; }

void TqvDimensionProperty::Calculate(const QString& AValue, Value& AResult)
{
    // Text in feet and inches is turned into a plain number of feet, which then goes through the
    // inherited calculation as if it had been typed. If the conversion yields 5.5, the inherited
    // method receives the text of 5.5, so its own handling of the result still applies.
    double feet = 0;
    switch (FDimensionKind) {
    case dpkEnglish:
        // Without a foot or inch mark the text is an ordinary number or formula and goes on
        // unchanged, so "2+3" is left to the inherited calculation.
        if (!AValue.contains(QLatin1Char('\'')) && !AValue.contains(QLatin1Char('"'))) {
            TqvNumberProperty::Calculate(AValue, AResult);
        } else if (ACadToMeasurement(AValue, feet)) {
            TqvNumberProperty::Calculate(FloatToStr(feet), AResult);
        } else {
            // A text that cannot be converted makes the message itself the result; the caller gets
            // a text value instead of a number, and no error is raised.
            AResult = Value(cInvalidFormat);
        }
        break;
    case dpkFIS:
        if (FisToMeasurement(AValue, feet))
            TqvNumberProperty::Calculate(FloatToStr(feet), AResult);
        else
            AResult = Value(cInvalidFISFormat);
        break;
    // The metric kind needs no conversion, and a kind value outside the known ones is treated the
    // same way.
    default:
        TqvNumberProperty::Calculate(AValue, AResult);
        break;
    }
}

void TqvDimensionProperty::SetKindFromString(const QString& AText)
{
    // The comparison ignores case, so "metric" selects the third kind. A text that matches none
    // leaves the kind alone.
    for (int i = 0; i < 3; ++i)
        if (AText.compare(QLatin1String(cDimensionKindNames[i]), Qt::CaseInsensitive) == 0) {
            SetDimensionKind(TqvDimensionPropertyKind(i));
            return;
        }
}

QString TqvDimensionProperty::GetKindAsString() const
{
    const int k = int(FDimensionKind);
    // A kind outside the table is written as "English", which keeps the index within its three
    // entries.
    return QLatin1String(cDimensionKindNames[k >= 0 && k < 3 ? k : 0]);
}

void TqvDimensionProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvNumberProperty::SaveToXML(ANode);
    SetAttributeText(ANode, "DimensionKind", GetKindAsString());
}

void TqvDimensionProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvNumberProperty::SaveToNXML(ANode);
    SetAttributeText(ANode, "DimensionKind", GetKindAsString());
}

void TqvDimensionProperty::LoadWithKind(pugi::xml_node ANode, bool ANative)
{
    // Assigned without notification, as the base settings are; an unknown
    // text leaves the kind.
    const TqvDimensionPropertyKind oldKind = FDimensionKind;
    // Both old values must be taken before anything is loaded, because the check at the end
    // compares against them. If the kind goes from English to Metric while the formula stays "12",
    // the formula comparison alone would show no change, and the result is invalidated explicitly.
    const QString oldFormula = GetFormula();
    if (HasAttribute(ANode, "DimensionKind")) {
        const QString text = AttributeText(ANode, "DimensionKind").trimmed();
        for (int i = 0; i < 3; ++i)
            if (text.compare(QLatin1String(cDimensionKindNames[i]), Qt::CaseInsensitive) == 0)
                FDimensionKind = TqvDimensionPropertyKind(i);
    }
    // The kind is already in place at this point, so a calculation started by the inherited load
    // converts the text by the new rules.
    if (ANative)
        TqvNumberProperty::LoadFromNXML(ANode);
    else
        TqvNumberProperty::LoadFromXML(ANode);
    // A new formula recalculated with the new kind; the same formula still
    // holds the result of the old kind.
    if (FDimensionKind != oldKind && GetFormula() == oldFormula)
        Invalidate(false);
}

void TqvDimensionProperty::LoadFromXML(pugi::xml_node ANode) { LoadWithKind(ANode, false); }
void TqvDimensionProperty::LoadFromNXML(pugi::xml_node ANode) { LoadWithKind(ANode, true); }

void TqvDimensionProperty::GetAttributes(QStringList& AStrings) const
{
    TqvNumberProperty::GetAttributes(AStrings);
    AStrings << QStringLiteral("DimensionKind=") + GetKindAsString();
}

void TqvDimensionProperty::SetAttributes(const QStringList& AStrings)
{
    TqvNumberProperty::SetAttributes(AStrings);
    // The inherited settings are applied first and the kind after them. If the key occurs more
    // than once, the last recognised name decides.
    QString key, value;
    for (const QString& line : AStrings)
        if (SplitAttributeLine(line, key, value) && KeyIs(key, "DimensionKind"))
            SetKindFromString(value.trimmed());
}

void TqvDimensionProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    TqvNumberProperty::CopyAttributesFrom(AProperty);
    // The kind is copied only from another dimension property; with a different source it stays as
    // it is. The assignment bypasses SetDimensionKind, which SetAttributes uses.
    if (const auto* d = dynamic_cast<const TqvDimensionProperty*>(AProperty); d && d != this)
        FDimensionKind = d->FDimensionKind;
}
