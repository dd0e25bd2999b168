// The property definition editor on a job in a real folder storage: a new
// property's defaults and checks, a kind change that keeps the property's
// identity and comes back with one undo, the inheritance radios, kinds the
// list does not offer, a page's picture link, and the List box over a real
// SQLite database.
#include "PropertyDefinitionTestSupport.h"
#include "editing/editors/qvPathPopupEdit.h"
#include "editing/qvRadioGroup.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvADOList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

using EditPropertyFormTest = PropertyDefinitionFixture;

// The lambda is handed to whenModalOf before ExecuteNew runs, because ExecuteNew does not return
// until the form is closed. What the lambda sees of the open form is either checked inside it or
// carried out through captured variables.
TEST_F(EditPropertyFormTest, NewPropertyDefaultsChecksAndReplacingAnExistingName)
{
    // Gives the group box a second name to offer besides the "Costs" passed to ExecuteNew. It is
    // set ahead of the snapshot, so it belongs to the state that the undo must give back.
    WithoutUndo([&] { Height->SetGroup(QStringLiteral("Size")); });
    const Snapshot before = Now();
    bool stayedOpen = false;
    whenModalOf<TEditPropertyForm>([&](TEditPropertyForm* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit Property"));
        EXPECT_EQ(f->cmbType->currentText(), QStringLiteral("Number"));
        EXPECT_EQ(f->txtDecimalPlaces->text(), QStringLiteral("2"));
        EXPECT_TRUE(f->cbParseFormula->isChecked());
        EXPECT_TRUE(f->rbStoreOnItem->isChecked());
        EXPECT_EQ(f->cmbListType->currentText(), QStringLiteral("Simple List"));
        EXPECT_EQ(f->RzPageControl1->currentWidget(), f->tsSimpleList);
        EXPECT_EQ(f->cmbGroup->currentText(), QStringLiteral("Costs"));
        EXPECT_GE(f->cmbGroup->findText(QStringLiteral("Size")), 0);
        // Only digits reach the decimal places.
        f->txtDecimalPlaces->clear();
        // Key events are sent because QLineEdit does not hold text given to setText against a
        // validator. Typing "12" afterwards shows that the box refuses the letters and not all
        // input.
        QTest::keyClicks(f->txtDecimalPlaces, QStringLiteral("abc"));
        EXPECT_EQ(f->txtDecimalPlaces->text(), QString());
        QTest::keyClicks(f->txtDecimalPlaces, QStringLiteral("12"));
        EXPECT_EQ(f->txtDecimalPlaces->text(), QStringLiteral("12"));
        // No name: the form stays with its message.
        f->txtName->setText(QStringLiteral("   "));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
        // Noted while the form exists, since it can no longer be asked once ExecuteNew has
        // returned.
        stayedOpen = f->isVisible();
        // The blanks around the name are trimmed, so " Area " becomes "Area" and meets the
        // property the wall already has. That makes this OK a replacement and not a plain
        // addition.
        f->txtName->setText(QStringLiteral(" Area "));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    // The caller opens the group and posts it after the form has closed. Removing the old Area and
    // adding the new one therefore land in a single step, which the one CancelChanges below takes
    // back.
    NewChangeGroup(QStringLiteral("Add Property"));
    TqvProperty* made = TEditPropertyForm::ExecuteNew(Wall, QStringLiteral("Costs"));
    PostChanges();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("A \"Name\" value must be aasigned to continue.  "));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    ASSERT_TRUE(made);
    // The same name replaces the existing property.
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Area")), made);
    // ByName gives back one property even if two shared the name, so the names are counted over
    // the whole list. Each comparison adds 0 or 1; a replacement that left the old property behind
    // would give 2.
    int areas = 0;
    for (int i = 0; i < Wall->Properties()->Count(); ++i)
        areas += Wall->Properties()->GetProperty(i)->GetName() == QLatin1String("Area");
    EXPECT_EQ(areas, 1);
    EXPECT_EQ(made->GetName(), QStringLiteral("Area"));
    EXPECT_EQ(made->Group(), QStringLiteral("Costs"));
    EXPECT_EQ(made->DecimalPlaces(), QStringLiteral("12"));
    EXPECT_EQ(made->ClassType(), TqvNumberProperty::StaticClass());
    // One undo gives back the old Area.
    CancelChanges();
    // Read by name through the wall, because the property behind made is the one the undo has just
    // taken out.
    EXPECT_EQ(Wall->Properties()->GetFormula(QStringLiteral("Area")), QStringLiteral("[Length]*[Height]"));
    ExpectSame(before, Now());
}

// A valid name is filled in before Cancel, so it is the button and not the missing-name check that
// keeps the property from being made. No change group is opened, as nothing may change.
TEST_F(EditPropertyFormTest, CancelMakesNothing)
{
    const Snapshot before = Now();
    whenModalOf<TEditPropertyForm>([](TEditPropertyForm* f) {
        f->txtName->setText(QStringLiteral("Waste"));
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(TEditPropertyForm::ExecuteNew(Wall, QString()), nullptr);
    EXPECT_FALSE(Wall->Properties()->ByName(QStringLiteral("Waste")));
    ExpectSame(before, Now());
}

// An existing property is not renamed onto another's name: the form stays
// with the message the Advanced page's Name cell gives too.
TEST_F(EditPropertyFormTest, AnExistingPropertyKeepsAwayFromAnotherPropertysName)
{
    // Taken before the form opens, so that the refused OK and the Cancel after it can both be
    // shown to leave no trace.
    const Snapshot before = Now();
    bool stayedOpen = false;
    whenModalOf<TEditPropertyForm>([&](TEditPropertyForm* f) {
        // The leading blank and the small h still count as a clash with "Height": names are
        // compared trimmed and without regard to case. The message then quotes the name as the
        // other property stores it.
        f->txtName->setText(QStringLiteral(" height"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
        stayedOpen = f->isVisible();
        // The refused OK leaves the form open, so it has to be cancelled here or ExecuteEdit would
        // not return.
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    // ExecuteEdit gets a variable of its own, so that Length goes on naming the original property
    // for the checks after the call.
    TqvProperty* edited = Length;
    EXPECT_FALSE(TEditPropertyForm::ExecuteEdit(edited));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("There is already a property named \"Height\".  Please choose another name.  "));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(Length->GetName(), QStringLiteral("Length"));
    ExpectSame(before, Now());
}

// Changing the kind puts a property of another class under the same name. Name, formula, group and
// GUID must carry over to it, and one undo must bring back the Text property with that same GUID.
TEST_F(EditPropertyFormTest, KindChangeKeepsIdentityAndOneUndoGivesTheOldKindBack)
{
    TqvProperty* note = nullptr;
    // Made outside the undo list, so that the single CancelChanges at the end takes back the edit
    // and not the creation of the note.
    WithoutUndo([&] {
        note = Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("[Length]"));
        note->SetGroup(QStringLiteral("Remarks"));
        note->SetToolHint(QStringLiteral("a hint"));
    });
    // Kept as a string because the object behind note may not be the one on the wall after the
    // edit.
    const QString guid = note->GetGUID();
    const Snapshot before = Now();
    whenModalOf<TEditPropertyForm>([](TEditPropertyForm* f) {
        EXPECT_EQ(f->cmbType->currentText(), QStringLiteral("Text"));
        EXPECT_EQ(f->txtToolHint->text(), QStringLiteral("a hint"));
        f->cmbType->setCurrentText(QStringLiteral("Number"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    NewChangeGroup(QStringLiteral("Edit Property"));
    TqvProperty* edited = note;
    EXPECT_TRUE(TEditPropertyForm::ExecuteEdit(edited));
    PostChanges();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->ClassType(), TqvNumberProperty::StaticClass());
    EXPECT_EQ(edited->GetName(), QStringLiteral("Note"));
    EXPECT_EQ(edited->GetFormula(), QStringLiteral("[Length]"));
    EXPECT_EQ(edited->Group(), QStringLiteral("Remarks"));
    EXPECT_EQ(edited->GetGUID(), guid);
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Note")), edited);
    // The formula is not just copied as text but still evaluates under the new kind: [Length]
    // gives 4.
    EXPECT_DOUBLE_EQ(edited->ResultAsFloat(), 4);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Edit Property"));
    CancelChanges();
    // Looked up afresh, since edited names the Number property that the undo removed.
    TqvProperty* back = Wall->Properties()->ByName(QStringLiteral("Note"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ClassType(), TqvTextProperty::StaticClass());
    EXPECT_EQ(back->GetGUID(), guid);
    ExpectSame(before, Now());
}

// Runs the stored action through the form and back: set it on Area, check which radios it selects,
// optionally click another choice, press OK and read what was saved.
TEST_F(EditPropertyFormTest, InheritActionRadios)
{
    struct Case
    {
        TInheritAction stored;
        int copy;          // Normal, Inherit, Ignore
        int formulaResult; // Formula, Result; -1: not set on loading
        int choose;        // the Formula/Result choice before OK (-1: none)
        // Equals stored except where choose changes the outcome, so the cases with -1 check that
        // opening the form and pressing OK alters nothing.
        TInheritAction saved;
    };
    // Two radio groups together spell one action. Normal with Formula is iaNormal, Normal with
    // Result is iaFlatten, Inherit with Formula is iaInheritFormula and Inherit with Result is
    // iaInheritResult. The third choice, Ignore, stands by itself. In the last case the form loads
    // 0 and 0, the click makes it 0 and 1, and iaFlatten is saved.
    const Case cases[] = {
        {iaNormal, 0, 0, -1, iaNormal},
        {iaFlatten, 0, 1, -1, iaFlatten},
        {iaInheritFormula, 1, 0, -1, iaInheritFormula},
        {iaInheritResult, 1, 1, -1, iaInheritResult},
        // Ignore stays Ignore whatever Formula/Result says.
        {iaIgnore, 2, -1, 1, iaIgnore},
        // Normal with Result chosen saves the flattening action.
        {iaNormal, 0, 0, 1, iaFlatten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stored));
        SCOPED_TRACE(c.choose);
        // All cases share Area, so the action is set again for each one, whatever the case before
        // it saved.
        WithoutUndo([&] { Area->SetInheritAction(c.stored); });
        whenModalOf<TEditPropertyForm>([&c](TEditPropertyForm* f) {
            EXPECT_EQ(f->rgCopyInherit->ItemIndex(), c.copy);
            if (c.formulaResult >= 0) {
                EXPECT_EQ(f->rgFormulaResult->ItemIndex(), c.formulaResult);
            }
            // Formula/Result has a meaning for Normal and Inherit but none for Ignore, where the
            // whole group is disabled.
            EXPECT_EQ(f->rgFormulaResult->isEnabled(), c.copy != 2);
            if (c.choose >= 0)
                f->rgFormulaResult->Button(c.choose)->click();
            // Result enables the calculate-before box, Formula disables it.
            if (f->rgFormulaResult->isEnabled()) {
                // Checked after the click, so it covers the change of state as well as the state
                // on loading. In the last case the box starts disabled under Formula and must be
                // enabled once Result is chosen.
                EXPECT_EQ(f->cbCalcBefore->isEnabled(), f->rgFormulaResult->ItemIndex() == 1);
            }
            QTest::mouseClick(f->btnOK, Qt::LeftButton);
        });
        NewChangeGroup(QStringLiteral("Edit Property"));
        TqvProperty* p = Area;
        EXPECT_TRUE(TEditPropertyForm::ExecuteEdit(p));
        PostChanges();
        // The kind did not change, so the same object must still be there. A new object would
        // leave the fixture's Area pointing at a property no longer on the wall.
        EXPECT_EQ(p, Area);
        EXPECT_EQ(Area->InheritAction(), c.saved);
    }
}

TEST_F(EditPropertyFormTest, OptionBoxesFollowTheKindAndListPagesTheListKind)
{
    // One open form goes through all the kinds, so a box shown for one kind must be hidden again
    // for the next. isVisible is true only when the parents are shown too, so these checks have to
    // run while the dialog is open.
    whenModalOf<TEditPropertyForm>([](TEditPropertyForm* f) {
        struct Case
        {
            const char* kind;
            QGroupBox* shown;
        };
        // A null box means that none of the five may show: box == c.shown is then false for each
        // of them. "Number" comes last to check that the dimension box goes away again.
        const Case cases[] = {{"Script", f->gbScriptOptions},     {"Image", f->gbImageOptions},
                              {"Large Image", nullptr},           {"Large File", f->gbLargeFileOptions},
                              {"Slider", f->gbSliderOptions},     {"Dimension", f->gbDimensionOptions},
                              {"Number", nullptr}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            f->cmbType->setCurrentText(QString::fromLatin1(c.kind));
            for (QGroupBox* box : {f->gbScriptOptions, f->gbImageOptions, f->gbLargeFileOptions, f->gbSliderOptions,
                                   f->gbDimensionOptions})
                EXPECT_EQ(box->isVisible(), box == c.shown) << box->objectName().toStdString();
        }
        // The order is the rule here: entry i of the list-type box opens page i. The tests below
        // rely on it when they pass ltList and ltTreeList as indexes.
        const QList<QWidget*> pages = {f->tsSimpleList, f->tsList, f->tsTreeList, f->tsExecutePlugin, f->tsAuto};
        for (int i = 0; i < pages.size(); ++i) {
            f->cmbListType->setCurrentIndex(i);
            EXPECT_EQ(f->RzPageControl1->currentWidget(), pages[i]);
        }
        // The List and Tree pages share three settings.
        f->txtVisibleColumns2->setPlainText(QStringLiteral("Name"));
        // The columns go from the Tree page to the List page and the properties to set go the
        // other way, so the copying is checked in both directions.
        EXPECT_EQ(f->txtVisibleColumns->toPlainText(), QStringLiteral("Name"));
        f->txtPropertiesToSet->setPlainText(QStringLiteral("Cost"));
        EXPECT_EQ(f->txtPropertiesToSet2->toPlainText(), QStringLiteral("Cost"));
        f->rbShowSearch2->setChecked(true);
        EXPECT_TRUE(f->rbShowSearch->isChecked());
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    TEditPropertyForm::ExecuteNew(Wall, QString());
}

// Fills a property with settings, presses OK without touching a control and expects the same XML.
// A setting that the form fails to load, or fails to write back, shows up as a difference.
TEST_F(EditPropertyFormTest, EveryControlRoundTripsThroughOk)
{
    TqvProperty* p = nullptr;
    WithoutUndo([&] {
        // A value equal to the default could be lost unnoticed, so values that differ from it
        // matter. A new property shows 2 decimal places and a ticked formula box, for example;
        // this one stores 3 and false. Add a line here when the form gains a setting.
        p = Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("Paint"));
        p->SetToolHint(QStringLiteral("hint"));
        p->SetIsInput(true);
        p->SetInputCondition(QStringLiteral("[Length]>1"));
        p->SetInputType(inpStoreParent);
        p->SetUnits(QStringLiteral("FT"));
        p->SetInputUnits(QStringLiteral("M"));
        p->SetDecimalPlaces(QStringLiteral("3"));
        p->SetUserHidden(true);
        p->SetUserLocked(true);
        p->SetPullFrom(QStringLiteral("..\\Finish"));
        p->SetInheritAction(iaInheritResult);
        p->SetCalculateBefore(true);
        // Tree list is the chosen kind, yet the simple list, list and plugin settings are filled
        // as well. OK must keep the settings of the pages that are not in front.
        p->SetListType(ltTreeList);
        p->SetSimpleList(QStringLiteral("Paint\nStain"));
        p->SetFixedSimpleList(true);
        p->SetParseFormulaInList(true);
        p->SetList(QStringLiteral("\\Lists\\Finishes"));
        p->SetListResultColumn(QStringLiteral("Code"));
        p->SetTreeList(QStringLiteral("\\Job"));
        p->SetListFromProperty(true);
        p->SetListShowSearch(true);
        p->SetListColumnAutoWidth(true);
        p->SetListVisibleColumnsInDropdown(QStringLiteral("Name\nCode"));
        p->SetListPropertiesToSet(QStringLiteral("Cost"));
        p->SetListShowOnlyTypes(QStringLiteral("Item"));
        p->SetListReturnFullPath(true);
        p->SetListShow1Level(true);
        p->SetPluginToExecute(QStringLiteral("\\Plugins\\Pick"));
        p->SetPluginToExecuteButtonCaption(QStringLiteral("Pick"));
        p->SetPluginToExecuteParams(QStringLiteral("x"));
        p->SetExpression(true);
        p->SetExpressionType(etBasic);
        p->SetRememberValue(true);
        p->SetParseFormula(false);
    });
    const QString stored = p->GetAsXML();
    whenModalOf<TEditPropertyForm>([](TEditPropertyForm* f) {
        // These states follow from the stored values: the property is an input, it is an
        // expression, its list kind is the tree and its value is stored on the parent.
        EXPECT_TRUE(f->txtInputCondition->isEnabled());
        EXPECT_TRUE(f->pnlExpressionType->isVisible());
        EXPECT_EQ(f->RzPageControl1->currentWidget(), f->tsTreeList);
        EXPECT_TRUE(f->rbStoreOnParent->isChecked());
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    NewChangeGroup(QStringLiteral("Edit Property"));
    TqvProperty* edited = p;
    EXPECT_TRUE(TEditPropertyForm::ExecuteEdit(edited));
    PostChanges();
    EXPECT_EQ(edited, p);
    // Compared as std::string because GoogleTest prints that as readable text when the two differ.
    EXPECT_EQ(p->GetAsXML().toStdString(), stored.toStdString());
}

// Pressing OK must not turn a property into something else just because the form cannot show it
// fully. The stream's kind is missing from the type box, and the page's "Image" holds a link
// instead of a picture of its own.
TEST_F(EditPropertyFormTest, KindsTheListDoesNotOfferAndAPagesPictureSurviveOk)
{
    TqvProperty* stream = nullptr;
    TqvPage* page = nullptr;
    WithoutUndo([&] {
        stream = Wall->Properties()->New(TqvStreamProperty::StaticClass(), QStringLiteral("Blob"), QString());
    });
    // A plan file's item holds the picture; its page's "Image" names it.
    NewChangeGroup(QStringLiteral("Add Pages"));
    // A single colour over the whole picture lets one pixel stand for all of it when the page is
    // drawn again at the end.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
    TqvTreeObject* plan = AddImageItem(JobItem, maIntoBottom, QStringLiteral("Plan"), &graphic);
    page = AddPageUnderImageItem(plan, QStringLiteral("Sheet 1"), 1);
    PostChanges();
    ASSERT_TRUE(page);
    TqvProperty* image = page->Properties()->ByName(QStringLiteral("Image"));
    ASSERT_TRUE(image);
    // Shows that the link works before the edit, so a failure further down can be put down to the
    // edit.
    ASSERT_TRUE(page->GetImage());
    const QString streamXML = stream->GetAsXML();
    const QString imageXML = image->GetAsXML();
    struct Case
    {
        TqvProperty* property;
        const char* shownKind;
    };
    for (const Case& c : {Case{stream, ""}, Case{image, "Large Image"}}) {
        SCOPED_TRACE(c.property->GetName().toStdString());
        whenModalOf<TEditPropertyForm>([&c](TEditPropertyForm* f) {
            // For the stream the box is empty. OK has to read that as keeping the present kind,
            // not as a choice.
            EXPECT_EQ(f->cmbType->currentText(), QString::fromLatin1(c.shownKind));
            QTest::mouseClick(f->btnOK, Qt::LeftButton);
        });
        NewChangeGroup(QStringLiteral("Edit Property"));
        TqvProperty* edited = c.property;
        EXPECT_TRUE(TEditPropertyForm::ExecuteEdit(edited));
        PostChanges();
        EXPECT_EQ(edited, c.property);
    }
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Blob")), stream);
    EXPECT_EQ(stream->ClassType(), TqvStreamProperty::StaticClass());
    EXPECT_EQ(stream->GetAsXML().toStdString(), streamXML.toStdString());
    // The formula must still be the relative link to the picture on the parent item.
    EXPECT_EQ(image->GetFormula(), QStringLiteral("..\\Image"));
    EXPECT_EQ(image->GetAsXML().toStdString(), imageXML.toStdString());
    // Drops what the page has buffered, so that GetImage has to follow the link again and cannot
    // answer with the picture from before the edit.
    page->ClearImageBuffers();
    std::shared_ptr<TqvGraphic> drawn = page->GetImage();
    ASSERT_TRUE(drawn);
    // An exact match is fair because PNG loses nothing.
    EXPECT_EQ(drawn->ToImage().pixel(5, 5), qRgb(10, 200, 30));
}

// ---- The List box over a database list --------------------------------------------------------

class EditPropertyListBoxTest : public PropertyDefinitionFixture
{
protected:
    // Adds to the base fixture a SQLite file with one table, a database list reading it, a plain
    // item beside that list, and a text property on the wall naming the list. The base runs first
    // because Data, Store and Wall are used here.
    void Build() override
    {
        PropertyDefinitionFixture::Build();
        DbFile = Data.filePath(QStringLiteral("finishes.db"));
        {
            // The block ends the lives of db and q before removeDatabase is called. Qt warns about
            // a connection that is still in use and leaves its queries unusable.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(DbFile);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (Code TEXT, Name TEXT, Cost REAL)")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO t VALUES ('P', 'Paint', 2.5), ('S', 'Stain', 3)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        WithoutUndo([&] {
            Lists = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Lists"));
            Finishes = TqvTreeObject::New<TqvADOList>(Lists, false, QString(), QStringLiteral("Finishes"));
            // The string has the form of an ADO connection, but its Data Source is the SQLite file
            // made above, and the columns expected in the tests are those of its table.
            Finishes->Properties()->SetValue(QStringLiteral("ConnectionString"),
                                             Value(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + DbFile));
            Finishes->Properties()->SetValue(QStringLiteral("SQL"), Value(QStringLiteral("SELECT * FROM t")));
            // A plain item and not a TqvADOList, so it can be chosen as a list but has no database
            // columns to offer.
            Plain = TqvTreeObject::New<TqvItem>(Lists, false, QString(), QStringLiteral("Colours"));
            Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("ListName"),
                                    QStringLiteral("Finishes"));
        });
        PostChanges();
    }
    // Counts the rows over a connection of its own, apart from the lists and data sets being
    // tested, so it tells what is really in the file.
    int Rows() const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(DbFile);
        // Stays -1 when the file does not open or the query gives no row, so a failure cannot pass
        // for an empty table.
        int n = -1;
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM t"), db);
            if (q.next())
                n = q.value(0).toInt();
            db.close();
        }
        // The handle is emptied first because removeDatabase wants no QSqlDatabase left that
        // refers to the connection. The query has already gone with the block above.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        return n;
    }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content.
    static QStringList Items(QListWidget* AList)
    {
        QStringList r;
        for (int i = 0; i < AList->count(); ++i)
            r << AList->item(i)->text();
        return r;
    }
    QString DbFile;
    TqvTreeObject* Lists = nullptr;
    TqvTreeObject* Finishes = nullptr;
    TqvTreeObject* Plain = nullptr;
};

TEST_F(EditPropertyListBoxTest, DatabaseListShowsItsColumnsAndAnotherListHidesThem)
{
    whenModalOf<TEditPropertyForm>([this](TEditPropertyForm* f) {
        // The list page has to be in front first, since widgets on a hidden page never count as
        // visible. The columns are still hidden at this point because no list has been named.
        f->cmbListType->setCurrentIndex(ltList);
        EXPECT_FALSE(f->lstColumns->isVisible());
        f->popupLists->setText(QStringLiteral("\\Lists\\Finishes"));
        EXPECT_TRUE(f->lstColumns->isVisible());
        EXPECT_TRUE(f->lblAvailableColumns->isVisible());
        // Sorted in the list, in field order in the result-column box.
        EXPECT_EQ(Items(f->lstColumns), QStringList({"Code", "Cost", "Name"}));
        QStringList result;
        for (int i = 0; i < f->txtListResultColumn->count(); ++i)
            result << f->txtListResultColumn->itemText(i);
        EXPECT_EQ(result, QStringList({"Code", "Name", "Cost"}));
        // A double click adds the column to the visible ones, on both pages.
        QListWidgetItem* cost = f->lstColumns->findItems(QStringLiteral("Cost"), Qt::MatchExactly).value(0);
        ASSERT_TRUE(cost);
        // The signal is emitted directly, which spares working out where the item lies on the
        // screen.
        emit f->lstColumns->itemDoubleClicked(cost);
        EXPECT_EQ(f->txtVisibleColumns->toPlainText(), QStringLiteral("Cost"));
        // A list of another kind hides the columns; no object changes nothing.
        f->popupLists->setText(QStringLiteral("\\Lists\\Colours"));
        EXPECT_FALSE(f->lstColumns->isVisible());
        f->popupLists->setText(QStringLiteral("\\Lists\\Nothing"));
        EXPECT_FALSE(f->lstColumns->isVisible());
        // A formula naming the list is evaluated against the item.
        f->popupLists->setText(QStringLiteral("\\Lists\\[ListName]"));
        // The wall's ListName is "Finishes", so the path becomes \Lists\Finishes and the columns
        // return after two paths that hid them.
        EXPECT_TRUE(f->lstColumns->isVisible());
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    TEditPropertyForm::ExecuteNew(Wall, QString());
    EXPECT_EQ(Rows(), 2);
    // The columns come from a query of the list's own, reading no row.
    std::unique_ptr<TqvDataSet> ds(static_cast<TqvADOList*>(Finishes)->MakeDataSet());
    // Repeats the column query without the form: it takes the connection and the statement from
    // the list's own data set, which ds owns. The fields come in table order, and the record count
    // is 0 although the table holds two rows.
    TqvQueryFieldsDataSet fields;
    fields.ConnectionString = static_cast<TqvQueryDataSet*>(ds.get())->ConnectionString;
    fields.SQL = static_cast<TqvQueryDataSet*>(ds.get())->SQL;
    fields.Open();
    EXPECT_EQ(fields.Fields, QStringList({"Code", "Name", "Cost"}));
    EXPECT_EQ(fields.RecordCount(), 0);
}

// Filling the column box means opening the list's statement, so merely choosing a list could
// change data. A DELETE must be stopped with one message that quotes it, leaving the box empty and
// both rows in place.
TEST_F(EditPropertyListBoxTest, AWritingStatementIsRefusedAndTheRowsStay)
{
    WithoutUndo([&] {
        Finishes->Properties()->SetValue(QStringLiteral("SQL"), Value(QStringLiteral("DELETE FROM t")));
    });
    whenModalOf<TEditPropertyForm>([&](TEditPropertyForm* f) {
        f->cmbListType->setCurrentIndex(ltList);
        f->popupLists->setText(QStringLiteral("\\Lists\\Finishes"));
        EXPECT_EQ(f->lstColumns->count(), 0);
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    TEditPropertyForm::ExecuteNew(Wall, QString());
    // Refused with a message before the database is reached.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("DELETE FROM t")));
    // Counted in the file itself, as an empty column box alone would not show that the statement
    // never ran.
    EXPECT_EQ(Rows(), 2);
}

// A path in the tree fills two boxes: the names of the properties found there and the values of
// Type. The wall gets its Type before the form opens, so "Wall Type" is the one entry expected.
TEST_F(EditPropertyListBoxTest, TreePathFillsPropertiesAndType)
{
    WithoutUndo([&] { Wall->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Wall Type"))); });
    whenModalOf<TEditPropertyForm>([this](TEditPropertyForm* f) {
        f->cmbListType->setCurrentIndex(ltTreeList);
        f->popupObjectTree->setText(QStringLiteral("\\House\\Wall"));
        const QStringList props = Items(f->lstAvailbleProperties);
        EXPECT_TRUE(props.contains(QStringLiteral("Length")));
        EXPECT_TRUE(props.contains(QStringLiteral("Area")));
        EXPECT_EQ(Items(f->lstTypes), QStringList({"Wall Type"}));
        // Makes sure that item(0) exists, since it is used without a check in the lines below.
        ASSERT_GT(f->lstAvailbleProperties->count(), 0);
        emit f->lstAvailbleProperties->itemDoubleClicked(f->lstAvailbleProperties->item(0));
        // Compared with the text of the item itself, so the test does not depend on which property
        // comes first.
        EXPECT_EQ(f->txtVisibleColumns2->toPlainText(), f->lstAvailbleProperties->item(0)->text());
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    TEditPropertyForm::ExecuteNew(Wall, QString());
}

} // namespace
