// The table model over a dataset and its search proxy: the columns chosen
// by name, and a search that treats every character, "%", "_" and "'"
// included, as itself, over all columns or one.
#include "shell/qvDataSetTableModel.h"

#include "storage/qvDataSet.h"

#include <gtest/gtest.h>

namespace {

class DataSetTableModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Data.Fields = QStringList{QStringLiteral("Name"), QStringLiteral("Height"), QStringLiteral("Price")};
        Data.Open();
        Data.AppendRecord({QStringLiteral("Brick"), 2.4, 50});
        Data.AppendRecord({QStringLiteral("O'Brien"), 3, 45});
        Data.AppendRecord({QStringLiteral("50% Block"), QVariant(), 80});
        Data.AppendRecord({QStringLiteral("Stud_Wall"), 2.7, 12});
        Proxy.setSourceModel(&Model);
    }
    QStringList Headers() const
    {
        QStringList out;
        for (int c = 0; c < Model.columnCount(); ++c)
            out << Model.headerData(c, Qt::Horizontal).toString();
        return out;
    }
    QStringList ShownNames() const
    {
        QStringList out;
        for (int r = 0; r < Proxy.rowCount(); ++r)
            out << Proxy.index(r, 0).data().toString();
        return out;
    }

    TqvDataSet Data;
    TqvDataSetTableModel Model;
    TqvDataSetFilterProxy Proxy;
};

TEST_F(DataSetTableModelTest, ColumnsAreTheNamedFieldsOrEveryField)
{
    const struct
    {
        QStringList Columns;
        QStringList Headers;
    } cases[] = {
        {{}, {"Name", "Height", "Price"}},
        {{"price"}, {"Price"}},
        // Names are matched ignoring case and blanks; unknown ones are left out.
        {{" height ", "Nope", "NAME"}, {"Height", "Name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Columns.join(QLatin1Char(',')).toStdString());
        Model.SetDataSet(&Data, c.Columns);
        EXPECT_EQ(Headers(), c.Headers);
        EXPECT_EQ(Model.rowCount(), 4);
    }
    Model.SetDataSet(&Data, {QStringLiteral("Height")});
    EXPECT_EQ(Model.index(0, 0).data().toString(), QStringLiteral("2.4"));
    EXPECT_EQ(Model.index(2, 0).data().toString(), QString()) << "a null shows empty";
    EXPECT_FALSE(Model.flags(Model.index(0, 0)) & Qt::ItemIsEditable);
    Model.SetDataSet(nullptr);
    EXPECT_EQ(Model.rowCount(), 0);
    EXPECT_EQ(Model.columnCount(), 0);
}

TEST_F(DataSetTableModelTest, SearchMatchesPlainTextIgnoringCase)
{
    Model.SetDataSet(&Data);
    const struct
    {
        const char* Text;
        int Column;
        QStringList Names;
    } cases[] = {
        {"", -1, {"Brick", "O'Brien", "50% Block", "Stud_Wall"}},
        {"o'b", -1, {"O'Brien"}},
        // "%" and "_" are no wildcards: "50" alone would also find Brick's price.
        {"50%", -1, {"50% Block"}},
        {"50", -1, {"Brick", "50% Block"}},
        {"d_w", -1, {"Stud_Wall"}},
        {"_", -1, {"Stud_Wall"}},
        {"  BRICK ", -1, {"Brick"}},
        {"45", -1, {"O'Brien"}},
        {"zz", -1, {}},
        // One column only: the price 50 is not searched in the names.
        {"50", 0, {"50% Block"}},
        {"2.", 1, {"Brick", "Stud_Wall"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Proxy.SetSearch(QString::fromUtf8(c.Text), c.Column);
        EXPECT_EQ(ShownNames(), c.Names);
    }
    // Rows are hidden, not removed.
    EXPECT_EQ(Model.rowCount(), 4);
    EXPECT_EQ(Data.RecordCount(), 4);
}

} // namespace

namespace {

// The filter row: each column keeps the rows containing its own text,
// every filtered column at once, together with the search.
TEST_F(DataSetTableModelTest, ColumnFiltersKeepRowsMatchingEveryFilteredColumn)
{
    Model.SetDataSet(&Data);
    const struct
    {
        QString Name;
        QString Price;
        QStringList Shown;
    } cases[] = {
        {"b", "", {"Brick", "O'Brien", "50% Block"}},
        {"b", "4", {"O'Brien"}},
        {"%", "", {"50% Block"}},
        {"", "5", {"Brick", "O'Brien"}},
        {"", "", {"Brick", "O'Brien", "50% Block", "Stud_Wall"}},
    };
    for (const auto& c : cases) {
        Proxy.SetColumnFilter(0, c.Name);
        Proxy.SetColumnFilter(2, c.Price);
        EXPECT_EQ(ShownNames(), c.Shown) << c.Name.toStdString() << "|" << c.Price.toStdString();
    }
    Proxy.SetColumnFilter(0, QStringLiteral("b"));
    Proxy.SetSearch(QStringLiteral("45"));
    EXPECT_EQ(ShownNames(), QStringList({"O'Brien"}));
}

} // namespace
