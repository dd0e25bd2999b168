// The editors of the remaining property kinds over a real root in a folder
// storage: the editor each kind gets, the colour cell, locks on the button
// editors, files embedded and stored, pictures loaded and drawn, plugins
// run, the type list, the path drop-down and the connection prompt.
#include "TempDataDir.h"
#include "WhenModal.h"
#include "base/qvFileChooserService.h"
#include "editing/editors/qvPathPopupEdit.h"
#include "editing/editors/qvPropertyEditorDelegate.h"
#include "editing/editors/qvPropertyEditors.h"
#include "editing/editors/qvTypePopupEdit.h"
#include "editing/editors/qvcxColorEdit.h"
#include "editing/editors/qvcxConnectionStringEdit.h"
#include "editing/editors/qvcxFileEdits.h"
#include "editing/editors/qvcxImageEdit.h"
#include "editing/editors/qvcxPluginEdit.h"
#include "editing/editors/qvcxScriptEdit.h"
#include "editing/qvConnectionStringForm.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberKinds.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvDBConnection.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QBuffer>
#include <QSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers the choosers with fixed paths and counts the questions.
class PathChooser : public IqvFileChooser
{
public:
    // The three choosers share one Asked count, so a single check of it covers whichever chooser a
    // button calls. A path that the test has not set comes back as a null QString.
    QString OpenFile(QObject*, const QString&) override
    {
        ++Asked;
        return File;
    }
    QString OpenPicture(QObject*, const QString&) override
    {
        ++Asked;
        return Picture;
    }
    QString ChooseFolder(QObject*, const QString&) override
    {
        ++Asked;
        return Folder;
    }
    // A test sets these before it clicks. They are handed back as they stand, without a look at
    // whether the file exists.
    QString File, Picture, Folder;
    int Asked = 0;
};

// Takes the place of the script editor: it keeps the objects it was asked to open, in order, and
// opens nothing. It holds bare pointers and owns none of them.
class EditorRecorder : public IqvScriptService
{
public:
    void OpenScriptEditor(TqvObject* AScriptProperty) override { Opened << AScriptProperty; }
    QList<TqvObject*> Opened;
};

// Opens a root in a temporary folder with one item under it and answers file questions through
// Chooser. A test adds a property with Add, gets its editor with Editor, clicks, and then looks at
// the property, the editor's text and the undo group.
class KindEditors : public ::testing::Test
{
protected:
    // The root comes first because the item is created under Root().
    void SetUp() override
    {
        InitializeRoot(Data.path());
        // The fixture is no user's command: it stays outside the undo history.
        WithoutUndo([this] { Item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Wall")); });
        // The service gets a pointer to a member of the fixture, so TearDown has to take it back
        // before the fixture is gone.
        SetFileChooser(&Chooser);
        Window.setLayout(new QVBoxLayout);
        Window.resize(400, 300);
    }
    // The editors refer to properties of the tree, so they are deleted while the root is still
    // open. Window is a member and would otherwise keep them until after FinalizeRoot.
    void TearDown() override
    {
        SetFileChooser(nullptr);
        Window.hide();
        // Each direct child deletes its own children. A recursive search would also list those
        // grandchildren, and they would be deleted twice.
        qDeleteAll(Window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        FinalizeRoot();
    }
    // Adds the property in a group of its own and posts it. A later CancelChanges then takes back
    // just what the editor did, and the property itself is still there to be looked up.
    TqvProperty* Add(TqvClass AClass, const QString& AName, const QString& AFormula = QString())
    {
        NewChangeGroup(QStringLiteral("Add Property"));
        TqvProperty* p = Item->Properties()->New(AClass, AName, AFormula);
        PostChanges();
        return p;
    }
    // The result is null when the factory made an editor of another class, which is why the tests
    // check it before use. The widget belongs to Window in either case.
    template <class T>
    T* Editor(TqvProperty* AProperty, bool AInplace = false)
    {
        QWidget* w = CreatePropertyEditor(AProperty->GetFormulaEditProperties(), &Window, AInplace);
        Window.layout()->addWidget(w);
        return qobject_cast<T*>(w);
    }

    // Data holds the root and Files the documents a user would pick. As they are separate folders,
    // a stored path that starts with Data shows that the file was copied into the storage.
    TempDataDir Data;
    TempDataDir Files;
    PathChooser Chooser;
    // Owned by the tree, not by the fixture. A test that closes and reopens the root has to assign
    // it again.
    TqvTreeObject* Item = nullptr;
    QWidget Window;
};

} // namespace

// Runs a table of property class, script language and list type against the class name of the
// editor. The script class shows that the class alone does not decide: with qvlBasic it gets a
// script editor, with qvlExecute a file name editor.
TEST_F(KindEditors, EachKindGetsItsEditor)
{
    const struct
    {
        TqvClass Class;
        // Used for script properties only; the other rows carry a value that is never applied.
        TScriptLanguage Language;
        TListType ListType;
        const char* Editor;
    } cases[] = {
        {TqvColorProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxColorEdit"},
        {TqvPathProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvPathPopupEdit"},
        {TqvTypeProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvTypePopupEdit"},
        {TqvImageProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxImageEdit"},
        {TqvLargeImageProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxImageEdit"},
        {TqvFileProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxFileEdit"},
        {TqvLargeFileProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxFileEdit"},
        {TqvFileNameProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxFilenameEdit"},
        {TqvFolderProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxFolderEdit"},
        {TqvScriptProperty::StaticClass(), qvlBasic, ltSimpleList, "TqvcxScriptEdit"},
        {TqvScriptProperty::StaticClass(), qvlExecute, ltSimpleList, "TqvcxFilenameEdit"},
        {TqvConnectionStringProperty::StaticClass(), qvlPascal, ltSimpleList, "TqvcxConnectionStringEdit"},
        {TqvTextProperty::StaticClass(), qvlPascal, ltExecutePlugin, "TqvcxExecutePluginEdit"},
    };
    // Numbers the trace and the property names P0, P1 and so on. The properties all stay on the
    // same item, so each needs a name of its own.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        TqvProperty* p = Add(c.Class, QStringLiteral("P%1").arg(i++));
        // The settings are changed before GetFormulaEditProperties is called, because the editor
        // is chosen from what that call returns.
        WithoutUndo([&] {
            if (auto* s = dynamic_cast<TqvScriptProperty*>(p))
                s->SetScriptLanguage(c.Language);
            p->SetListType(c.ListType);
        });
        // Made without a parent, so the unique_ptr is the only owner and the editor goes at the
        // end of each round.
        std::unique_ptr<QWidget> editor(CreatePropertyEditor(p->GetFormulaEditProperties(), nullptr));
        ASSERT_NE(editor, nullptr);
        // Compares the exact class name, so an editor of a derived class would fail here too.
        EXPECT_STREQ(editor->metaObject()->className(), c.Editor);
    }
}

// Follows the cell through three states: a text that is no colour, a colour picked and posted
// once, and a locked cell that does not open its picker.
TEST_F(KindEditors, ColourCellShowsTextOrColourAndPostsAPick)
{
    // A colour property with a formula that is no colour number gets the
    // formula editor; the cell may still be given such a text.
    TqvProperty* p = Add(TqvColorProperty::StaticClass(), QStringLiteral("Shade"), QStringLiteral("0"));
    auto* edit = Editor<TqvcxColorEdit>(p);
    ASSERT_NE(edit, nullptr);
    SetEditorValue(edit, QStringLiteral("abc"));
    // A text that is no number gives clNone, and ShowsColor is false because there is no colour to
    // paint.
    EXPECT_EQ(edit->SelectedColor(), clNone);
    EXPECT_FALSE(edit->ShowsColor());
    int posts = 0;
    ConnectImmediatePost(edit, &Window, [&posts] { ++posts; });
    // PickColor replaces the colour dialog, and returning true stands for OK. It is static and so
    // shared by every TqvColorEdit, which is why the test sets it back to nullptr at the end.
    TqvColorEdit::PickColor = [](QWidget*, TColor& AColor) {
        AColor = RGBToColor(255, 0, 0);
        return true;
    };
    edit->click();
    // Red sits in the lowest byte of the number, so RGB 255, 0, 0 is written as 255. The 65280
    // used below is 255 * 256, which is pure green.
    EXPECT_EQ(EditorValue(edit), QStringLiteral("255"));
    EXPECT_EQ(posts, 1);

    // A locked colour does not open.
    WithoutUndo([p] { p->SetUserLocked(true); });
    // The lock is set before this editor is made. It stops the picker but not SetEditorValue,
    // through which a host fills the cell.
    auto* locked = Editor<TqvcxColorEdit>(p);
    SetEditorValue(locked, QStringLiteral("65280"));
    EXPECT_FALSE(locked->DropDown());
    // The replaced picker is still in place and would have written 255, so the unchanged number
    // shows that it was not called.
    EXPECT_EQ(EditorValue(locked), QStringLiteral("65280"));
    TqvColorEdit::PickColor = nullptr;
}

TEST_F(KindEditors, ColourCellInAGridOpensThePickerAtOnce)
{
    // A one-cell grid whose value column edits the colour property.
    TqvProperty* p = Add(TqvColorProperty::StaticClass(), QStringLiteral("Color"), QStringLiteral("0"));
    // The grid belongs to Window, and the model and the delegate belong to the grid, so TearDown
    // frees them all with the window's children.
    auto* grid = new QTableView(&Window);
    auto* model = new QStandardItemModel(1, 1, grid);
    model->setData(model->index(0, 0), p->GetFormula());
    grid->setModel(model);
    auto* delegate = new TqvPropertyEditorDelegate(grid);
    // Asks the property for its settings at each edit instead of keeping a pointer, because the
    // property may free the earlier settings object at its next request.
    delegate->GetPropertiesForEdit = [p](const QModelIndex&) { return p->GetFormulaEditProperties(); };
    grid->setItemDelegate(delegate);
    Window.layout()->addWidget(grid);
    Window.show();
    int asked = 0;
    TqvColorEdit::PickColor = [&asked](QWidget*, TColor& AColor) {
        ++asked;
        AColor = clNone;
        return true;
    };
    grid->edit(model->index(0, 0));
    // The picker may open only once events are handled, so the check runs the event loop until the
    // count is 1 or the wait times out.
    QTRY_COMPARE(asked, 1);
    // 536870911 is 0x1FFFFFFF, the number of clNone. The value is already in the model although
    // nothing closed the cell by hand, so a pick is written back at once.
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("536870911"));
    TqvColorEdit::PickColor = nullptr;
}

// A user lock stops the buttons that would change a property. The script button still works, since
// it only opens the script in its editor.
TEST_F(KindEditors, LockedPropertiesRefuseFileButtonsButPluginAndScriptAct)
{
    EditorRecorder scripts;
    SetScriptService(&scripts);
    // The chooser gets real answers even though the editors are locked. Empty texts below then
    // come from the lock and not from a chooser with nothing to give.
    Chooser.File = Files.writeFile(QStringLiteral("a.txt"), "abc");
    Chooser.Folder = Files.path();
    auto locked = [this](TqvClass AClass, const QString& AName) {
        TqvProperty* p = Add(AClass, AName);
        WithoutUndo([p] { p->SetUserLocked(true); });
        return p;
    };
    TqvProperty* fileName = locked(TqvFileNameProperty::StaticClass(), QStringLiteral("Drawing"));
    TqvProperty* folder = locked(TqvFolderProperty::StaticClass(), QStringLiteral("Folder"));
    TqvProperty* file = locked(TqvFileProperty::StaticClass(), QStringLiteral("Datasheet"));
    for (TqvProperty* p : {fileName, folder, file}) {
        // The three editors share this base class, so one loop can click them all.
        auto* e = Editor<TqvcxCustomEdit>(p);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->ButtonCount(), 1);
        e->ClickButton(0);
        EXPECT_TRUE(e->text().isEmpty()) << p->GetName().toStdString();
    }
    EXPECT_EQ(Chooser.Asked, 0);
    // A loaded file goes into the property and not into the cell's text, so the empty text alone
    // would not prove that nothing was embedded.
    EXPECT_EQ(static_cast<TqvFileProperty*>(file)->Data(), nullptr);

    auto* script = static_cast<TqvScriptProperty*>(locked(TqvScriptProperty::StaticClass(), QStringLiteral("OnOpen")));
    auto* memo = Editor<TqvcxScriptEdit>(script);
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    ASSERT_EQ(memo->ButtonCount(), 1) << "the Edit button shows standalone too";
    EXPECT_EQ(memo->Button(0)->text(), QStringLiteral("Edit"));
    memo->ClickButton(0);
    EXPECT_EQ(scripts.Opened, QList<TqvObject*>{script});
    // The recorder lives on this test's stack, so the service must let go of it before the test
    // returns.
    SetScriptService(nullptr);

    // Unlocked, the file name and folder come back as if typed.
    WithoutUndo([&] {
        fileName->SetUserLocked(false);
        folder->SetUserLocked(false);
    });
    // Fresh editors are made for the unlocked properties; the locked ones from the loop remain in
    // the window until TearDown.
    auto* nameEdit = Editor<TqvcxFilenameEdit>(fileName);
    auto* folderEdit = Editor<TqvcxFolderEdit>(folder);
    nameEdit->ClickButton(0);
    folderEdit->ClickButton(0);
    EXPECT_EQ(nameEdit->text(), Chooser.File);
    EXPECT_TRUE(nameEdit->isModified());
    EXPECT_EQ(folderEdit->text(), Chooser.Folder);
}

// One click reads the chosen file into the property under a group named "File Load". One undo then
// takes back both the bytes and the file type and leaves the property in place.
TEST_F(KindEditors, FileEmbedsInItsOwnGroupAndOneUndoRemovesIt)
{
    auto* file = static_cast<TqvFileProperty*>(Add(TqvFileProperty::StaticClass(), QStringLiteral("Datasheet")));
    Chooser.File = Files.writeFile(QStringLiteral("datasheet.pdf"), "abc");
    auto* edit = Editor<TqvcxFileEdit>(file);
    ASSERT_NE(edit, nullptr);
    // The property is not locked, yet the text cannot be typed: a file gets in through the button
    // only.
    EXPECT_TRUE(edit->isReadOnly());
    edit->ClickButton(0);
    ASSERT_NE(file->Data(), nullptr);
    EXPECT_EQ(file->Data()->data(), QByteArray("abc"));
    // The type is the extension of the chosen name with its dot, so "datasheet.pdf" gives ".pdf".
    EXPECT_EQ(file->FileType(), QStringLiteral(".pdf"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("File Load"));
    // The cell shows the file type.
    Window.show();
    const QImage shot = edit->grab().toImage();
    bool drawn = false;
    // Walks along the middle row until it meets a dark pixel. Grey runs from 0 for black to 255
    // for white, so a value under 100 means that text was drawn there.
    for (int x = 0; x < shot.width() && !drawn; ++x)
        drawn = qGray(shot.pixel(x, shot.height() / 2)) < 100;
    EXPECT_TRUE(drawn);

    CancelChanges();
    // Looked up again by name, so the test does not depend on the undo keeping the same object.
    file = dynamic_cast<TqvFileProperty*>(Item->Properties()->ByName(QStringLiteral("Datasheet")));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Data(), nullptr);
    EXPECT_TRUE(file->FileType().isEmpty());
}

// Uses the same editor class as an embedded file, but here the bytes end up in a file of the
// folder storage, and the property tells where.
TEST_F(KindEditors, LargeFileLandsInTheFolderStorageUnderItsGuid)
{
    auto* large = static_cast<TqvLargeFileProperty*>(Add(TqvLargeFileProperty::StaticClass(), QStringLiteral("Plan")));
    Chooser.File = Files.writeFile(QStringLiteral("plan.dwg"), "drawing");
    auto* edit = Editor<TqvcxFileEdit>(large);
    ASSERT_NE(edit, nullptr);
    edit->ClickButton(0);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("File Load"));
    const QString stored = large->GetStorageFileLocation();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored.startsWith(Data.path())) << stored.toStdString();
    // The stored path carries the property's GUID, so two properties that load files of the same
    // name do not share a path.
    EXPECT_TRUE(stored.contains(large->GetGUID())) << stored.toStdString();
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("drawing"));
    // Closed before the undo, because Windows may refuse to remove or replace a file that is still
    // open.
    f.close();

    CancelChanges();
    large = dynamic_cast<TqvLargeFileProperty*>(Item->Properties()->ByName(QStringLiteral("Plan")));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->FileType().isEmpty());
}

// A standalone image editor has no button and loads on a double click, while a cell editor has
// one. The test then checks the picture by its pixels, undoes the load and tries again with a
// lock.
TEST_F(KindEditors, PictureLoadsIntoTheImagePropertyAndIsDrawnInTheCell)
{
    auto* image = static_cast<TqvImageProperty*>(Add(TqvImageProperty::StaticClass(), QStringLiteral("Photo")));
    // Smaller than the 140 by 100 editor on purpose. Centred, it covers about x 55 to 84 and y 40
    // to 59, so the middle is red and a corner is not.
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    Chooser.Picture = Files.filePath(QStringLiteral("red.png"));
    // The format follows from the ".png" suffix. PNG is lossless, so the red read back later is
    // exactly 0xFF0000.
    ASSERT_TRUE(red.save(Chooser.Picture));

    auto* standalone = Editor<TqvcxImageEdit>(image);
    ASSERT_NE(standalone, nullptr);
    EXPECT_EQ(standalone->ButtonCount(), 0);
    EXPECT_EQ(standalone->size(), QSize(140, 100));
    auto* cell = Editor<TqvcxImageEdit>(image, true);
    EXPECT_EQ(cell->ButtonCount(), 1);

    Window.show();
    // The click and the grab need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QTest::mouseDClick(standalone, Qt::LeftButton, Qt::NoModifier, QPoint(70, 50));
    EXPECT_EQ(Chooser.Asked, 1);
    ASSERT_NE(image->Image(), nullptr);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Image Load"));
    const QImage shot = standalone->grab().toImage();
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF, 0xFF0000u);
    // Drawn at its own size: the corner of the box stays unpainted.
    EXPECT_NE(shot.pixel(8, 8) & 0xFFFFFF, 0xFF0000u);

    CancelChanges();
    image = dynamic_cast<TqvImageProperty*>(Item->Properties()->ByName(QStringLiteral("Photo")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Image(), nullptr);

    // A read-only editor does not load on a double click.
    WithoutUndo([image] { image->SetUserLocked(true); });
    auto* locked = Editor<TqvcxImageEdit>(image);
    QTest::mouseDClick(locked, Qt::LeftButton, Qt::NoModifier, QPoint(70, 50));
    // The count still includes the one question from the first double click, so 1 means that the
    // locked editor asked nothing.
    EXPECT_EQ(Chooser.Asked, 1);
    EXPECT_EQ(image->Image(), nullptr);
}

// A comma splits unless it stands between single quotes, and the quotes themselves are dropped.
// Inside them a doubled quote gives one quote, so 'it''s' becomes it's. Spaces do not split, and a
// comma at the end adds one more item, so "a," gives two.
TEST(PluginParameters, CommasOutsideSingleQuotesSplit)
{
    const struct
    {
        const char* Text;
        QStringList Items;
    } cases[] = {
        {"a,'b,c',d", {"a", "b,c", "d"}},
        {"a", {"a"}},
        {"a b,c", {"a b", "c"}},
        {"'it''s',x", {"it's", "x"}},
        {"a,", {"a", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginParameters(QString::fromLatin1(c.Text)), c.Items) << c.Text;
}

// Takes the plugin button through its stages: no plugin, a plugin without "Run", then a working
// one whose result becomes the formula and is undone in one step.
TEST_F(KindEditors, PluginResultBecomesTheFormulaInOneUndoStep)
{
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Count"), QStringLiteral("1"));
    NewChangeGroup(QStringLiteral("Plugin Settings"));
    p->SetListType(ltExecutePlugin);
    // The path is taken from the "Plugins" folder under the root, with one backslash between the
    // folder and the item.
    p->SetPluginToExecute(QStringLiteral("Tools\\Counter"));
    // Splits into 39 and a,b because the second comma is quoted. They become A and B of the script
    // below, which gives 39 + 3 = 42.
    p->SetPluginToExecuteParams(QStringLiteral("39,'a,b'"));
    PostChanges();
    auto* edit = Editor<TqvcxExecutePluginEdit>(p);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Button(0)->text(), QString()) << "an ellipsis without a caption";

    // No plugin yet: "Plugins" is made, nothing else happens.
    EXPECT_FALSE(edit->ExecutePlugin());
    TqvTreeObject* plugins = Root()->Items()->ByName(QStringLiteral("Plugins"));
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(p->GetFormula(), QStringLiteral("1"));

    NewChangeGroup(QStringLiteral("Add Plugin"));
    TqvTreeObject* tools = TqvTreeObject::New<TqvFolder>(plugins, false, QStringLiteral("Folder"), QStringLiteral("Tools"));
    TqvTreeObject* counter = TqvTreeObject::New<TqvItem>(tools, false, QString(), QStringLiteral("Counter"));
    PostChanges();
    // A plugin without "Run" does nothing.
    EXPECT_FALSE(edit->ExecutePlugin());
    EXPECT_EQ(p->GetFormula(), QStringLiteral("1"));

    NewChangeGroup(QStringLiteral("Add Run"));
    // The parameters reach the script as text, hence StrToInt for A. Their names are set
    // separately and take the values in order.
    auto* run = static_cast<TqvScriptProperty*>(counter->Properties()->New(
        TqvScriptProperty::StaticClass(), QStringLiteral("Run"), QStringLiteral("Result := StrToInt(A) + Length(B);")));
    run->SetParameters(QStringLiteral("A,B"));
    PostChanges();
    // Locked or not, the button runs it.
    WithoutUndo([p] { p->SetUserLocked(true); });
    int posts = 0;
    ConnectImmediatePost(edit, &Window, [&posts] { ++posts; });
    edit->ClickButton(0);
    EXPECT_EQ(p->GetFormula(), QStringLiteral("42"));
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    EXPECT_EQ(posts, 1);
    // The run has its own group, so the undo brings back the formula 1 and leaves the plugin and
    // its script, which were posted earlier.
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Execute Plugin"));
    CancelChanges();
    EXPECT_EQ(p->GetFormula(), QStringLiteral("1"));

    // The caption replaces the ellipsis.
    WithoutUndo([p] { p->SetPluginToExecuteButtonCaption(QStringLiteral("Count")); });
    auto* captioned = Editor<TqvcxExecutePluginEdit>(p);
    EXPECT_EQ(captioned->Button(0)->text(), QStringLiteral("Count"));
}

// A type whose name starts with an underscore is listed under its full name and also without the
// underscore. "_Wall" would add a second "Wall" beside the real type, but each name appears once,
// so three types give four entries.
TEST_F(KindEditors, TypeListHoldsEveryTypeOnceSortedWithUnderscoreNamesTwice)
{
    NewChangeGroup(QStringLiteral("Types"));
    auto* types = Root()->Items()->FindOrNew(QStringLiteral("Types"), TqvFolder::StaticClass());
    auto* hidden = Root()->Items()->FindOrNew(QStringLiteral("_Types"), TqvFolder::StaticClass());
    TqvTreeObject::New<TqvItem>(types, false, QString(), QStringLiteral("Wall"));
    TqvTreeObject::New<TqvItem>(hidden, false, QString(), QStringLiteral("_Note"));
    TqvTreeObject::New<TqvItem>(hidden, false, QString(), QStringLiteral("_Wall"));
    PostChanges();
    QStringList names;
    for (const TqvTypeEntry& e : TypePopupEntries(Root()))
        names << e.Name;
    // The underscore sorts after the capital letters, so the full names of the hidden types come
    // last.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Note"), QStringLiteral("Wall"), QStringLiteral("_Note"),
                                  QStringLiteral("_Wall")}));

    TqvProperty* p = Add(TqvTypeProperty::StaticClass(), QStringLiteral("Kind"));
    auto* combo = Editor<TqvTypePopupEdit>(p);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->maxVisibleItems(), 30);
    // "Note" stands for the type "_Note".
    EXPECT_EQ(combo->TypeObject(0)->GetName(), QStringLiteral("_Note"));
    SetEditorValue(combo, QStringLiteral("Wall"));
    EXPECT_EQ(EditorValue(combo), QStringLiteral("Wall"));
}

TEST_F(KindEditors, PathDropDownGivesTheFullPathByClickOrEnterAndLoadsBranchesWhenExpanded)
{
    NewChangeGroup(QStringLiteral("Tree"));
    auto* jobs = TqvTreeObject::New<TqvFolder>(Root(), false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
    auto* house = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    TqvTreeObject::New<TqvItem>(house, false, QString(), QStringLiteral("Roof"));
    PostChanges();
    // Read again from the storage: the job's children wait on disk.
    FinalizeRoot();
    // Every tree pointer taken before this point is dead, Item among them, so it is created again
    // on the next line.
    InitializeRoot(Data.path());
    WithoutUndo([this] { Item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Wall")); });
    QList<TqvTreeObject*> loaded;
    // A copy of the current hook, taken by value. The wrapper needs it to do the real loading
    // after it has noted the object, and the end of the test needs it to put the hook back.
    const auto hook = TreeHooks().LoadChildrenList;
    TreeHooks().LoadChildrenList = [&loaded, hook](TqvTreeObject* AObject) {
        loaded << AObject;
        if (hook)
            hook(AObject);
        else
            AObject->SetChildListLoaded(true);
    };

    TqvProperty* p = Add(TqvPathProperty::StaticClass(), QStringLiteral("Where"));
    auto* edit = Editor<TqvPathPopupEdit>(p);
    ASSERT_NE(edit, nullptr);
    int posts = 0;
    ConnectImmediatePost(edit, &Window, [&posts] { ++posts; });
    Window.show();
    edit->DropDown();
    ASSERT_TRUE(edit->DroppedDown());
    TqvcxTreeList* tree = edit->TreeList();
    TqvcxTreeListNode* rootNode = tree->Root()->GetNodeItem(0);
    ASSERT_NE(rootNode, nullptr);
    TqvcxTreeListNode* jobsNode = rootNode->FindChildWithTreeObject(Root()->FindChild(QStringLiteral("Jobs")), false);
    ASSERT_NE(jobsNode, nullptr);
    TqvTreeObject* jobsObject = jobsNode->GetTreeObject();
    // The expand button is there although the children have not been read, so the tree shows it
    // without loading the branch.
    EXPECT_FALSE(loaded.contains(jobsObject)) << "a collapsed branch is not read";
    EXPECT_TRUE(jobsNode->HasButton());

    tree->expand(tree->IndexOfNode(jobsNode));
    EXPECT_TRUE(loaded.contains(jobsObject));
    ASSERT_EQ(jobsNode->Count(), 1);
    TqvcxTreeListNode* houseNode = jobsNode->GetNodeItem(0);
    // Expanding "Jobs" reads one level. House now has a node, but its own children are still
    // unread.
    EXPECT_EQ(loaded.count(houseNode->GetTreeObject()), 0);

    // Enter on the focused node.
    tree->SetFocusedNode(houseNode);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(edit->DroppedDown());
    // The path starts with a backslash and leaves out the root's own name.
    EXPECT_EQ(edit->text(), QStringLiteral("\\Jobs\\House"));
    EXPECT_EQ(posts, 1);

    // A click on the same node gives the same text.
    edit->clear();
    edit->DropDown();
    tree->expand(tree->IndexOfNode(tree->Root()->GetNodeItem(0)->FindChildWithTreeObject(jobsObject, false)));
    // The nodes are looked up again through the tree object, so the test does not rely on nodes
    // from the first drop-down. The branch is expanded first because a row under a collapsed one
    // has no rectangle to click.
    TqvcxTreeListNode* again = tree->Root()->GetNodeItem(0)->FindChildWithTreeObject(jobsObject, false)->GetNodeItem(0);
    const QRect row = tree->visualRect(tree->IndexOfNode(again));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(edit->text(), QStringLiteral("\\Jobs\\House"));
    EXPECT_EQ(posts, 2);
    // The wrapper refers to the local list of loaded objects, so it must not stay in place after
    // the test.
    TreeHooks().LoadChildrenList = hook;
}

TEST_F(KindEditors, ConnectionPromptReturnsATextTheDatabaseOpens)
{
    const QString db = Files.filePath(QStringLiteral("list.mdb"));
    ASSERT_TRUE(CreateAccessDatabase(db));
    Chooser.File = db;
    TqvProperty* p = Add(TqvConnectionStringProperty::StaticClass(), QStringLiteral("Source"));
    auto* edit = Editor<TqvcxConnectionStringEdit>(p);
    ASSERT_NE(edit, nullptr);
    int posts = 0;
    ConnectImmediatePost(edit, &Window, [&posts] { ++posts; });
    // Set up before the click, because ClickButton does not return until the prompt is closed.
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TConnectionStringForm*>(w);
        ASSERT_NE(form, nullptr);
        form->findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
        form->accept();
    });
    edit->ClickButton(0);
    const QString text = edit->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source="))) << text.toStdString();
    EXPECT_EQ(posts, 1);
    // The prompt's text has to be enough by itself to open the database, which is why a real file
    // was created above.
    EXPECT_NO_THROW(TqvDBConnection(text, true));

    // Server fields travel both ways; the password only in the text.
    TConnectionStringForm form;
    form.SetConnectionString(QStringLiteral("Host=db.local;Port=5433;Database=takeoff;User ID=est;Password=s3;"));
    EXPECT_EQ(form.edtHost->text(), QStringLiteral("db.local"));
    EXPECT_EQ(form.edtPort->value(), 5433);
    EXPECT_EQ(form.edtUser->text(), QStringLiteral("est"));
    // Typed at the end of the field as a user would, so "takeoff" becomes "takeoff2". The text
    // that the form then builds is parsed again to compare its parts.
    QTest::keyClicks(form.edtDatabase, QStringLiteral("2"));
    const TqvDBTarget t = TranslateConnectionString(form.ConnectionString());
    EXPECT_EQ(t.Kind, dbkPostgreSQL);
    EXPECT_EQ(t.DatabaseName, QStringLiteral("takeoff2"));
    EXPECT_EQ(t.Password, QStringLiteral("s3"));
}

TEST_F(KindEditors, ConnectionEditorWithoutAPropertyPromptsAndAnUnchangedTextPostsNothing)
{
    // Made directly and not by the factory, so it has no property behind it. It is destroyed at
    // the end of the test and leaves its parent by itself.
    TqvcxConnectionStringEdit edit(&Window);
    // Names another provider than the one the prompt writes after a browse, and has an extra part.
    // A text built anew from the fields would hardly match it, so this shows that OK without a
    // change returns the original.
    const QString before = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Extra=1");
    edit.setText(before);
    edit.setModified(false);
    int posts = 0;
    QObject::connect(&edit, &TqvcxConnectionStringEdit::PostValue, [&posts] { ++posts; });
    bool prompted = false;
    whenModal([&prompted](QWidget* w) {
        prompted = qobject_cast<TConnectionStringForm*>(w) != nullptr;
        static_cast<QDialog*>(w)->accept();
    });
    edit.ClickButton(0);
    EXPECT_TRUE(prompted);
    EXPECT_EQ(edit.text(), before);
    EXPECT_FALSE(edit.isModified());
    EXPECT_EQ(posts, 0);
}
