#include "model/qvNumberProperty.h"

#include "model/qvFormulaTags.h"

#include "model/StExpression/StExpr.h"
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"

#include <QVariant>
#include <cmath>
#include <limits>

const QString cConversionError = QStringLiteral("Conversion Error");

namespace {
TqvTreeObject* gUnitsRoot = nullptr;
TqvPageScaleLookup gPageScaleLookup;

void SetNumberIds(QStringList& AList, std::initializer_list<const char*> AIds)
{
    AList.clear();
    for (const char* s : AIds)
        AList << QString::fromLatin1(s);
}

bool StartsWithPrefix(const QString& AText, const char* APrefix)
{
    return AText.startsWith(QLatin1String(APrefix), Qt::CaseInsensitive);
}

TqvTreeObject* UnitsRootFor(TqvTreeObject* AFrom)
{
    if (gUnitsRoot)
        return gUnitsRoot;
    TqvTreeObject* o = AFrom;
    while (o && o->Parent())
        o = o->Parent();
    return o;
}

// The factor held by "_Units\<AUnit>\Convert_<AOther>"; false when the
// property is missing or its result is no number.
bool FindConversionFactor(TqvTreeObject* AFrom, const QString& AUnit, const QString& AOther, double& AFactor)
{
    TqvTreeObject* root = UnitsRootFor(AFrom);
    if (!root || AUnit.isEmpty() || AOther.isEmpty())
        return false;
    TqvProperty* p = root->FindProperty(QStringLiteral("_Units\\") + AUnit + QStringLiteral("\\Convert_") + AOther);
    return p && TryVarAsFloat(p->GetResultValue(), AFactor);
}

// The result of an evaluation: "error" for an infinity, 0 for NaN or zero,
// "error - " and the message when it raised.
template <class TEval>
void EvaluateNumber(TEval AEvaluate, Value& AResult)
{
    try {
        const long double r = AEvaluate();
        if (std::isinf(r))
            AResult = Value(QStringLiteral("error"));
        else if (std::isnan(r) || r == 0)
            AResult = Value(int32_t(0));
        else
            AResult = Value(double(r));
    } catch (const EqvException& ex) {
        AResult = Value(QStringLiteral("error - ") + ex.Message());
    } catch (const std::exception& ex) {
        AResult = Value(QStringLiteral("error - ") + QString::fromUtf8(ex.what()));
    }
}
}

TStExpression& PropertyKindsEvaluator() { return *StExpression(); }

void SetUnitsRoot(TqvTreeObject* ARoot) { gUnitsRoot = ARoot; }
TqvTreeObject* UnitsRoot() { return gUnitsRoot; }
void SetPageScaleLookup(TqvPageScaleLookup ALookup) { gPageScaleLookup = std::move(ALookup); }

QString ExpandUnitShortForm(const QString& AUnits)
{
    if (AUnits.compare(QLatin1String("lf"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("FT");
    if (AUnits.compare(QLatin1String("sf"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SQ FT");
    // "m²" and "m³", the metric texts of areas and volumes, are "SQ M" and
    // "CU M".
    if (AUnits.size() > 1 && (AUnits.endsWith(QChar(0x00B2)) || AUnits.endsWith(QChar(0x00B3))))
        return (AUnits.endsWith(QChar(0x00B2)) ? QStringLiteral("SQ ") : QStringLiteral("CU ")) +
               AUnits.left(AUnits.size() - 1).trimmed();
    return AUnits;
}

double UnitsConversionMultiplier(TqvTreeObject* AFrom, const QString& AIn, const QString& AOut)
{
    const QString in = ExpandUnitShortForm(AIn);
    const QString out = ExpandUnitShortForm(AOut);
    if (in.isEmpty() || out.isEmpty() || in.compare(out, Qt::CaseInsensitive) == 0)
        return 1;
    double f = 0;
    if (FindConversionFactor(AFrom, in, out, f))
        return f;
    if (FindConversionFactor(AFrom, out, in, f))
        return 1 / f;
    return -1;
}

void CalculateExpressionMode(TqvProperty* AProperty, const QString& AFormula, Value& AResult)
{
    AResult = RunFormulaScript(AProperty, AFormula);
}

// ---- TqvNumberProperty ------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvNumberProperty, TqvProperty)
void TqvNumberProperty::GetClassIdentifiers(QStringList& AList) { SetNumberIds(AList, {"NumberProperty", "TqvNumberProperty"}); }
void TqvNumberProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetNumberIds(AList, {"Number", "NumberProperty", "TqvNumberProperty"}); }
bool TqvNumberProperty::UserSelectable() { return true; }

void TqvNumberProperty::Calculate(const QString& AValue, Value& AResult)
{
    if (FExpression)
        CalculateExpressionMode(this, AValue, AResult);
    else
        CalculateNumberValue(AValue, AResult);
    AdjustAndConvert(AResult);
}

void TqvNumberProperty::AdjustAndConvert(Value& AResult)
{
    // Without out-of-line settings and units there is nothing to adjust and,
    // under the tag engine, nothing to convert.
    if (FExtra || !FUnits.isEmpty() || FormulaEngine() != TagFormulaEngine()) {
        if (AResult.IsNumeric())
            ApplyAdjust(AResult);
        ApplyUnitConversion(AResult);
    }
}

void TqvNumberProperty::CalculateNumberValue(const QString& AFormula, Value& AResult)
{
    double d = 0;
    // "inf" and "nan" read as numbers by the parser go to the evaluator,
    // which rejects them.
    if (TryStrToFloat(AFormula, d) && std::isfinite(d)) {
        AResult = Value(d);
        return;
    }
    if (AFormula.isEmpty()) {
        AResult = Value(int32_t(0));
        return;
    }
    EvaluateNumber(
        [&AFormula] {
            TStExpression& e = PropertyKindsEvaluator();
            e.SetExpression(AFormula);
            return e.AnalyzeExpression();
        },
        AResult);
}

bool TqvNumberProperty::CalculateTemplate(const TStCompiledExpression& ATemplate, const long double* ASlots,
                                          Value& AResult)
{
    if (FExpression)
        return false;
    EvaluateNumber([&] { return PropertyKindsEvaluator().EvaluateTemplate(ATemplate, ASlots); }, AResult);
    AdjustAndConvert(AResult);
    return true;
}

void TqvNumberProperty::ApplyAdjust(Value& AResult) const
{
    const QString& adjust = Extra().FAdjust;
    if (adjust.isEmpty()) // reads as no number: nothing to add
        return;
    double v = 0;
    if (!TryVarAsFloat(AResult, v))
        return;
    double a = 0;
    if (TryStrToFloat(adjust, a)) {
        AResult = Value(v + a);
    } else if (adjust.endsWith(QLatin1Char('%')) && TryStrToFloat(adjust.left(adjust.size() - 1), a)) {
        AResult = Value(v + v * a / 100);
    }
}

void TqvNumberProperty::ApplyUnitConversion(Value& AResult)
{
    // The tag engine leaves a units text without tags as it is, so units and
    // input units taken from one such text (or none on either side) convert
    // nothing; only an installed engine could make other units out of them.
    const QString& input = Extra().FInputUnits;
    const QString& one = input.isEmpty() ? FUnits : input;
    if ((one.isEmpty() || ((FUnits.isEmpty() || input.isEmpty() || input == FUnits) &&
                           !one.contains(QLatin1Char('[')))) &&
        FormulaEngine() == TagFormulaEngine())
        return;
    const QString rawUnits = GetUnits();
    const QString rawInput = GetInputUnits();
    // The short forms name the same units as their long forms, so "sf" and
    // "SQ FT" need no conversion.
    QString u = ExpandUnitShortForm(rawUnits);
    QString iu = ExpandUnitShortForm(rawInput);
    if (u.compare(iu, Qt::CaseInsensitive) == 0)
        return;
    double value = 0;
    if (!TryVarAsFloat(AResult, value))
        return;

    int power = 1;
    if (StartsWithPrefix(u, "cu ")) {
        u.remove(0, 3);
        power = 3;
    }
    if (StartsWithPrefix(u, "sq ")) {
        u.remove(0, 3);
        power = 2;
    }
    if (StartsWithPrefix(iu, "cu ")) {
        if (power != 3) {
            AResult = Value(cConversionError);
            return;
        }
        iu.remove(0, 3);
    }
    if (StartsWithPrefix(iu, "sq ")) {
        if (power != 2) {
            AResult = Value(cConversionError);
            return;
        }
        iu.remove(0, 3);
    }

    const bool inPixels = iu.compare(QLatin1String("px"), Qt::CaseInsensitive) == 0;
    const bool outPixels = u.compare(QLatin1String("px"), Qt::CaseInsensitive) == 0;
    if (inPixels || outPixels) {
        QString scaleUnits;
        double scaleX = 0;
        TqvTreeObject* owner = Owner();
        if (!owner || !gPageScaleLookup || !gPageScaleLookup(owner, scaleUnits, scaleX))
            return;
        double multiplier = 0;
        if (inPixels) {
            const double f = GetConversionMultiplier(scaleUnits, u);
            multiplier = f < 0 ? f : f / scaleX;
        } else {
            const double f = GetConversionMultiplier(iu, scaleUnits);
            multiplier = f < 0 ? f : scaleX * f;
        }
        // No factor between the page's scale units and the other units, or
        // an unscaled page: the quantity cannot be given in these units.
        if (multiplier < 0 || !std::isfinite(multiplier)) {
            AResult = Value(cConversionError);
            return;
        }
        AResult = Value(value * multiplier);
        return;
    }

    if (iu.isEmpty())
        return; // the input units' own tags gave nothing: keep the value
    double f = 0;
    TqvTreeObject* owner = Owner();
    if (FindConversionFactor(owner, iu, u, f))
        AResult = Value(value * std::pow(f, power));
    else if (FindConversionFactor(owner, u, iu, f))
        AResult = Value(value / std::pow(f, power));
    else
        AResult = Value(cConversionError);
}

bool TqvNumberProperty::CalculateOnInvalid(QString& ATag)
{
    ATag = QStringLiteral("0");
    return true;
}

QString TqvNumberProperty::GetResultText()
{
    const Value v = GetResultValue();
    bool ok = false;
    const int places = DecimalPlaces().trimmed().toInt(&ok);
    double d = 0;
    if (v.IsNumeric() && ok && TryVarAsFloat(v, d))
        return FloatToFixed(d, places, true);
    return TqvProperty::GetResultText();
}

double TqvNumberProperty::GetConversionMultiplier(const QString& AInputUnits, const QString& AOutputUnits)
{
    return UnitsConversionMultiplier(Owner(), AInputUnits, AOutputUnits);
}
