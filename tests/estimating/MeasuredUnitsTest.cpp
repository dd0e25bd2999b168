// Quantities measured on a metric page read metric units wherever an
// estimator sees them: the Takeoff Summary, the estimating grid with the
// Qty's units column, the printout and the workbook export. Both in a metric
// job of a data folder whose default is English and on a metre page of an
// English job.
#include "EstimatingTestSupport.h"
#include "MeasuredItem.h"
#include "estimating/EstimatingColumnsForm.h"
#include "estimating/qvExcelExport.h"
#include "model/qvItems.h"
#include "pages/qvArea.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvStandardTypes.h"
#include "workspace/sidebars/SummaryForm.h"

#include <QTemporaryDir>

namespace qvMeasuredUnitsTest {

class MeasuredUnitsTest : public EstimatingFixture
{
protected:
    // A data folder whose default is English, a job of the measurement type
    // and a page of 50 pixels a metre.
    void Measure(const QString& AJobType)
    {
        Settings()->SetSetting(QStringLiteral("Default Measurement Type"), Value(QStringLiteral("English")));
        EnsureStandardTypes();
        ASSERT_TRUE(Root()->FindObject(QStringLiteral("\\Types\\Area")));
        NewChangeGroup(QStringLiteral("Sheet"));
        House->SetMeasurementType(AJobType);
        Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Sheet"));
        Page->SetScaleX(50);
        Page->SetScaleUnits(QStringLiteral("M"));
        Page->SetMeasurementType(QStringLiteral("Metric"));
        PostChanges();
        // A room of 10.02 by 19.98 metres and a run of 30 and 20 metres.
        Room = NewMeasuredItem<TqvArea>(Takeoff, {Page}, QStringLiteral("Area"), QStringLiteral("Room"),
                                        {{100, 100}, {601, 100}, {601, 1099}, {100, 1099}});
        Run = NewMeasuredItem<TqvLinear>(Takeoff, {Page}, QStringLiteral("Linear"), QStringLiteral("Run"),
                                         {{0, 0}, {1500, 0}, {1500, 1000}});
    }
    TqvPage* Page = nullptr;
    TqvTreeObject* Room = nullptr;
    TqvTreeObject* Run = nullptr;
};

TEST_F(MeasuredUnitsTest, MetricQuantitiesReadMetricUnitsInTheSummaryGridPrintoutAndWorkbook)
{
    const struct
    {
        const char* Job;
    } cases[] = {{"Metric"}, {"English"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Job);
        Measure(QString::fromLatin1(c.Job));
        // The points' figures: 501 x 999 pixels and 2500 pixels at 50 a metre.
        EXPECT_EQ(TSummaryForm::QuantityText(Room), QStringLiteral("200.20 m²"));
        EXPECT_EQ(TSummaryForm::QuantityText(Run), QStringLiteral("50.00 m"));

        ShowForm();
        ASSERT_TRUE(ShowUnitsColumn(Grid(), QStringLiteral("Qty")));
        const int units = ColumnOf(QStringLiteral("Units"));
        ASSERT_GE(units, 0);
        EXPECT_EQ(CellText(Room, QStringLiteral("Units")), QStringLiteral("m²"));
        EXPECT_EQ(CellText(Run, QStringLiteral("Units")), QStringLiteral("m"));
        // The item's area is its sections' to two decimals.
        EXPECT_NEAR(RowOf(Room)->Values(ColumnOf(QStringLiteral("Qty"))).toDouble(), 200.2, 1e-9);
        EXPECT_NEAR(RowOf(Run)->Values(ColumnOf(QStringLiteral("Qty"))).toDouble(), 50, 1e-9);

        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("Estimate.xlsx"));
        ExportTreeListToXlsx(Grid(), xlsx);
        EXPECT_EQ(WorkbookColumn(xlsx, QStringLiteral("Units")), (QStringList{"m²", "m"}));
        const QStringList qty = WorkbookColumn(xlsx, QStringLiteral("Qty"));
        ASSERT_EQ(qty.size(), 2);
        EXPECT_NEAR(qty[0].toDouble(), 200.2, 1e-9);
        EXPECT_NEAR(qty[1].toDouble(), 50, 1e-9);

        const QString printed = PrintedByTestPrinter(Main, Grid(), dir.filePath(QStringLiteral("estimate.pdf")));
        EXPECT_TRUE(printed.contains(QStringLiteral("m²"))) << printed.toStdString();
        for (const char* feet : {"sq ft", "LF"})
            EXPECT_FALSE(printed.contains(QLatin1String(feet))) << feet << " in " << printed.toStdString();

        CloseWindows();
        NewChangeGroup(QStringLiteral("Clear"));
        Room->Delete();
        Run->Delete();
        Page->Delete();
        PostChanges();
    }
}

} // namespace qvMeasuredUnitsTest
