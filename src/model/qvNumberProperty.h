#pragma once
// The number property kind: a formula that is a number, an arithmetic
// expression or a script, adjusted by the property's Adjust setting and
// converted from its input units to its units. Unit conversion factors are
// data: properties "Convert_<other unit>" of the unit objects in "_Units".
// Also the expression mode (a formula run as a script) that the text and
// check-box kinds share.
#include "model/qvProperties.h"

#include <functional>

class TStExpression;
class TStCompiledExpression;

// The evaluator that the property kinds compute with (one instance, created
// on first use, main thread only).
TStExpression& PropertyKindsEvaluator();

// Runs AFormula as a script of AProperty (dialect by its ExpressionType) with
// the constants "ItemPath", "ItemGUID", "Item" and "Property". The script's
// result becomes AResult; a failure gives "error - " and the message.
void CalculateExpressionMode(TqvProperty* AProperty, const QString& AFormula, Value& AResult);

// The tree object whose "_Units" folder holds the unit objects. Until it is
// set (start-up sets it to Root), the topmost ancestor of the converting
// property's owner is used.
void SetUnitsRoot(TqvTreeObject* ARoot);
TqvTreeObject* UnitsRoot();

// Pixel units need the page of the owner: the pages subsystem installs a
// lookup that answers, for a draw object placed on a page, the page's scale
// units and its horizontal scale (pixels per scale unit). Without it, or for
// any other owner, pixel units convert nothing.
using TqvPageScaleLookup = std::function<bool(TqvTreeObject* AOwner, QString& AScaleUnits, double& AScaleX)>;
void SetPageScaleLookup(TqvPageScaleLookup ALookup);

// "lf" becomes "FT" and "sf" becomes "SQ FT" (whole text, any case); a unit
// followed by "²" or "³" ("m²") becomes "SQ" or "CU" and the unit ("SQ m").
QString ExpandUnitShortForm(const QString& AUnits);

// The factor that turns one AIn into AOut, looked up in the "_Units" folder
// seen from AFrom: 1 when both are equal (ignoring case) or one is empty; -1
// when no factor is known in either direction.
double UnitsConversionMultiplier(TqvTreeObject* AFrom, const QString& AIn, const QString& AOut);

class TqvNumberProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvNumberProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFormulaEdit; }
public:
    void Calculate(const QString& AValue, Value& AResult) override;
    // A tag that could not be resolved counts as 0.
    bool CalculateOnInvalid(QString& ATag) override;
    QString GetResultText() override;
    double GetConversionMultiplier(const QString& AInputUnits, const QString& AOutputUnits);
    // Calculate for a formula text that is the compiled template of the
    // shared evaluator with its slots filled by ASlots: the same result as
    // Calculate of the text with those numbers written in. False (nothing
    // done) in expression mode, whose text runs as a script.
    bool CalculateTemplate(const TStCompiledExpression& ATemplate, const long double* ASlots, Value& AResult);

protected:
    // Stage 1 of the calculation: the value of the formula text.
    void CalculateNumberValue(const QString& AFormula, Value& AResult);
    void ApplyAdjust(Value& AResult) const;
    void ApplyUnitConversion(Value& AResult);
    // Stages 2 and 3 of both ways of calculating: the adjustment and the unit
    // conversion of a value.
    void AdjustAndConvert(Value& AResult);
};

// The text of a message when the units cannot be converted.
extern const QString cConversionError;
