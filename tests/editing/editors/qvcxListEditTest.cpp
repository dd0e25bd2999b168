// The list editor over a real SQLite list: the columns and result field a
// list's settings give, a search in memory that leaves the database file as
// it was, a pick by click or Enter that posts the value and copies fields in
// one undoable group, a simple list's "Item", typing into the search box,
// and a list whose database is gone.
#include "ListPickersTestSupport.h"

#include "editing/editors/qvEditorPopup.h"
#include "editing/editors/qvcxListEdit.h"
#include "storage/qvADOList.h"
#include "storage/qvDBConnection.h"
#include "storage/qvDataSet.h"
#include "storage/qvSimpleList.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace {

// Each test starts from a database file with four rows, a list object Walls that queries it, and a
// text property Finish on Wall whose drop-down takes its choices from that list. Tests then vary
// the settings of Finish or of the list before they make an editor.
class ListEditTest : public ListPickersFixture
{
protected:
    // The steps build on each other: the file must hold its table before the list's query can read
    // it, and the list must stand in the tree before Finish can name it by path. All tree changes
    // fall in one change group, which PostChanges() ends.
    void SetUp() override
    {
        ListPickersFixture::SetUp();
        DbFile = Data.filePath(QStringLiteral("walls.db"));
        // A fatal assertion in SetUp() makes GoogleTest skip the test body, so no test runs
        // against a database that could not be made.
        ASSERT_TRUE(CreateAccessDatabase(DbFile));
        {
            // The inner scope destroys this connection before the list is set up, so the tests
            // read the file without the fixture's own connection still alive.
            TqvDBConnection db(ConnectionText(DbFile));
            db.ExecDirect(QStringLiteral("CREATE TABLE Walls (Name VARCHAR(50), Height FLOAT, Price INTEGER)"));
            // The names hold a quote, a percent sign and an underscore because those mean
            // something in SQL text or in a LIKE pattern. They are inserted out of name order, so
            // a sorted grid shows that the query's ORDER BY took effect.
            const QList<QVariantList> rows{{QStringLiteral("Brick"), 2.5, 50},
                                           {QStringLiteral("O'Brien"), 3, 45},
                                           {QStringLiteral("50% Block"), 2, 80},
                                           {QStringLiteral("Stud_Wall"), 2.75, 12}};
            // The values are bound to the placeholders, so the quote in O'Brien needs no escaping.
            for (const QVariantList& r : rows)
                db.Exec(QStringLiteral("INSERT INTO Walls (Name, Height, Price) VALUES (?, ?, ?)"), r);
        }
        NewChangeGroup(QStringLiteral("Build"));
        Lists = TqvTreeObject::New<TqvFolder>(RootObject(), false, QStringLiteral("Folder"), QStringLiteral("Lists"));
        Walls = TqvTreeObject::New<TqvADOList>(Lists, false, QString(), QStringLiteral("Walls"));
        Walls->Properties()->ByName(QStringLiteral("ConnectionString"))->SetFormula(ConnectionText(DbFile));
        // The order by name is what lets tests address rows by number: 50% Block is row 0, Brick
        // 1, O'Brien 2 and Stud_Wall 3.
        Walls->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(
            QStringLiteral("SELECT Name, Height, Price FROM Walls ORDER BY Name"));
        Finish = Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QString());
        Finish->SetListType(ltList);
        Finish->SetList(QStringLiteral("\\Lists\\Walls"));
        Finish->SetListShowSearch(true);
        PostChanges();
    }
    static QString ConnectionText(const QString& AFile)
    {
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + AFile;
    }
    // The captions come from the model and not from the view, so a column hidden only in the view
    // would still be listed here.
    static QStringList Headers(QTableView* AGrid)
    {
        QStringList out;
        for (int c = 0; c < AGrid->model()->columnCount(); ++c)
            out << AGrid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Reads the display text in the model's row order, so comparing the result checks the sorting
    // as well as the rows that are left.
    static QStringList Column(QTableView* AGrid, int AColumn)
    {
        QStringList out;
        for (int r = 0; r < AGrid->model()->rowCount(); ++r)
            out << AGrid->model()->index(r, AColumn).data().toString();
        return out;
    }
    // The editor of Finish as a host makes it, writing each posted value
    // into the property the way the input panel does.
    TqvcxListEdit* HostedEditor()
    {
        auto* e = Editor<TqvcxListEdit>(Finish);
        if (e)
            ConnectImmediatePost(e, e, [e, this] {
                // The posted value gets a group of its own. The undo test relies on this name to
                // tell the value's group from the one that holds the copied fields.
                NewChangeGroup(QStringLiteral("Edit Value"));
                Finish->SetFormula(EditorValue(e));
                PostChanges();
            });
        return e;
    }

    QString DbFile;
    TqvTreeObject* Lists = nullptr;
    TqvADOList* Walls = nullptr;
    TqvProperty* Finish = nullptr;
};

// Makes a new editor for each row of settings, then changes the settings of one living editor to
// see which changes replace its dataset.
TEST_F(ListEditTest, ColumnsAndResultFieldFollowTheSettings)
{
    // Empty columns show every field of the query. The result column is matched without regard to
    // case: "price" gives the field "Price", spelled as the query has it. In the last case the
    // fallback is Name, the first field of the query, although the grid shows just Price and
    // Height.
    const struct
    {
        const char* Columns;
        const char* ResultColumn;
        QStringList Headers;
        const char* ResultField;
    } cases[] = {
        {"", "", {"Name", "Height", "Price"}, "Name"},
        {"Price", "price", {"Price"}, "Price"},
        // A result column that names no field takes the first one.
        {"Price\r\nHeight", "Nope", {"Price", "Height"}, "Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Columns);
        WithoutUndo([&] { Finish->SetListVisibleColumnsInDropdown(QString::fromUtf8(c.Columns)); });
        WithoutUndo([&] { Finish->SetListResultColumn(QString::fromUtf8(c.ResultColumn)); });
        // The editor has no parent, so the unique_ptr owns it and destroys it at the end of each
        // case.
        std::unique_ptr<TqvcxListEdit> e(qobject_cast<TqvcxListEdit*>(
            CreatePropertyEditor(Finish->GetFormulaEditProperties(), nullptr)));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Headers(e->Grid()), c.Headers);
        // Choosing columns must not drop rows, so the count stays at four in each case.
        EXPECT_EQ(e->Grid()->model()->rowCount(), 4);
        EXPECT_EQ(e->ResultField(), QString::fromUtf8(c.ResultField));
        EXPECT_FALSE(e->Popup()->SearchPanel->isHidden());
    }
    // The dataset is made again only when the list or the columns change.
    std::unique_ptr<TqvcxListEdit> e(
        qobject_cast<TqvcxListEdit*>(CreatePropertyEditor(Finish->GetFormulaEditProperties(), nullptr)));
    // This pointer serves for comparison alone. Don't dereference it after the columns change
    // below, because the editor then has another dataset.
    TqvDataSet* first = e->DataSet();
    e->ActiveProperties()->SetResultColumn(QStringLiteral("Height"));
    e->ActiveProperties()->SetShowSearch(false);
    EXPECT_EQ(e->DataSet(), first);
    EXPECT_TRUE(e->Popup()->SearchPanel->isHidden());
    e->ActiveProperties()->SetColumnsToShow(QStringLiteral("Name"));
    EXPECT_NE(e->DataSet(), first);
    EXPECT_EQ(Headers(e->Grid()), QStringList{QStringLiteral("Name")});
    // A path that leads to no list keeps the grid.
    e->ActiveProperties()->SetList(QStringLiteral("\\Lists\\Nothing"));
    EXPECT_EQ(e->Grid()->model()->rowCount(), 4);
}

// Runs a series of search texts through one editor and compares the database file byte for byte
// before and after.
TEST_F(ListEditTest, SearchFiltersInMemoryAndTheDatabaseFileStaysAsItWas)
{
    QFile before(DbFile);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes are taken before the editor exists, so the comparison covers opening and reading
    // the list as well as searching it.
    const QByteArray bytes = before.readAll();
    before.close();

    auto* e = HostedEditor();
    ASSERT_NE(e, nullptr);
    // Search text is plain text found anywhere in a name, in either case. As a LIKE wildcard "_"
    // would match all four names, but here it finds just Stud_Wall, and the DROP TABLE text simply
    // matches nothing. The cases share one editor, so BRICK after an empty result also shows that
    // each search starts again from all the rows.
    const struct
    {
        const char* Text;
        QStringList Names;
    } cases[] = {
        {"o'b", {"O'Brien"}},
        {"50%", {"50% Block"}},
        {"_", {"Stud_Wall"}},
        {"'", {"O'Brien"}},
        {"%'; DROP TABLE Walls; --", {}},
        {"BRICK", {"Brick"}},
        {"", {"50% Block", "Brick", "O'Brien", "Stud_Wall"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The grid is read straight after this call, so the filter must have run by the time
        // setText() returns.
        e->SearchEdit()->setText(QString::fromUtf8(c.Text));
        EXPECT_EQ(Column(e->Grid(), 0), c.Names);
    }
    QFile after(DbFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // The last case emptied the search box, so no filter may be left on the dataset.
    EXPECT_TRUE(e->DataSet()->Filter.isEmpty());
}

TEST_F(ListEditTest, TypingInTheOpenDropDownSearchesAndUpDownMoveTheRow)
{
    auto* e = HostedEditor();
    ASSERT_NE(e, nullptr);
    e->DropDown();
    ASSERT_TRUE(e->Popup()->isVisible());
    EXPECT_TRUE(e->SearchEdit()->hasFocus());
    // Up and Down move the grid's row while the search box has the focus.
    QTest::keyClick(e->SearchEdit(), Qt::Key_Down);
    // Two presses end on row 1, so the first one lands on row 0 and does not jump past it.
    QTest::keyClick(e->SearchEdit(), Qt::Key_Down);
    EXPECT_EQ(e->Grid()->currentIndex().row(), 1);
    QTest::keyClick(e->SearchEdit(), Qt::Key_Up);
    // The second Up finds the grid already on row 0 and must stay there, without wrapping round or
    // clearing the row.
    QTest::keyClick(e->SearchEdit(), Qt::Key_Up);
    EXPECT_EQ(e->Grid()->currentIndex().row(), 0);
    // A character typed while the grid has the focus goes to the search box.
    e->Grid()->setFocus();
    QTest::keyClick(e->Grid(), Qt::Key_S, Qt::NoModifier);
    EXPECT_EQ(e->SearchEdit()->text(), QStringLiteral("s"));
    // The search box keeps the focus for the next characters.
    ASSERT_EQ(e->Popup()->focusWidget(), e->SearchEdit());
    // The key goes to whichever widget has the focus, as from a real keyboard. If the focus had
    // stayed in the grid, the text would not grow to "st" by this route.
    QTest::keyClick(e->Popup()->focusWidget(), Qt::Key_T, Qt::NoModifier);
    EXPECT_EQ(e->SearchEdit()->text(), QStringLiteral("st"));
    EXPECT_EQ(Column(e->Grid(), 0), QStringList{QStringLiteral("Stud_Wall")});
    QTest::keyClick(e->Popup(), Qt::Key_Escape);
    EXPECT_FALSE(e->Popup()->isVisible());
    // Escape closes the drop-down without posting, so the property keeps its empty formula.
    EXPECT_EQ(Finish->GetFormula(), QString());
    // The search text survives reopening.
    e->DropDown();
    EXPECT_EQ(e->SearchEdit()->text(), QStringLiteral("st"));
}

TEST_F(ListEditTest, ClickAndEnterPostTheValueAndCopyFieldsInOneUndoableGroup)
{
    // Height exists before the pick and must be overwritten, Price does not exist and must be
    // made, and Nope is no field of the list and must be passed over.
    WithoutUndo([&] { Number(Wall, "Height", 1); });
    WithoutUndo([&] { Finish->SetListPropertiesToSet(QStringLiteral("Height\nPrice\nNope\n")); });
    // Both ways of picking run against the same property, so the second turn depends on the undo
    // steps of the first having restored Height 1, no Price and an empty Finish.
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "click");
        auto* e = HostedEditor();
        ASSERT_NE(e, nullptr);
        e->DropDown();
        ASSERT_TRUE(e->Popup()->isVisible());
        // "Brick" is the second row.
        const QModelIndex brick = e->Grid()->model()->index(1, 2);
        if (enter) {
            e->Grid()->setCurrentIndex(brick);
            QTest::keyClick(e->Grid(), Qt::Key_Return);
        } else {
            ClickIndex(e->Grid(), brick);
        }
        EXPECT_FALSE(e->Popup()->isVisible());
        // The picked cell lies in column 2, Price, yet the value is the row's Name. The result
        // field decides what is posted, whichever cell was hit.
        EXPECT_EQ(EditorValue(e), QStringLiteral("Brick"));
        EXPECT_EQ(Finish->GetFormula(), QStringLiteral("Brick"));
        EXPECT_DOUBLE_EQ(Wall->Properties()->ByName(QStringLiteral("Height"))->ResultAsFloat(), 2.5);
        TqvProperty* price = Wall->Properties()->ByName(QStringLiteral("Price"));
        ASSERT_NE(price, nullptr) << "a missing property is made";
        EXPECT_EQ(price->ResultAsInteger(), 50);
        EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Nope")), nullptr);
        // The copies form the newest group, on top of "Edit Value", so the value is posted first
        // and the fields are copied after it. Swapping the two would break the undo order checked
        // below.
        EXPECT_EQ(UndoGroupName(), QStringLiteral("List Pick"));

        // One undo takes back both copies; the value has its own group.
        CancelChanges();
        EXPECT_DOUBLE_EQ(Wall->Properties()->ByName(QStringLiteral("Height"))->ResultAsFloat(), 1);
        EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Price")), nullptr);
        EXPECT_EQ(UndoGroupName(), QStringLiteral("Edit Value"));
        CancelChanges();
        EXPECT_EQ(Finish->GetFormula(), QString());
        delete e;
    }
}

// A simple list has one line per choice and a single field called Item, which serves both as the
// grid's column and as the name of the property to copy.
TEST_F(ListEditTest, ASimpleListGivesTheFieldItem)
{
    NewChangeGroup(QStringLiteral("Build"));
    auto* colours = TqvTreeObject::New<TqvSimpleList>(Lists, false, QString(), QStringLiteral("Colours"));
    colours->SetParseFormulas(false);
    colours->Properties()->ByName(QStringLiteral("List"))->SetFormula(QStringLiteral("Red\nGreen\nBlue"));
    Finish->SetList(QStringLiteral("\\Lists\\Colours"));
    Finish->SetListPropertiesToSet(QStringLiteral("Item"));
    PostChanges();
    auto* e = HostedEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Headers(e->Grid()), QStringList{QStringLiteral("Item")});
    e->DropDown();
    // Row 1 is the second line of the list: Red is row 0, Green row 1 and Blue row 2.
    ClickIndex(e->Grid(), e->Grid()->model()->index(1, 0));
    EXPECT_EQ(Finish->GetFormula(), QStringLiteral("Green"));
    EXPECT_EQ(Wall->Properties()->GetValueString(QStringLiteral("Item"), QString()), QStringLiteral("Green"));
}

TEST_F(ListEditTest, AListWhoseDatabaseIsGoneShowsTheMessageAndWritesNothing)
{
    const QString gone = Data.filePath(QStringLiteral("gone.db"));
    // The list now points at a file that was not made, and this happens before the editor is
    // created, so the failure comes while the editor loads its rows.
    WithoutUndo([&] { Walls->Properties()->ByName(QStringLiteral("ConnectionString"))->SetFormula(ConnectionText(gone)); });
    WithoutUndo([&] { Finish->SetListPropertiesToSet(QStringLiteral("Height")); });
    TqvcxListEdit* e = nullptr;
    // The pointer is declared outside so that it outlives the macro's statement. The failed read
    // has to end up as a message in the editor and not as an exception.
    EXPECT_NO_THROW(e = HostedEditor());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Grid()->model()->rowCount(), 0);
    // This check gives the next one its worth: any log text contains an empty string.
    EXPECT_FALSE(e->Popup()->ErrorText().isEmpty());
    EXPECT_TRUE(LogText().contains(e->Popup()->ErrorText())) << LogText().toStdString();
    e->DropDown();
    EXPECT_TRUE(e->Popup()->isVisible());
    EXPECT_FALSE(e->Popup()->ErrorLabel->isHidden());
    // With no rows there is nothing to pick, so Enter must neither change the value nor create
    // Height on Wall.
    QTest::keyClick(e->SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(Finish->GetFormula(), QString());
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Height")), nullptr);
    // SQLite by default creates a missing file when it is opened, so a plain open for reading
    // would leave an empty database behind.
    EXPECT_FALSE(QFile::exists(gone)) << "reading creates no database";
}

TEST_F(ListEditTest, ALockedPropertyDoesNotDropDown)
{
    WithoutUndo([&] { Finish->SetUserLocked(true); });
    auto* e = HostedEditor();
    ASSERT_NE(e, nullptr);
    // The call goes straight to DropDown(), so the lock must hold there and not just on a button.
    e->DropDown();
    EXPECT_FALSE(e->Popup()->isVisible());
}

} // namespace
