// The figures of a priced takeoff as the estimating grid shows them, its
// footer sums them, the printout prints them and the workbook export writes
// them: each price total rounded half away from zero on its 15-digit form,
// as a spreadsheet or a hand calculation gives it, in the point and comma
// number formats.
#include "EstimatingTestSupport.h"
#include "estimating/qvExcelExport.h"

#include <QTemporaryDir>

namespace {

struct PriceCase
{
    const char* Name;
    const char* Qty;
    const char* PriceEach;
    // Price Total: the grid's text with the format "#,##0.00" in the point
    // and the comma format, and the number the cell holds.
    const char* Point;
    const char* Comma;
    double Cell;
};

// The example's three items first (1234.5 x 2.35 is 2901.0749999999998 as
// a double), then halves, negatives, large and tiny figures.
const PriceCase cPrices[] = {
    {"Drywall", "1234.5", "2.35", "2,901.08", "2.901,08", 2901.08},
    {"Trim", "310.25", "1.1", "341.28", "341,28", 341.28},
    {"Doors", "12", "15.5", "186.00", "186,00", 186},
    {"Half up", "1", "0.285", "0.29", "0,29", 0.29},
    {"Credit", "-1", "0.285", "-0.29", "-0,29", -0.29},
    {"Thirds", "3", "0.335", "1.01", "1,01", 1.01},
    {"Large", "1", "98765432.105", "98,765,432.11", "98.765.432,11", 98765432.11},
    {"Tiny", "1", "0.001", "0.00", "0,00", 0},
    {"Tiny credit", "-2", "0.0025", "-0.01", "-0,01", -0.01},
};

class PriceFiguresTest : public EstimatingFixture
{
protected:
    // The items of the first ACount rows of the table, shown in the grid.
    void Build(int ACount = int(std::size(cPrices)))
    {
        for (int r = 0; r < ACount; ++r) {
            const PriceCase& c = cPrices[r];
            TqvTreeObject* i = NewItem(QString::fromLatin1(c.Name), QString::fromLatin1(c.Qty));
            TqvPropertyList* p = i->Properties();
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"), QString::fromLatin1(c.PriceEach))
                ->SetDecimalPlaces(QStringLiteral("2"));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Total"), QStringLiteral("[Qty]*[Price Each]"))
                ->SetDecimalPlaces(QStringLiteral("2"));
            Items << i;
        }
        PostChanges();
        ShowForm();
        Total = ColumnOf(QStringLiteral("Price Total"));
        ASSERT_GE(Total, 0);
    }
    void Format(const QString& AFormat)
    {
        Grid()->Column(Total)->FooterFormat = AFormat;
        Form->SetFooterKind(Total, fsSum);
    }
    QList<TqvTreeObject*> Items;
    int Total = -1;
};

// The example: three priced items, Sum with a money format on Price Total.
TEST_F(PriceFiguresTest, TheExamplesTotalsAndTheirSumShowWhatASpreadsheetShows)
{
    Build(3);
    Format(QStringLiteral("$#,##0.00"));
    EXPECT_EQ(CellText(Items[0], QStringLiteral("Price Total")), QStringLiteral("$2,901.08"));
    EXPECT_EQ(CellText(Items[1], QStringLiteral("Price Total")), QStringLiteral("$341.28"));
    EXPECT_EQ(CellText(Items[2], QStringLiteral("Price Total")), QStringLiteral("$186.00"));
    EXPECT_EQ(Grid()->Model()->FooterText(Total), QStringLiteral("$3,428.36"));
    // The grab of the window for a look.
    Main->grab().save(QDir::temp().filePath(QStringLiteral("price-figures.png")));
}

TEST_F(PriceFiguresTest, CellsAndTheFooterShowWhatASpreadsheetShows)
{
    Build();
    struct Locale
    {
        const char* Name;
        TqvNumberFormat Format;
        const char* Footer;
    };
    const Locale locales[] = {{"point", TqvNumberFormat(), "98,768,861.47"},
                              {"comma", {QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')}, "98.768.861,47"}};
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.Name);
        SetNumberFormat(l.Format);
        for (TqvTreeObject* i : Items)
            i->Properties()->InvalidateAll();
        Grid()->Model()->UpdateValues();
        Format(QStringLiteral("#,##0.00"));
        for (int i = 0; i < Items.size(); ++i) {
            SCOPED_TRACE(cPrices[i].Name);
            const QString expected = QString::fromLatin1(l.Format.DecimalSeparator == QLatin1Char('.') ? cPrices[i].Point
                                                                                                      : cPrices[i].Comma);
            EXPECT_EQ(Items[i]->Properties()->ByName(QStringLiteral("Price Total"))->GetResultText(), expected);
            EXPECT_EQ(CellText(Items[i], QStringLiteral("Price Total")), expected);
            EXPECT_EQ(RowOf(Items[i])->Values(Total).toDouble(), cPrices[i].Cell);
        }
        EXPECT_EQ(Grid()->Model()->FooterText(Total), QString::fromLatin1(l.Footer));
    }
}

TEST_F(PriceFiguresTest, ThePrintoutAndTheWorkbookHoldTheSameFigures)
{
    Build();
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("Estimate.xlsx"));
    ExportTreeListToXlsx(Grid(), xlsx);
    const QStringList numbers = WorkbookColumn(xlsx, QStringLiteral("Price Total"));
    ASSERT_EQ(numbers.size(), Items.size());
    for (int i = 0; i < Items.size(); ++i)
        EXPECT_EQ(numbers[i].toDouble(), cPrices[i].Cell) << cPrices[i].Name << ": " << numbers[i].toStdString();

    // Printed to a PDF file by the program's printer.
    const QString printed = PrintedByTestPrinter(Main, Grid(), dir.filePath(QStringLiteral("estimate.pdf")));
    for (const char* figure : {"2901.08", "341.28", "-0.29", "1.01", "98765432.11", "-0.01"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;
    for (const char* old : {"2901.07", "341.27"})
        EXPECT_FALSE(printed.contains(QLatin1String(old))) << old;
}

} // namespace
