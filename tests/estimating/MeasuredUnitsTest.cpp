// Quantities measured on a metric page read metric units wherever an
// estimator sees them: the Takeoff Summary, the estimating grid with the
// Qty's units column, the printout and the workbook export. Both in a metric
// job of a data folder whose default is English and on a metre page of an
// English job.
#include "EstimatingTestSupport.h"
#include "base/gui/qvPrinters.h"
#include "base/qvWorkbookPackage.h"
#include "estimating/EstimatingColumnsForm.h"
#include "estimating/PrintEstimatingForm.h"
#include "estimating/qvExcelExport.h"
#include "model/qvItems.h"
#include "pages/qvArea.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvStandardTypes.h"
#include "workspace/sidebars/SummaryForm.h"

#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QComboBox>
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
        Room = Draw<TqvArea>(QStringLiteral("Area"), QStringLiteral("Room"),
                             {{100, 100}, {601, 100}, {601, 1099}, {100, 1099}});
        Run = Draw<TqvLinear>(QStringLiteral("Linear"), QStringLiteral("Run"), {{0, 0}, {1500, 0}, {1500, 1000}});
    }
    template <class T>
    TqvTreeObject* Draw(const QString& AType, const QString& AName, const TArrayOfFloatPoint& APoints)
    {
        NewChangeGroup(QStringLiteral("New ") + AType);
        auto* item = TqvTreeObject::New<T>(Takeoff, false, AType, AName);
        PostChanges();
        NewChangeGroup(QStringLiteral("New Section"));
        TqvSection* s = item->NewSection(Page, QString(), false);
        for (const TFloatPoint& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
        PostChanges();
        return item;
    }
    // The texts of a column of the first sheet, top down, the header left out.
    static QStringList WorkbookColumn(const QString& AFile, const QString& ACaption)
    {
        TqvWorkbookPackage package(AFile);
        pugi::xml_document sheet;
        package.Load(sheet, package.Sheets().value(0).Part);
        QStringList shared;
        const QString sst = PackageTargetOfType(package.Relationships(package.WorkbookPart()), "/sharedStrings");
        if (!sst.isEmpty()) {
            pugi::xml_document strings;
            package.Load(strings, sst);
            for (pugi::xml_node si : strings.document_element().children())
                shared << QString::fromUtf8(si.child_value("t"));
        }
        QString column;
        QStringList values;
        for (pugi::xml_node row : sheet.document_element().child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                const QString ref = QString::fromUtf8(c.attribute("r").value());
                const QString letters = ref.left(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]"))));
                const bool text = QString::fromUtf8(c.attribute("t").value()) == QLatin1String("s");
                const QString value = text ? shared.value(QString::fromUtf8(c.child_value("v")).toInt())
                                           : QString::fromUtf8(c.child_value("v"));
                if (column.isEmpty() && text && value == ACaption && ref.endsWith(QLatin1Char('1')))
                    column = letters;
                else if (!column.isEmpty() && letters == column)
                    values << value;
            }
        return values;
    }
    QString Printed(const QString& AFile)
    {
        const auto oldNames = TPrintEstimatingForm::PrinterNames;
        TPrintEstimatingForm::PrinterNames = [] { return QStringList{QStringLiteral("Test PDF Printer")}; };
        CurrentPrinter()->setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter()->setOutputFileName(AFile);
        {
            std::unique_ptr<TPrintEstimatingForm> print(TqvForm::Create<TPrintEstimatingForm>(Main));
            print->SetTreeList(Grid());
            print->show();
            QApplication::processEvents();
            print->ComboBox1->setCurrentIndex(print->ComboBox1->findText(QStringLiteral("Test PDF Printer")));
            print->btnPrint->click();
        }
        CurrentPrinter()->setOutputFileName(QString());
        TPrintEstimatingForm::PrinterNames = oldNames;
        QPdfDocument doc;
        EXPECT_EQ(doc.load(AFile), QPdfDocument::Error::None);
        QString text;
        for (int i = 0; i < doc.pageCount(); ++i)
            text += doc.getAllText(i).text() + QLatin1Char('\n');
        return text;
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

        const QString printed = Printed(dir.filePath(QStringLiteral("estimate.pdf")));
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
