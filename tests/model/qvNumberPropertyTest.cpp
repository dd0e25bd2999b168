// Number property: value, adjustment, unit conversion through the "_Units"
// folder, result text and expression mode.
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "model/qvFormulaTags.h"
#include "model/qvNumberProperty.h"
#include "qvTreeTestSupport.h"

#include <QVariant>
#include <cmath>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvNumberPropertyTestFile {

namespace {

// A tree with the unit factors the cases need: one metre is 3.28084 feet,
// one foot twelve inches, one cubic yard 27 cubic feet.
class NumberFixture : public TreeFixture
{
protected:
    // Below "_Units" stands one item per unit, whose property "Convert_X" holds the factor to unit
    // X. Item sits under Job, not directly under Root, so that a tag can refer to a parent item
    // with properties of its own.
    void SetUp() override
    {
        TreeFixture::SetUp();
        SetNumberFormat(TqvNumberFormat());
        TqvTreeObject* units = NewItem(Root, QStringLiteral("_Units"));
        AddFactor(units, QStringLiteral("M"), QStringLiteral("Convert_FT"), QStringLiteral("3.28084"));
        AddFactor(units, QStringLiteral("FT"), QStringLiteral("Convert_IN"), QStringLiteral("12"));
        AddFactor(units, QStringLiteral("YD"), QStringLiteral("Convert_FT"), QStringLiteral("3"));
        Job = NewItem(Root, QStringLiteral("Job"));
        Item = NewItem(Job, QStringLiteral("Wall"));
    }
    void TearDown() override
    {
        // The lookup may capture a test's local variables and the units root points into the tree,
        // so both are cleared before the base class takes the tree down.
        SetPageScaleLookup(nullptr);
        SetUnitsRoot(nullptr);
        SetNumberFormat(TqvNumberFormat());
        TreeFixture::TearDown();
    }
    void AddFactor(TqvTreeObject* AUnits, const QString& AUnit, const QString& AName, const QString& AFactor)
    {
        // Reuses the unit's item if it is there, so that one unit can hold factors to several
        // others.
        TqvTreeObject* u = AUnits->Items()->ByName(AUnit);
        if (!u)
            u = NewItem(AUnits, AUnit);
        u->Properties()->New(TqvNumberProperty::StaticClass(), AName, AFactor);
    }
    // Each property is called "Amount"; the tests with "[..]" rely on that name to find the
    // namesake on Job. An empty argument leaves that setting empty.
    TqvNumberProperty* NewNumber(const QString& AFormula, const QString& AAdjust = QString(),
                                 const QString& AUnits = QString(), const QString& AInputUnits = QString())
    {
        auto* p = static_cast<TqvNumberProperty*>(
            Item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Amount"), AFormula));
        p->SetAdjust(AAdjust);
        p->SetUnits(AUnits);
        p->SetInputUnits(AInputUnits);
        return p;
    }

    TqvTreeObject* Job = nullptr;
    TqvTreeObject* Item = nullptr;
};

// One row of the conversion table. Values go from InputUnits to Units: 2 with Units "IN" and
// InputUnits "FT" gives 24.
struct NumberCase
{
    const char* Formula;
    // "10%" adds a tenth, so 6 becomes 6.6, and "-1" takes one away. Text that is no number, such
    // as "more", leaves the value as it is.
    const char* Adjust;
    // Case does not matter, and "lf" and "sf" stand for FT and SQ FT.
    const char* Units;
    // When one side is empty there is nothing to convert: 7 with Units "SQ FT" stays 7.
    const char* InputUnits;
    double Number;      // expected number when Text is null
    const char* Text;   // expected text result
};

TEST_F(NumberFixture, ValueAdjustmentAndConversionTable)
{
    // One M is 3.28084 FT, so SQ M to SQ FT multiplies by 3.28084 squared, about 10.7639, and CU
    // YD to CU FT by 3*3*3 = 27. A plain M also serves as the source for SQ FT, but square and
    // cubic do not mix. In the adjustment row, (1 + 1) * 12 gives 24; converting first would give
    // 13.
    const NumberCase cases[] = {
        {"2*3", "10%", "", "", 6.6, nullptr},
        {"2*3", "-1", "", "", 5, nullptr},
        {"2*3", "more", "", "", 6, nullptr},
        {"12.5", "", "", "", 12.5, nullptr},
        {"1/0", "", "", "", 0, "error"},
        {"   ", "", "", "", 0, "error - Expected function, number, sign, or ("},
        {"1,234", "", "", "", 0, "error - Invalid expression"},
        {"nosuch(2)", "", "", "", 0, "error - Unknown function identifier"},
        {"inf", "", "", "", 0, "error - Unknown function identifier"},
        // Square and cubic units take the factor to their power.
        {"1", "", "SQ FT", "SQ M", 10.7639, nullptr},
        {"1", "", "SQ FT", "M", 10.7639, nullptr},
        {"1", "", "CU FT", "CU YD", 27, nullptr},
        {"1", "", "SQ FT", "CU YD", 0, "Conversion Error"},
        {"1", "", "FT", "SQ M", 0, "Conversion Error"},
        // Either direction of a factor serves.
        {"2", "", "IN", "FT", 24, nullptr},
        {"24", "", "FT", "IN", 2, nullptr},
        {"1", "", "FT", "FURLONG", 0, "Conversion Error"},
        {"5", "", "ft", "FT", 5, nullptr},
        {"7", "", "SQ FT", "", 7, nullptr},
        {"3", "", "FT", "lf", 3, nullptr},
        {"1", "", "sf", "SQ M", 10.7639, nullptr},
        // The adjustment comes before the conversion; texts skip both.
        {"1", "1", "IN", "FT", 24, nullptr},
        {"1/0", "", "IN", "FT", 0, "error"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 | %2 | %3 <- %4").arg(c.Formula, c.Adjust, c.Units, c.InputUnits).toStdString());
        TqvNumberProperty* p = NewNumber(QString::fromLatin1(c.Formula), QString::fromLatin1(c.Adjust),
                                         QString::fromLatin1(c.Units), QString::fromLatin1(c.InputUnits));
        const Value r = p->GetResultValue();
        if (c.Text) {
            // Failures come back as text in the result value; nothing is thrown to the reader.
            EXPECT_TRUE(r.IsString());
            EXPECT_EQ(r.AsRawString(), QString::fromLatin1(c.Text));
        } else {
            double d = 0;
            ASSERT_TRUE(r.IsNumeric()) << VarToStringDef(r, QString()).toStdString();
            ASSERT_TRUE(TryVarAsFloat(r, d));
            // The table rounds 10.76391 to 10.7639, so the tolerance has to be wider than that
            // difference.
            EXPECT_NEAR(d, c.Number, 5e-5);
        }
    }
}

TEST_F(NumberFixture, UnitsTextsWithTagsConvertFromTheUnitsTheirTagsGive)
{
    // "[..]" names the namesake on the parent item: its units for the units,
    // its input units for the input units, though both texts are the same.
    TqvProperty* parent = Job->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Amount"),
                                                 QStringLiteral("0"));
    // The two differ on purpose: "[..]" has to give FT when read as units and IN when read as
    // input units.
    parent->SetUnits(QStringLiteral("FT"));
    parent->SetInputUnits(QStringLiteral("IN"));
    const struct
    {
        // 24 IN is 2 FT. An empty side next to a tag gives the same 2 as a tag on both sides,
        // while an empty side next to plain "FT" converts nothing and leaves 24.
        const char* Units;
        const char* InputUnits;
        double Number;
    } cases[] = {
        {"[..]", "", 2},
        {"", "[..]", 2},
        {"[..]", "[..]", 2},
        {"FT", "FT", 24},
        {"", "FT", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(c.Units, c.InputUnits).toStdString());
        TqvNumberProperty* p =
            NewNumber(QStringLiteral("24"), QString(), QString::fromLatin1(c.Units), QString::fromLatin1(c.InputUnits));
        // Two equal plain texts mean no conversion, but two equal tags do not. Units must
        // therefore be compared after their tags are resolved.
        const Value r = p->GetResultValue();
        // AsRawFloat reads the stored value as it is, so the type has to be certain first.
        ASSERT_EQ(r.VType(), varDouble) << VarToStringDef(r, QString()).toStdString();
        EXPECT_NEAR(r.AsRawFloat(), c.Number, 1e-9);
    }
}

TEST_F(NumberFixture, EmptyZeroAndNaNGiveIntegerZero)
{
    // An empty formula counts as 0, unlike one made of blanks, which is an error in the table
    // above. The root of a negative number is NaN and also ends as 0.
    for (const char* f : {"", "2-2", "sqrt(-1)"}) {
        SCOPED_TRACE(f);
        const Value r = NewNumber(QString::fromLatin1(f))->GetResultValue();
        // The type matters as well as the value: a zero is stored as an integer, not as a double.
        EXPECT_EQ(r.VType(), varInteger);
        EXPECT_EQ(r.AsRawInt(), 0);
    }
}

TEST_F(NumberFixture, CommaDecimalFormatReadsPlainNumbersAndAdjust)
{
    SetNumberFormat(TqvNumberFormat{QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    TqvNumberProperty* p = NewNumber(QStringLiteral("1,5"), QStringLiteral("0,5"));
    // The formula and the adjustment both read the comma as the decimal sign: 1.5 + 0.5 = 2.
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 2.0);
    p->SetDecimalPlaces(QStringLiteral("2"));
    p->SetFormula(QStringLiteral("1234,5"));
    // The adjustment is still set, so 1234.5 + 0.5 = 1235, written with a point between thousands
    // and a decimal comma.
    EXPECT_EQ(p->GetResultText(), QStringLiteral("1.235,00"));
}

TEST_F(NumberFixture, ResultTextTable)
{
    struct Case
    {
        const char* Formula;
        // With a number here the text is rounded and its thousands are grouped. Empty text or a
        // word such as "two" leaves the number plain, and "-1" works like "0".
        const char* DecimalPlaces;
        // 1234.5 without decimals becomes 1,235, so a half is not rounded to the even neighbour
        // 1,234. A small negative that rounds to nothing loses its sign, and error texts pass
        // through unformatted.
        const char* Text;
    } cases[] = {
        {"1234.5", "2", "1,234.50"},
        {"1234.56", "0", "1,235"},
        {"-1234567.891", "2", "-1,234,567.89"},
        {"999", "2", "999.00"},
        {"-0.001", "2", "0.00"},
        {"1234.5", "-1", "1,235"},
        {"1234.5", "", "1234.5"},
        {"1234.5", "two", "1234.5"},
        {"1/0", "2", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        TqvNumberProperty* p = NewNumber(QString::fromLatin1(c.Formula));
        p->SetDecimalPlaces(QString::fromLatin1(c.DecimalPlaces));
        EXPECT_EQ(p->GetResultText(), QString::fromLatin1(c.Text));
    }
}

TEST_F(NumberFixture, ConversionMultiplier)
{
    TqvNumberProperty* p = NewNumber(QStringLiteral("1"));
    // "lf" is turned into FT before the comparison, so no factor has to be looked up.
    EXPECT_DOUBLE_EQ(p->GetConversionMultiplier(QStringLiteral("lf"), QStringLiteral("FT")), 1);
    EXPECT_DOUBLE_EQ(p->GetConversionMultiplier(QStringLiteral("FT"), QString()), 1);
    EXPECT_DOUBLE_EQ(p->GetConversionMultiplier(QStringLiteral("ft"), QStringLiteral("in")), 12);
    // IN has no item in "_Units"; the factor is the reciprocal of the 12 stored under FT.
    EXPECT_DOUBLE_EQ(p->GetConversionMultiplier(QStringLiteral("IN"), QStringLiteral("FT")), 1.0 / 12);
    // -1 marks a missing factor. A caller has to test for it before multiplying, or the quantity
    // turns negative.
    EXPECT_DOUBLE_EQ(p->GetConversionMultiplier(QStringLiteral("FURLONG"), QStringLiteral("ROD")), -1);
}

TEST_F(NumberFixture, UnitsRootSetterTakesPrecedence)
{
    // A property outside the tree finds its units through the set root.
    TqvTreeObject* other = TqvTreeObject::New<TqvTestItem>(nullptr);
    auto* p = static_cast<TqvNumberProperty*>(
        other->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Len"), QStringLiteral("2")));
    p->SetUnits(QStringLiteral("IN"));
    p->SetInputUnits(QStringLiteral("FT"));
    // The item has no tree above it and so no "_Units" folder to find.
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("Conversion Error"));
    SetUnitsRoot(Root);
    // The error has already been calculated; dropping it makes the next read convert with the new
    // root, 2 * 12 = 24.
    p->Invalidate();
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 24);
    // The item has no parent to own it, so the test deletes it.
    delete other;
}

TEST_F(NumberFixture, UnresolvedTagCountsAsZero)
{
    TqvNumberProperty* p = NewNumber(QStringLiteral("1"));
    QString tag = QStringLiteral("[Missing]");
    // The tag is replaced in place, and true tells the caller that the formula can go on with the
    // new text.
    EXPECT_TRUE(p->CalculateOnInvalid(tag));
    EXPECT_EQ(tag, QStringLiteral("0"));
}

// Pixel units read the owner's page scale through the lookup the pages
// subsystem installs: here, 10 pixels per foot.
TEST_F(NumberFixture, PixelUnitsUseThePageScale)
{
    // No lookup is installed at this point. Pixels then leave the value alone instead of giving a
    // conversion error.
    TqvNumberProperty* noPage = NewNumber(QStringLiteral("100"), QString(), QStringLiteral("FT"), QStringLiteral("px"));
    EXPECT_DOUBLE_EQ(noPage->ResultAsFloat(), 100) << "no page: unchanged";

    double scaleX = 10;
    // Captures by reference, so the change of scaleX near the end of the test reaches the
    // installed lookup.
    SetPageScaleLookup([&](TqvTreeObject* AOwner, QString& AUnits, double& AScaleX) {
        // False means that this owner has no page scale.
        if (AOwner != Item)
            return false;
        // The scale is given per foot, so other units take a second step through the "_Units"
        // factors.
        AUnits = QStringLiteral("FT");
        AScaleX = scaleX;
        return true;
    });
    // From pixels the value is divided by the scale: 100 / 10 = 10 FT, and times 12 is 120 IN. To
    // pixels it is multiplied: 24 IN is 2 FT, which is 20 px.
    struct Case
    {
        const char* Formula;
        const char* Units;
        const char* InputUnits;
        double Number;
        const char* Text;
    } cases[] = {
        {"100", "FT", "px", 10, nullptr},
        {"100", "IN", "px", 120, nullptr},
        {"2", "px", "FT", 20, nullptr},
        {"24", "px", "IN", 20, nullptr},
        // No factor between the scale units and the other units: never a
        // negative quantity from the missing factor.
        {"100", "FURLONG", "px", 0, "Conversion Error"},
        {"2", "px", "FURLONG", 0, "Conversion Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 <- %3").arg(c.Formula, c.Units, c.InputUnits).toStdString());
        TqvNumberProperty* p = NewNumber(QString::fromLatin1(c.Formula), QString(), QString::fromLatin1(c.Units),
                                         QString::fromLatin1(c.InputUnits));
        if (c.Text)
            EXPECT_EQ(p->ResultAsString(), QString::fromLatin1(c.Text));
        else
            EXPECT_NEAR(p->ResultAsFloat(-1), c.Number, 1e-9);
    }
    scaleX = 0; // an unscaled page gives no finite factor
    // Makes a new property, so no result calculated with the scale of 10 can be read here.
    EXPECT_EQ(NewNumber(QStringLiteral("100"), QString(), QStringLiteral("FT"), QStringLiteral("px"))->ResultAsString(),
              QStringLiteral("Conversion Error"));
}

// ---- Expression mode ---------------------------------------------------------------

class RecordingScript : public IqvScript
{
public:
    // The constants and the log belong to the service that creates the script, so that service has
    // to outlive it. The result is a copy.
    explicit RecordingScript(QVariantMap* AConstants, QVariant AResult, TqvScriptDialect ADialect, QStringList* ALog)
        : FConstants(AConstants), FResult(std::move(AResult)), FDialect(ADialect), FLog(ALog)
    {
    }
    void AddConstant(const QString& AName, const QVariant& AValue) override { (*FConstants)[AName] = AValue; }
    // Writes its log entry before it may throw, so a failing run is recorded too. The source
    // "fail" acts as a script that does not compile; for other sources the caller finds its value
    // in ScriptResult.
    void Execute(const QStringList&, bool, bool, bool AHideErrors) override
    {
        *FLog << QStringLiteral("%1:%2:%3").arg(FDialect == sdBasic ? "basic" : "pascal", SourceCode,
                                                 AHideErrors ? "raise" : "show");
        if (SourceCode == QLatin1String("fail"))
            throw EqvException(QStringLiteral("Undeclared identifier: fail"));
        ScriptResult = FResult;
    }

private:
    QVariantMap* FConstants;
    QVariant FResult;
    TqvScriptDialect FDialect;
    QStringList* FLog;
};

// Hands out a new script for each request, while the constants and the log gather here, where a
// test can read them after the scripts are gone.
class RecordingScripts : public IqvScriptService
{
public:
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect) override
    {
        // Result is copied at this point, so a test has to set it before the property calculates.
        return std::make_unique<RecordingScript>(&Constants, Result, ADialect, &Log);
    }
    QVariantMap Constants;
    QVariant Result;
    QStringList Log;
};

TEST_F(NumberFixture, ExpressionModeWithoutEngineGivesTheError)
{
    // The base service is used as it stands, with no engine behind it.
    IqvScriptService noEngine;
    SetScriptService(&noEngine);
    TqvNumberProperty* p = NewNumber(QStringLiteral("Result := 1;"), QStringLiteral("1"));
    p->SetExpression(true);
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("error - Script engine not available"));
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << "errors reach the formula, not a message box";
}

TEST_F(NumberFixture, ExpressionModeRunsTheScriptWithItsConstants)
{
    RecordingScripts scripts;
    scripts.Result = QVariant(7.5);
    SetScriptService(&scripts);
    // Without the automation objects the script gets the model objects
    // themselves (the automation objects are tested with the scripting).
    const TqvFormulaScriptObjects provider = FormulaScriptObjects();
    SetFormulaScriptObjects(nullptr);
    // Puts the saved provider back however the test ends; the provider is global, and later tests
    // would otherwise run without it.
    struct Restore
    {
        TqvFormulaScriptObjects Provider;
        ~Restore() { SetFormulaScriptObjects(Provider); }
    } restore{provider};
    TqvNumberProperty* p = NewNumber(QStringLiteral("Result := 7.5;"), QStringLiteral("1"), QStringLiteral("IN"),
                                     QStringLiteral("FT"));
    p->SetExpressionType(etBasic);
    p->SetExpression(true);
    // 8.5 FT is 102 IN.
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), (7.5 + 1) * 12) << "adjusted and converted like any number";
    // A single entry shows that one read runs the script once and that the setters before it did
    // not. "raise" shows that errors are asked for as exceptions, not shown in a dialog.
    EXPECT_EQ(scripts.Log, QStringList{QStringLiteral("basic:Result := 7.5;:raise")});
    EXPECT_EQ(scripts.Constants.value(QStringLiteral("ItemPath")).toString(), Item->FullPath());
    EXPECT_EQ(scripts.Constants.value(QStringLiteral("ItemGUID")).toString(), Item->GetGUID());
    // The constant holds the very same object, not a copy, so a script works on the live tree.
    EXPECT_EQ(scripts.Constants.value(QStringLiteral("Item")).value<TqvObject*>(), Item);
    EXPECT_EQ(scripts.Constants.value(QStringLiteral("Property")).value<TqvObject*>(), p);

    p->SetFormula(QStringLiteral("fail"));
    // The new formula alone causes a second run, and the exception's message follows "error - " in
    // the result text.
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("error - Undeclared identifier: fail"));
    // The service is a local variable, so it is withdrawn before it goes out of scope.
    SetScriptService(nullptr);
}

} // namespace

} // namespace qvNumberPropertyTestFile
