// The Lists tab on a real root and a real SQLite file: the tree over \Lists
// with its search marks and remembered expansions, New Folder, the simple
// list's memo and "Parse Formula" in their change groups, the database
// grid's in-memory filter row, row editing on the file, errors, and the
// grid view kept in "ViewData".
#include "ListsTestSupport.h"

#include "model/qvFileProperty.h"
#include "shell/qvDataSetTableModel.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>

namespace {

// Drives the Lists form through its own widgets and actions and checks the outcome where it
// counts: in the tree, in the grid's model, in the database file and in the name of the latest
// undo group. Tests build their lists in posted change groups, focus one so that the form shows
// its page, then act on it. Message and input boxes take their answers from queues, so an answer
// has to be queued before the action that asks. After ReopenData the object pointers taken earlier
// are not used again; objects are looked up by name.
class ListsFormTest : public ListsFixture
{
protected:
    // Null when the tree has no node for the object, which the tests read as "not shown".
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) const
    {
        return Form->tlLists->Model()->FindTreeObject(AObject);
    }
    // An object without a node counts as collapsed, so a false result alone does not prove that
    // the object is shown.
    bool Expanded(TqvTreeObject* AObject) const
    {
        TqvcxTreeListNode* n = NodeOf(AObject);
        return n && Form->tlLists->isExpanded(Form->tlLists->IndexOfNode(n));
    }
    // Direct children of the tree's root only, in the order shown; a sub-folder's name never
    // appears here.
    QStringList TopNames() const
    {
        QStringList out;
        TqvcxTreeListNode* root = Form->tlLists->Root();
        for (int i = 0; i < root->Count(); ++i)
            out << root->Item(i)->GetTreeObject()->GetName();
        return out;
    }
    void Focus(TqvTreeObject* AObject) { Form->tlLists->SetFocusedTreeObject(AObject); }
    // Asked from the view on each call, not kept. Rows are those that pass the filter row, so row
    // 0 is the first match and not the first row of the table.
    QAbstractItemModel* Grid() const { return Form->gridDBTableView->model(); }
    // AColumn is the model's column, so moving a header section does not change which values are
    // returned.
    QStringList GridColumn(int AColumn) const
    {
        QStringList out;
        for (int r = 0; r < Grid()->rowCount(); ++r)
            out << Grid()->index(r, AColumn).data().toString();
        return out;
    }
    // Sends the event straight to the memo, so its focus handling runs at once whether or not the
    // test window is active. The application's real focus widget stays as it was.
    void FocusMemo(QEvent::Type AType)
    {
        QFocusEvent e(AType, Qt::OtherFocusReason);
        QApplication::sendEvent(Form->txtSimpleList, &e);
    }
    // Makes \Lists when it is not there yet. With empty ALines no value is written to "List".
    TqvTreeObject* NewSimpleList(const QString& AName, const QString& ALines)
    {
        NewChangeGroup(QStringLiteral("Build"));
        TqvTreeObject* l = TqvTreeObject::New(TqvSimpleList::StaticClass(), NeedListsFolder(), false,
                                              QStringLiteral("Simple List"), AName);
        if (!ALines.isEmpty())
            l->Properties()->SetValue(QStringLiteral("List"), Value(ALines), TqvMemoProperty::StaticClass());
        PostChanges();
        return l;
    }
    // Both properties are used without a null check, so a new ADO list has to bring them along.
    // The file need not exist, which the error test uses.
    TqvTreeObject* NewQueryList(const QString& AName, const QString& AFile, const QString& ASQL)
    {
        NewChangeGroup(QStringLiteral("Build"));
        TqvTreeObject* l = TqvTreeObject::New(TqvADOList::StaticClass(), NeedListsFolder(), false,
                                              QStringLiteral("ADO List"), AName);
        l->Properties()->ByName(QStringLiteral("ConnectionString"))
            ->SetFormula(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + AFile);
        l->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(ASQL);
        PostChanges();
        return l;
    }
    // Reopens the data folder: every object is read back from the files.
    void ReopenData()
    {
        // The windows go before the root whose objects they show. Form was created with Main as
        // its owner, so it is only cleared here; the null Main makes the next ShowForm build new
        // windows.
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
        FinalizeRoot();
        // Cleared between the two roots, so an undo after reopening concerns only groups posted
        // since.
        ResetChangeGroups();
        InitializeRoot(Scope.Data.path());
    }
};

// ---- The tree --------------------------------------------------------------------------------

TEST_F(ListsFormTest, WithoutListsTheTreeIsEmptyAndAnUnloadedListsIsLoadedOnTheFirstFill)
{
    ShowForm();
    EXPECT_EQ(Form->tlLists->Root()->Count(), 0);

    NewSimpleList(QStringLiteral("Colours"), QString());
    NewSimpleList(QStringLiteral("Finishes"), QString());
    ReopenData();
    ASSERT_TRUE(Lists());
    // The two lists were posted, yet the count is 0: the reopened \Lists has not read its
    // children. Without this check the names below could come from objects already in memory.
    EXPECT_EQ(TqvObjectList::Count(Lists()->Items()), 0);
    ShowForm();
    EXPECT_EQ(TopNames(), QStringList({"Colours", "Finishes"}));
}

TEST_F(ListsFormTest, SearchingAStorageShowsItAsAMatchWithItsTablesThenClearingKeepsOnlyRememberedExpansions)
{
    auto* storage = NewStorage(MakeDatabase());
    TqvTreeObject* colours = NewSimpleList(QStringLiteral("Colours"), QString());
    NewChangeGroup(QStringLiteral("Build"));
    TqvTreeObject* folder = TqvTreeObject::New<TqvFolder>(Lists(), false, QStringLiteral("Folder"), QStringLiteral("Old"));
    TqvTreeObject* inner = TqvTreeObject::New<TqvFolder>(folder, false, QStringLiteral("Folder"), QStringLiteral("Inner"));
    PostChanges();
    ShowForm();
    // The user opens "Old": remembered for this tree.
    Form->tlLists->setExpanded(Form->tlLists->IndexOfNode(NodeOf(folder)), true);

    // "PRIC" is found in "Prices", the storage's name taken from Prices.db, whatever the case.
    // "People" does not contain it and comes along as a table of the match; "Colours" does not
    // contain it either and gets no node.
    Form->edtSearch->setText(QStringLiteral("PRIC"));
    TqvTreeObject* people = Child(storage, QStringLiteral("People"));
    ASSERT_TRUE(people);
    EXPECT_EQ(Form->SearchMark(storage), sfMatched);
    EXPECT_EQ(Form->SearchMark(people), sfAdd);
    EXPECT_EQ(Form->SearchMark(colours), sfSkip);
    EXPECT_TRUE(NodeOf(people));
    EXPECT_FALSE(NodeOf(colours));
    // Opened by the search, not by the user, which is why it must be collapsed again once the
    // search is cleared.
    EXPECT_TRUE(Expanded(storage));
    // The styles: bold black for the match, the inactive colour for its tables.
    QStyleOptionViewItem match, other;
    // Both options start from the tree's own font and palette, so a difference between them comes
    // from the delegate.
    match.initFrom(Form->tlLists);
    other.initFrom(Form->tlLists);
    auto* painter = static_cast<QStyledItemDelegate*>(Form->tlLists->itemDelegate());
    // initStyleOption is protected in Qt; the using declaration makes it callable here. The call
    // is virtual, so the tree's own delegate answers, and no painting is needed.
    struct Probe : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    };
    static_cast<Probe*>(painter)->initStyleOption(&match, Form->tlLists->IndexOfNode(NodeOf(storage)));
    static_cast<Probe*>(painter)->initStyleOption(&other, Form->tlLists->IndexOfNode(NodeOf(people)));
    EXPECT_TRUE(match.font.bold());
    EXPECT_EQ(match.palette.color(QPalette::Text), QColor(Qt::black));
    EXPECT_FALSE(other.font.bold());
    EXPECT_NE(other.palette.color(QPalette::Text), QColor(Qt::black));

    Form->edtSearch->clear();
    // An empty search skips nothing: "Colours" has its mark back, and "Inner" has a node inside
    // the folder the user had opened.
    EXPECT_EQ(Form->SearchMark(colours), sfAdd);
    EXPECT_TRUE(NodeOf(inner));
    EXPECT_TRUE(Expanded(folder));
    EXPECT_FALSE(Expanded(storage));
}

TEST_F(ListsFormTest, AFillDuringAFormUpdateWaitsForItsEnd)
{
    ShowForm();
    FormList()->BeginUpdate();
    NewSimpleList(QStringLiteral("Colours"), QString());
    // "col" would match "Colours", but during the update the edit is only noted: the mark stays
    // sfSkip until EndUpdate runs the delayed fill.
    Form->edtSearch->setText(QStringLiteral("col"));
    EXPECT_TRUE(Form->EditChangedWhileUpdating());
    EXPECT_EQ(Form->SearchMark(ListsFolder()->Items()->ByName(QStringLiteral("Colours"))), sfSkip);
    FormList()->EndUpdate();
    EXPECT_FALSE(Form->EditChangedWhileUpdating());
    EXPECT_EQ(Form->SearchMark(ListsFolder()->Items()->ByName(QStringLiteral("Colours"))), sfMatched);
}

TEST_F(ListsFormTest, NewFolderGoesLastIntoListsWithoutFocusBelowTheFocusedOneOrIntoIt)
{
    ShowForm();
    // Cancel creates nothing, not even \Lists.
    Form->btnNewFolderClick();
    EXPECT_FALSE(Lists());

    // One answer for each of the next three prompts, in this order. The click above met an empty
    // queue, which counts as Cancel; the empty string here is an OK with no name.
    Dialogs.Inputs = {QStringLiteral("Stone"), QString(), QStringLiteral("Sub")};
    Form->btnNewFolderClick();
    ASSERT_TRUE(Lists());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Folder"));
    EXPECT_EQ(Dialogs.Prompts.last(), QStringLiteral("New Folder|Enter the name of the new folder:"));
    TqvTreeObject* stone = Lists()->Items()->ByName(QStringLiteral("Stone"));
    ASSERT_TRUE(stone);
    EXPECT_EQ(Form->tlLists->GetFocusedTreeObject(), stone);

    // An empty name gives the default; placed below the focused folder.
    Form->btnNewFolderClick();
    // "Stone" had the focus, yet the new folder became its sibling and not its child. The sub-item
    // button below is the one that goes inside.
    EXPECT_EQ(TopNames(), QStringList({"Stone", "New Folder"}));
    Focus(stone);
    Form->btnNewSubItemClick();
    ASSERT_EQ(TqvObjectList::Count(stone->Items()), 1);
    EXPECT_EQ(stone->Items()->GetItem(0)->GetName(), QStringLiteral("Sub"));
    EXPECT_TRUE(NodeOf(stone->Items()->GetItem(0)));

    // Delete asks first; No keeps the folder, Yes removes it with its node.
    Focus(stone);
    // Queued first, because the box is answered while the trigger is still running.
    Dialogs.answer(mrNo);
    Form->btnDelete->trigger();
    EXPECT_EQ(TopNames(), QStringList({"Stone", "New Folder"}));
    Dialogs.answer(mrYes);
    Form->btnDelete->trigger();
    EXPECT_EQ(TopNames(), QStringList({"New Folder"}));
    EXPECT_FALSE(Lists()->Items()->ByName(QStringLiteral("Stone")));

    // Undo of the delete brings the folder back with its sub-folder; undo of
    // the second New Folder removes it again.
    ChangeGroupList()->UndoButtonClick();
    QApplication::processEvents();
    // Looked up again, since the pointer from before the delete may no longer be the object now in
    // the tree.
    stone = Lists()->Items()->ByName(QStringLiteral("Stone"));
    ASSERT_TRUE(stone);
    EXPECT_EQ(TqvObjectList::Count(stone->Items()), 1);
    ChangeGroupList()->UndoButtonClick(); // the sub-folder
    ChangeGroupList()->UndoButtonClick(); // the second New Folder
    QApplication::processEvents();
    // Four folder groups were posted: Stone, New Folder, Sub and the delete. Three undos take back
    // the last three, newest first, and leave Stone.
    EXPECT_EQ(TopNames(), QStringList({"Stone"}));
}

// ---- The simple list -------------------------------------------------------------------------------

TEST_F(ListsFormTest, TypingInTheMemoPostsOneGroupAndEnteringWithoutTypingPostsNothing)
{
    TqvTreeObject* colours = NewSimpleList(QStringLiteral("Colours"), QStringLiteral("Red"));
    TqvTreeObject* folder = nullptr;
    NewChangeGroup(QStringLiteral("Build"));
    folder = TqvTreeObject::New<TqvFolder>(Lists(), false, QStringLiteral("Folder"), QStringLiteral("F"));
    PostChanges();
    ShowForm();
    const QString before = UndoGroupName();
    Focus(colours);
    EXPECT_EQ(Form->PageControl->currentWidget(), Form->tsSimpleList);
    EXPECT_EQ(Form->txtSimpleList->toPlainText(), QStringLiteral("Red"));
    // Showing the text made no change.
    EXPECT_EQ(UndoGroupName(), before);

    // Focus in and out without a key between them: leaving the memo must compare or track changes,
    // not post each time.
    FocusMemo(QEvent::FocusIn);
    FocusMemo(QEvent::FocusOut);
    EXPECT_NE(UndoGroupName(), QStringLiteral("Simple List Edited"));
    EXPECT_EQ(colours->Properties()->GetFormula(QStringLiteral("List")), QStringLiteral("Red"));

    FocusMemo(QEvent::FocusIn);
    Form->txtSimpleList->moveCursor(QTextCursor::End);
    // Return has to reach the memo as a line break and must not move the tree's focus, which is
    // checked after the typing.
    QTest::keyClick(Form->txtSimpleList, Qt::Key_Return);
    QTest::keyClicks(Form->txtSimpleList, QStringLiteral("Blue"));
    EXPECT_EQ(Form->txtSimpleList->toPlainText(), QStringLiteral("Red\nBlue"));
    EXPECT_EQ(Form->tlLists->GetFocusedTreeObject(), colours);
    FocusMemo(QEvent::FocusOut);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Simple List Edited"));
    EXPECT_EQ(colours->Properties()->GetFormula(QStringLiteral("List")), QStringLiteral("Red\nBlue"));
    // A single undo removes both the line break and the word, so the whole visit to the memo was
    // one group.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(colours->Properties()->GetFormula(QStringLiteral("List")), QStringLiteral("Red"));

    // A folder focused after the list keeps the list on the right.
    Focus(folder);
    // Focusing a folder does not clear the right side, so ShownList can differ from the tree's
    // focused object.
    EXPECT_EQ(Form->ShownList(), colours);
}

TEST_F(ListsFormTest, ParseFormulaIsWrittenInItsOwnGroup)
{
    auto* colours = static_cast<TqvSimpleList*>(NewSimpleList(QStringLiteral("Colours"), QStringLiteral("Red")));
    ShowForm();
    Focus(colours);
    // The click below toggles, so the test means something only if the box starts checked.
    ASSERT_TRUE(Form->cbParseFormulas->isChecked());
    Form->cbParseFormulas->click();
    EXPECT_FALSE(colours->ParseFormulas());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Parse Formulas Checked"));
    ChangeGroupList()->UndoButtonClick();
    QApplication::processEvents();
    EXPECT_TRUE(colours->ParseFormulas());
}

// ---- The database grid --------------------------------------------------------------------------

TEST_F(ListsFormTest, TheFilterRowMatchesTypedTextLiterallyInMemoryAndLeavesTheFileAsItWas)
{
    const QString file = MakeDatabase();
    auto* storage = NewStorage(file);
    TqvTreeObject* query = NewQueryList(QStringLiteral("Query"), file,
                                        QStringLiteral("SELECT Name, Note FROM People ORDER BY Name"));
    // Taken after the lists are built and before the form opens the file, so any byte written by
    // showing or filtering would be noticed at the end.
    const QByteArray before = FileBytes(file);
    ShowForm();
    struct Case
    {
        const char* Text;
        QStringList Rows;
    };
    // Each text would give other rows if it reached SQL or a LIKE pattern: as a wildcard "%"
    // matches all three names and "_" any single character, while here they find one row and none.
    // The expected rows are in sorted order, and the empty text ends the filter.
    const Case cases[] = {
        {"o'b", {"O'Brien"}},
        {"%", {"50% Off"}},
        {"' OR '1'='1", {}},
        {"_", {}},
        {"", {"50% Off", "O'Brien", "Smith"}},
    };
    // The same cases run on an editable storage table and on a free SQL list.
    for (TqvTreeObject* list : {Child(storage, QStringLiteral("People")), query}) {
        ASSERT_TRUE(list);
        Focus(list);
        ASSERT_EQ(Form->PageControl->currentWidget(), Form->tsDBList);
        ASSERT_EQ(Grid()->columnCount(), 2);
        // The table's column order and the case of its headings are not assumed; with two columns
        // the name is in 0 or else in 1.
        const int name = Grid()->headerData(0, Qt::Horizontal).toString().compare("Name", Qt::CaseInsensitive) == 0 ? 0 : 1;
        for (const Case& c : cases) {
            Form->FilterEdits[name]->setText(QString::fromLatin1(c.Text));
            QStringList rows = GridColumn(name);
            // The storage table promises no row order, so the rows are sorted before comparing.
            rows.sort();
            EXPECT_EQ(rows, c.Rows) << list->GetName().toStdString() << " / " << c.Text;
        }
    }
    EXPECT_EQ(FileBytes(file), before);
}

TEST_F(ListsFormTest, RowsOfAStorageTableAreAppendedEditedAndDeletedOnTheFile)
{
    const QString file = MakeDatabase();
    auto* storage = NewStorage(file);
    TqvTreeObject* people = Child(storage, QStringLiteral("People"));
    ShowForm();
    Focus(people);
    ASSERT_TRUE(Form->RowsEditable());
    auto* model = qobject_cast<QSortFilterProxyModel*>(Grid());
    ASSERT_TRUE(model);

    Form->navInsert->trigger();
    const QModelIndex fresh = Form->gridDBTableView->currentIndex();
    ASSERT_TRUE(fresh.isValid());
    // Name is NOT NULL in the table, so it has to be filled before the row is posted.
    Grid()->setData(Grid()->index(fresh.row(), 0), QStringLiteral("Jones"));
    Grid()->setData(Grid()->index(fresh.row(), 1), QStringLiteral("new"));
    Form->navPost->trigger();
    // ReadNames opens its own connection, so this shows the row in the file and not just in the
    // grid's model.
    EXPECT_TRUE(ReadNames(file).contains(QStringLiteral("Jones=new")));

    Form->SetColumnFilter(0, QStringLiteral("smith"));
    ASSERT_EQ(Grid()->rowCount(), 1);
    // Row 0 of the filtered grid is Smith's row, wherever it lies in the table, so the edit has to
    // be mapped back through the proxy. The SQL in the text must be stored as plain text.
    Grid()->setData(Grid()->index(0, 1), QStringLiteral("edited; DROP TABLE People"));
    Form->navPost->trigger();
    EXPECT_TRUE(ReadNames(file).contains(QStringLiteral("Smith=edited; DROP TABLE People")));

    // The "smith" filter is still on, so row 0 is again Smith and the other rows must survive the
    // delete.
    Form->gridDBTableView->setCurrentIndex(Grid()->index(0, 0));
    Form->navDelete->trigger();
    EXPECT_EQ(ReadNames(file), QStringList({"50% Off=n", "Jones=new", "O'Brien=n"}));
    // Unlike the tree's Delete, deleting a row here asks nothing.
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(ListsFormTest, ARowTheDatabaseRefusesAsksOkOrRetryAndOkAbandonsTheEdit)
{
    const QString file = MakeDatabase();
    auto* storage = NewStorage(file);
    ShowForm();
    Focus(Child(storage, QStringLiteral("People")));
    Form->navInsert->trigger();
    const int row = Form->gridDBTableView->currentIndex().row();
    Grid()->setData(Grid()->index(row, 0), QStringLiteral("Smith")); // not unique
    // Retry posts the same row again, which fails again and brings the second box; OK then gives
    // up. Hence exactly two calls.
    Dialogs.answer(mrRetry);
    Dialogs.answer(mrOk);
    Form->navPost->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbOK | mbRetry);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive)) << Dialogs.Calls[0].Msg.toStdString();
    // The three original rows; the abandoned one would make four.
    EXPECT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(ReadNames(file), QStringList({"50% Off=n", "O'Brien=n", "Smith=n"}));
}

TEST_F(ListsFormTest, AFreeSqlListIsReadOnly)
{
    const QString file = MakeDatabase();
    TqvTreeObject* query = NewQueryList(QStringLiteral("Query"), file, QStringLiteral("SELECT Name FROM People"));
    ShowForm();
    Focus(query);
    EXPECT_FALSE(Form->RowsEditable());
    for (QAction* a : {Form->navInsert, Form->navDelete, Form->navPost, Form->navCancel})
        EXPECT_FALSE(a->isEnabled());
    // Read-only is checked at each way in: the disabled actions, the view's edit triggers and the
    // model's own flags.
    EXPECT_EQ(Form->gridDBTableView->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(Grid()->flags(Grid()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ListsFormTest, AListWhoseFileIsGoneOrAnAccessFileShowsItsMessageInTheErrorStrip)
{
    const QString file = MakeDatabase();
    TqvTreeObject* query = NewQueryList(QStringLiteral("Query"), file, QStringLiteral("SELECT Name FROM People"));
    const QString access = Scope.Data.filePath(QStringLiteral("old.mdb"));
    {
        QFile f(access);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Just the opening bytes that mark an Access file, with padding and no tables behind them,
        // so the file must be recognised by its start. "gone.db" is never created at all.
        f.write(QByteArray(4, '\0') + "Standard Jet DB" + QByteArray(100, '\0'));
    }
    struct Case
    {
        const char* File;
        const char* Message;
    };
    const Case cases[] = {{"gone.db", "does not exist"}, {"old.mdb", "Microsoft Access file"}};
    ShowForm();
    for (const Case& c : cases) {
        TqvTreeObject* bad = NewQueryList(QString::fromLatin1(c.File), Scope.Data.filePath(QString::fromLatin1(c.File)),
                                          QStringLiteral("SELECT Name FROM People"));
        Focus(bad);
        EXPECT_FALSE(Form->pnlError->isHidden()) << c.File;
        EXPECT_TRUE(Form->lblError->text().contains(QString::fromLatin1(c.Message))) << Form->lblError->text().toStdString();
        EXPECT_EQ(Grid()->rowCount(), 0);
        Form->btnError->click();
        EXPECT_TRUE(Form->pnlError->isHidden());
        // Another list closes the strip too.
        Focus(query);
        // The button has already closed the strip, so the bad list is focused once more to reopen
        // it; only then does the move to the good list show that it closes the strip.
        Focus(bad);
        Focus(query);
        EXPECT_TRUE(Form->pnlError->isHidden());
        EXPECT_EQ(Grid()->rowCount(), 3);
    }

    // A changed SQL shows the list again.
    NewChangeGroup(QStringLiteral("SQL"));
    query->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(QStringLiteral("SELECT Name FROM People WHERE Name = 'Smith'"));
    PostChanges();
    // The list is still focused and is not focused again: the posted change alone takes the grid
    // from three rows to one.
    EXPECT_EQ(Grid()->rowCount(), 1);
}

TEST_F(ListsFormTest, AMovedAndResizedColumnComesBackAndOneUndoRestoresTheOldView)
{
    const QString file = MakeDatabase();
    TqvTreeObject* query = NewQueryList(QStringLiteral("Query"), file, QStringLiteral("SELECT Name, Note FROM People"));
    TqvTreeObject* colours = NewSimpleList(QStringLiteral("Colours"), QStringLiteral("Red"));
    // A "ViewData" of another kind is replaced by the stream.
    NewChangeGroup(QStringLiteral("Build"));
    // A text property under the same name, so saving the view cannot simply write into what it
    // finds.
    query->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("ViewData"), QStringLiteral("junk"));
    PostChanges();
    ShowForm();
    Focus(query);
    QHeaderView* h = Form->gridDBTableView->horizontalHeader();
    // moveSection takes visual positions, resizeSection a logical column. Note moves to the front,
    // while the width of 177 goes to Name, logical column 0, now second on screen.
    h->moveSection(1, 0);
    h->resizeSection(0, 177);
    Form->FilterEdits[0]->setText(QStringLiteral("o'"));
    Form->SaveGridView();
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Grid Layout Change"));
    TqvProperty* view = query->Properties()->ByName(QStringLiteral("ViewData"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->InheritsFrom(TqvStreamProperty::StaticClass()));
    EXPECT_TRUE(view->SystemLocked());
    EXPECT_TRUE(view->SystemHidden());

    const auto expectRestored = [&] {
        QHeaderView* hh = Form->gridDBTableView->horizontalHeader();
        // The first place on screen holds logical column 1, Note. The width and the filter are
        // both asked for logical column 0, Name, where "o'" leaves only O'Brien.
        EXPECT_EQ(hh->logicalIndex(0), 1);
        EXPECT_EQ(hh->sectionSize(0), 177);
        EXPECT_EQ(Form->FilterEdits[0]->text(), QStringLiteral("o'"));
        EXPECT_EQ(Grid()->rowCount(), 1);
    };
    // Going to another list and back makes the form set up the grid anew from the stored view.
    Focus(colours);
    Focus(query);
    expectRestored();

    // The same check once more, now with the view read back from the data folder.
    ReopenData();
    ShowForm();
    query = Lists()->Items()->ByName(QStringLiteral("Query"));
    Focus(query);
    expectRestored();

    // A second change, then one undo brings the first view back.
    Form->gridDBTableView->horizontalHeader()->resizeSection(0, 90);
    // Stores the width of 90 as a second group. The undo takes back that group alone, so the width
    // is 177 again once the list is left and focused anew.
    Form->SaveGridView();
    ChangeGroupList()->UndoButtonClick();
    Focus(Lists()->Items()->ByName(QStringLiteral("Colours")));
    Focus(query);
    expectRestored();
}

} // namespace
