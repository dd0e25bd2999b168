// A typed length in the page's scale units, through the unit factors of the
// root's "_Units" folder, and the end point of a typed line.
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "pages/qvPage.h"
#include "pages/qvTypedLine.h"
#include "storage/qvRoot.h"

#include <gtest/gtest.h>

namespace {

// Runs on a root in a temporary folder with three units, of which FT and M carry one factor each
// and IN carries none.
class TypedLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InitializeRoot(Data.path());
        TqvTreeObject* units = RootObject()->FindObject(QStringLiteral("\\_Units"));
        // Each factor is stored on one side only: FT knows metres and M knows millimetres. There
        // is no MM item, so converting MM to M can succeed only by using M's factor backwards.
        Factor(units, "FT", "Convert_M", "0.3048");
        Factor(units, "M", "Convert_MM", "1000");
        Factor(units, "IN", nullptr, nullptr);
        Page = TqvTreeObject::New<TqvPage>(RootObject(), false, QString(), QStringLiteral("Sheet"));
    }
    void TearDown() override
    {
        // The root is closed while both temporary folders still exist; they are members and go
        // only after TearDown.
        FinalizeRoot();
        SetActionLogFolder(QString());
    }
    static void Factor(TqvTreeObject* AUnits, const char* AUnit, const char* AName, const char* AValue)
    {
        auto* unit = TqvTreeObject::New<TqvItem>(AUnits, false, QString(), QString::fromLatin1(AUnit));
        // A null name leaves the unit without a factor, which is how IN is made.
        if (AName)
            unit->Properties()->New(TqvNumberProperty::StaticClass(), QString::fromLatin1(AName),
                                    QString::fromLatin1(AValue));
    }

    TempDataDir Log;
    TempDataDir Data;
    TqvPage* Page = nullptr;
};

} // namespace

TEST_F(TypedLineTest, LengthsConvertToThePagesScaleUnits)
{
    struct Case
    {
        const char* Entry;
        const char* Page;
        double Length;
        double Result;
    };
    // With the stored factors, 10 FT is 10 * 0.3048 = 3.048 M, 1000 MM is 1000 / 1000 = 1 M, and
    // 2.5 M is 2.5 * 1000 = 2500 MM.
    const Case cases[] = {
        {"FT", "FT", 10, 10},         // equal units: unchanged
        {"FT", "ft", 10, 10},         // names ignore case
        {"FT", "M", 10, 3.048},       // the entry unit's own factor
        {"MM", "M", 1000, 1},         // the page unit's factor, inverted
        {"M", "MM", 2.5, 2500},       //
        {"FT", "", 10, 10},           // a page without scale units: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Entry) + " to " + c.Page);
        Page->SetScaleUnits(QString::fromLatin1(c.Page));
        double result = -1;
        QString message;
        ASSERT_TRUE(TypedLengthInScaleUnits(Page, c.Length, QString::fromLatin1(c.Entry), result, message));
        EXPECT_NEAR(result, c.Result, 1e-12);
        EXPECT_TRUE(message.isEmpty());
    }
}

TEST_F(TypedLineTest, NoFactorBetweenTheUnitsNamesBoth)
{
    // "IN" exists but has no factor to metres; "YD" does not exist at all.
    for (const char* entry : {"IN", "YD"}) {
        Page->SetScaleUnits(QStringLiteral("M"));
        double result = -1;
        QString message;
        EXPECT_FALSE(TypedLengthInScaleUnits(Page, 3, QString::fromLatin1(entry), result, message));
        // A failed conversion must leave the caller's result as it was, here the -1 set
        // beforehand.
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(entry)))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("\"M\""))) << message.toStdString();
    }
}

TEST_F(TypedLineTest, TheEndLiesAlongTheAngleAtThePagesScalesWithYDown)
{
    // Different scales per axis show that each one is applied to its own direction: a length of
    // 2.5 spans 25 pixels across but 50 pixels up or down.
    Page->SetScaleX(10);
    Page->SetScaleY(20);
    struct Case
    {
        double Angle;
        TFloatPoint End;
    };
    // Angles turn counterclockwise on screen, so 90 degrees lowers Y from 100 to 50. At 45 degrees
    // the end is about (117.68, 64.64), which is not a 45 degree line in pixels because the scales
    // differ.
    const Case cases[] = {
        {0, {125, 100}},   {90, {100, 50}},  {180, {75, 100}},
        {270, {100, 150}}, {45, {100 + 25 * std::sqrt(0.5), 100 - 50 * std::sqrt(0.5)}},
    };
    for (const Case& c : cases) {
        const TFloatPoint end = TypedLineEnd(Page, {100, 100}, c.Angle, 2.5);
        EXPECT_NEAR(end.X, c.End.X, 1e-9) << c.Angle;
        EXPECT_NEAR(end.Y, c.End.Y, 1e-9) << c.Angle;
    }
}
