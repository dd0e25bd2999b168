// The settings work area's storage list and plugin tools over a real root
// folder storage and real storage folders: which storages are listed and
// which can be removed, the colour swatch drawn from COLOR, Remove taking
// the storage object only (its folder untouched) in one undoable group, a
// storage added later placed by its order index, New running the wizard,
// the plugin buttons following the plugin tools service, and the upload
// address handed to the web browser.
#include "../../shell/ShellTestScope.h"
#include "FileDialogAnswer.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"
#include "editing/NewStorageForm.h"
#include "editing/PropertiesForm.h"
#include "editing/qvInputPanel.h"
#include "editing/settings/SettingsForm.h"
#include "editing/settings/qvPluginStoreUpload.h"
#include "base/qvPluginPackages.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/MainUnit.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

// Describes a folder tree as sorted text so that two moments can be compared with ==. Each entry
// gives its relative path, and a readable file also the SHA-1 of its content, so an added,
// removed, renamed or edited file changes the result. Directories count by path alone.
QStringList Listing(const QString& AFolder)
{
    QStringList r;
    // Hidden entries are included, so a dot file that appears or goes also shows in the
    // comparison.
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString line = QDir(AFolder).relativeFilePath(path);
        if (it.fileInfo().isFile()) {
            QFile f(path);
            // A file that cannot be opened stays in the list with its path and no hash.
            if (f.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ') +
                        QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        r << line;
    }
    // QDirIterator promises no order, so without the sort two equal trees could give different
    // lists.
    r.sort();
    return r;
}

// A ZIP archive with one entry and the comment.
void WriteZip(const QString& AFileName, const QByteArray& AComment)
{
    int error = 0;
    // ZIP_TRUNCATE drops what an existing file of that name held, so the archive ends up with the
    // one entry below.
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A fatal assertion in a helper leaves only the helper: the calling test is marked as failed
    // but runs on.
    ASSERT_NE(z, nullptr);
    static const char body[] = "<Item/>";
    // libzip reads the buffer only in zip_close, so the body must live until then; it is static,
    // and the last argument 0 tells libzip not to free it. The size leaves out the terminating
    // zero: 7 bytes for <Item/>.
    zip_source_t* src = zip_source_buffer(z, body, sizeof(body) - 1, 0);
    ASSERT_GE(zip_file_add(z, "XMLData.XML", src, ZIP_FL_OVERWRITE), 0);
    if (!AComment.isEmpty()) {
        // The ZIP format holds the comment length in 16 bits, hence the cast; a comment must stay
        // below 65536 bytes.
        ASSERT_EQ(zip_set_archive_comment(z, AComment.constData(), zip_uint16_t(AComment.size())), 0);
    }
    // The archive is written to disk here, not by the calls before.
    ASSERT_EQ(zip_close(z), 0);
}

// Stands in for the web browser: QDesktopServices hands it the addresses that would otherwise be
// opened on the desktop. The handler is registered by the slot's name, so "open" must stay a slot
// and keep its name in step with SetUp.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& AUrl) { Opened << AUrl; }

public:
    QList<QUrl> Opened;
};

// Plugin tools as the plugin subsystem would install them.
class RecordingPluginPackages : public IqvPluginPackages
{
public:
    bool ManagerAvailable() override { return true; }
    void ExecuteManager() override { ++Managers; }
    bool PackagesAvailable() override { return true; }
    // Plays a user who exported to ExportFile and asked for the upload: both answers go back
    // through the reference parameters, and the result true reports that the export took place.
    bool ExecuteExport(QString& AFileName, bool& AUpload) override
    {
        AFileName = ExportFile;
        AUpload = true;
        return true;
    }
    void ExecuteImport(const QString& AFileName) override { Imported << AFileName; }
    int Managers = 0;
    QString ExportFile;
    QStringList Imported;
};

class SettingsStoragesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests read the last change group and the undo name through free functions, not
        // through the fixture, so groups of an earlier test would show up in them.
        ResetChangeGroups();
        InstallPropertyEditing();
        // "file" is caught along with the web schemes, so that a file address opened by mistake is
        // recorded and fails the test instead of passing unseen.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &Opener, "open");
    }
    void TearDown() override
    {
        // Opener is a member and dies with the fixture, so its handlers are taken out first.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        // Main is still null in a test that never called Create; deleting null does nothing.
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
        // The plugin tools are registered outside the fixture, so they are taken out here; the
        // next test expects to begin with disabled plugin buttons.
        SetPluginPackages(nullptr);
    }
    TSettingsForm* Create()
    {
        Main = TMainForm::CreateMainForm();
        // A maximised or full screen window would not keep the size set next.
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1100, 760);
        Form = TqvDockForm::Create<TSettingsForm>(Main);
        Main->show();
        Form->show();
        // Lets the pending show, layout and paint events run, so that the tests can measure cells
        // and grab pictures straight after.
        QApplication::processEvents();
        return Form;
    }
    // Looked up afresh on each call, so no test holds on to a pointer to the folder.
    static TqvTreeObject* Storages() { return RootObject()->Items()->ByName(QStringLiteral("Storages")); }
    // A folder storage under \Storages in a posted group of its own; with a
    // folder it gets "Jobs" holding one job, written there.
    static TqvTreeObject* AddStorage(const QString& AName, const QString& AFolder = QString(), double AOrder = NOT_SET)
    {
        NewChangeGroup(QStringLiteral("Test Storage"));
        // Made without a parent and joined to the list further down, so that its order index is
        // already set when the open form hears of it.
        TqvTreeObject* s = TqvTreeObject::New(TqvFolderStorage::StaticClass(), nullptr, false, QString(), AName);
        if (AOrder != NOT_SET)
            s->SetOrderIndex(AOrder);
        Storages()->Items()->Add(s);
        if (!AFolder.isEmpty()) {
            // The folder is set before the jobs are made below it, as they are to be written
            // there.
            s->Properties()->SetValue(QStringLiteral("Folder"), Value(AFolder), TqvFolderProperty::StaticClass());
            TqvTreeObject* jobs = TqvTreeObject::New(TqvFolder::StaticClass(), s, false, QString(), QStringLiteral("Jobs"));
            TqvTreeObject::New(TqvItem::StaticClass(), jobs, false, QString(), QStringLiteral("Job A"));
        }
        // Closes the group. The Remove test lists the disk folder right after this method returns,
        // so the jobs must be written by then.
        PostChanges();
        return s;
    }
    QStringList NodeNames() const
    {
        QStringList r;
        TqvcxTreeListNode* top = Form->tlDataStorage->Root();
        for (int i = 0; i < top->Count(); ++i)
            r << (top->Item(i)->GetTreeObject() ? top->Item(i)->GetTreeObject()->GetName() : QStringLiteral("<none>"));
        return r;
    }
    // Focuses the first row of that name. FAIL leaves only this method, so after a miss the test
    // goes on with the old focus.
    void Focus(const QString& AName)
    {
        TqvcxTreeListNode* top = Form->tlDataStorage->Root();
        for (int i = 0; i < top->Count(); ++i)
            if (top->Item(i)->GetTreeObject() && top->Item(i)->GetTreeObject()->GetName() == AName) {
                Form->tlDataStorage->SetFocusedNode(top->Item(i));
                return;
            }
        FAIL() << "no node " << AName.toStdString();
    }

    // Members are built in this order and destroyed in reverse: Shell is the last to come and the
    // first to go.
    ScriptedDialogService Dialogs;
    UrlRecorder Opener;
    TempDataDir Files;
    TMainForm* Main = nullptr;
    TSettingsForm* Form = nullptr;
    ShellTestScope Shell;
};

// ---- The list ------------------------------------------------------------------------------------

TEST_F(SettingsStoragesTest, TheListShowsEveryStorageButTheTemporaryOneAndLocalCannotBeRemoved)
{
    // "$ACTemp" must be left out of the list. "lo cal" is listed but counts as LOCAL when it comes
    // to removing: letter case and the blank make no difference.
    for (const char* name : {"LOCAL", "$ACTemp", "lo cal", "Office"})
        AddStorage(QLatin1String(name));
    Create();
    EXPECT_EQ(NodeNames(), (QStringList{QStringLiteral("LOCAL"), QStringLiteral("lo cal"), QStringLiteral("Office")}));
    EXPECT_EQ(Form->tlDataStorage->Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    struct Case
    {
        const char* Name;
        bool Removable;
    };
    for (const Case c : {Case{"LOCAL", false}, Case{"lo cal", false}, Case{"Office", true}}) {
        SCOPED_TRACE(c.Name);
        // The buttons follow the focused row, so each case moves the focus before it reads them.
        Focus(QLatin1String(c.Name));
        EXPECT_TRUE(Form->btnDSNew->isEnabled());
        EXPECT_TRUE(Form->btnDSProperties->isEnabled());
        EXPECT_EQ(Form->btnDSRemove->isEnabled(), c.Removable);
    }
    // Asked anyway (a script, a stale button), LOCAL stays.
    Focus(QStringLiteral("LOCAL"));
    // The handler is called directly because click() does nothing on a disabled button. That no
    // dialog was asked for shows that it gives up before the question.
    Form->btnDSRemoveClick();
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_NE(Storages()->Items()->ByName(QStringLiteral("LOCAL")), nullptr);
}

// Each storage row shows a picture in its image area, and each plugin
// command of the ribbon shows one, as the other ribbons' commands do.
TEST_F(SettingsStoragesTest, StorageRowsAndPluginCommandsShowPictures)
{
    AddStorage(QStringLiteral("LOCAL"));
    AddStorage(QStringLiteral("Office"));
    Create();
    TqvcxTreeList* list = Form->tlDataStorage;
    // The highlight of a current or selected row would differ from the background and be counted
    // as picture.
    list->setCurrentIndex(QModelIndex());
    list->clearSelection();
    QApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor background = list->palette().color(QPalette::Base);
    TqvcxTreeListNode* top = list->Root();
    ASSERT_EQ(top->Count(), 2);
    for (int i = 0; i < top->Count(); ++i) {
        SCOPED_TRACE(i);
        // visualRect gives viewport coordinates, which fit the grab because that is taken of the
        // viewport too.
        const QRect cell = list->visualRect(list->IndexOfNode(top->Item(i), 0));
        int marked = 0;
        // Only the 20 pixels at the cell's left edge are scanned, where the image belongs. An
        // empty strip counts 0; more than 20 differing pixels are asked for, so a few stray ones
        // do not pass.
        for (int x = cell.left(); x < cell.left() + 20; ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (shot.rect().contains(x, y) && QColor(shot.pixel(x, y)) != background)
                    ++marked;
        EXPECT_GT(marked, 20);
    }
    for (QToolButton* b : {Form->btnPluginManager, Form->btnExportPluginPackage, Form->btnImportPluginPackage,
                           Form->btnUploadToStore}) {
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->icon().pixmap(QSize(32, 32)).isNull()) << b->objectName().toStdString();
    }
}

TEST_F(SettingsStoragesTest, TheColourCellShowsASwatchOnlyForAColourOfZeroOrMore)
{
    // The cases lie around the limit: no COLOR at all, -1 just below it, 0 which is black and a
    // real colour, and a positive value.
    TqvTreeObject* none = AddStorage(QStringLiteral("No Colour"));
    TqvTreeObject* minus = AddStorage(QStringLiteral("Minus One"));
    TqvTreeObject* black = AddStorage(QStringLiteral("Black"));
    TqvTreeObject* red = AddStorage(QStringLiteral("Red"));
    Q_UNUSED(none);
    WithoutUndo([&] {
        minus->Properties()->SetValue(QStringLiteral("Color"), Value(-1), TqvNumberProperty::StaticClass());
        black->Properties()->SetValue(QStringLiteral("Color"), Value(0), TqvNumberProperty::StaticClass());
        // Colour integers hold blue in the high byte: $0000FF is red.
        red->Properties()->SetValue(QStringLiteral("Color"), Value(0x0000FF), TqvNumberProperty::StaticClass());
    });
    Create();
    // Wide enough to keep the two sampled points apart: in a cell of 40 pixels the centre is 19
    // from the left edge, the frame 4.
    Form->tlDataStorage->setColumnWidth(1, 40);
    // Nothing focused: the swatches are drawn on the list's own background.
    Form->tlDataStorage->setCurrentIndex(QModelIndex());
    Form->tlDataStorage->clearSelection();
    QApplication::processEvents();
    const QImage shot = Form->tlDataStorage->viewport()->grab().toImage();
    const QColor background = Form->tlDataStorage->palette().color(QPalette::Base);
    struct Case
    {
        const char* Name;
        QColor Centre;
    };
    // Red also proves the byte order: read as red-green-blue, 0x0000FF would draw blue.
    for (const Case c : {Case{"No Colour", background}, Case{"Minus One", background}, Case{"Black", QColor(Qt::black)},
                         Case{"Red", QColor(Qt::red)}}) {
        SCOPED_TRACE(c.Name);
        // The row is looked up by name, so the test does not depend on the list's order; a missing
        // name gives -1 and stops at the assertion.
        int row = int(NodeNames().indexOf(QLatin1String(c.Name)));
        ASSERT_GE(row, 0);
        const QRect cell = Form->tlDataStorage->visualRect(Form->tlDataStorage->Model()->index(row, 1));
        ASSERT_TRUE(cell.isValid());
        // Cell positions are in logical pixels, the picture in device pixels. At a ratio of 2, the
        // point (60, 10) is read at (120, 20).
        const QPoint centre = cell.center() * shot.devicePixelRatio();
        EXPECT_EQ(QColor(shot.pixel(centre)).rgb(), c.Centre.rgb());
        if (c.Centre != background) {
            // The frame: $C0C0C0 four pixels in from the cell's left edge.
            const QPoint frame(cell.left() + 4, cell.center().y());
            EXPECT_EQ(QColor(shot.pixel(frame * shot.devicePixelRatio())).rgb(), QColor(0xC0, 0xC0, 0xC0).rgb());
        }
    }
    shot.save(Files.filePath(QStringLiteral("storages.png")));
}

TEST_F(SettingsStoragesTest, RemoveTakesTheStorageObjectOnlyAndOneUndoBringsItBackWithItsJobs)
{
    TempDataDir folder;
    TqvTreeObject* office = AddStorage(QStringLiteral("Office"), folder.path());
    // The GUID is kept because the object pointer must not be used after the removal, and undo
    // need not bring back the same pointer.
    const QString guid = office->GetGUID();
    const QStringList onDisk = Listing(folder.path());
    // Guards the comparison further down: two empty listings would be equal and prove nothing.
    ASSERT_FALSE(onDisk.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("Jobs"))));
    Create();
    ASSERT_EQ(NodeNames(), QStringList{QStringLiteral("Office")});

    // No keeps it.
    Focus(QStringLiteral("Office"));
    // The answer is scripted before the click, since the question is asked and answered while
    // click() runs.
    Dialogs.answer(mrNo);
    Form->btnDSRemove->click();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure you want to remove this storage?"));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtConfirmation);
    EXPECT_NE(Storages()->Items()->ByGUID(guid), nullptr);

    Dialogs.answer(mrYes);
    Form->btnDSRemove->click();
    EXPECT_EQ(Storages()->Items()->ByGUID(guid), nullptr);
    EXPECT_TRUE(NodeNames().isEmpty());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Remove Storage"));
    EXPECT_FALSE(ChangeGroupList()->Last()->Open()) << "posted";
    // Only the storage's removal is in the group: its jobs were not removed.
    EXPECT_EQ(ChangeGroupList()->Last()->Count(), 1);
    // The listing holds content hashes, so the files were neither deleted nor rewritten.
    EXPECT_EQ(Listing(folder.path()), onDisk);

    // The removal group is already posted, so this call takes back a finished group, not an open
    // one.
    CancelChanges();
    TqvTreeObject* back = Storages()->Items()->ByGUID(guid);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(NodeNames(), QStringList{QStringLiteral("Office")});
    TqvTreeObject* jobs = back->Items()->ByName(QStringLiteral("Jobs"));
    ASSERT_NE(jobs, nullptr);
    // The folder that came back may not hold its children yet, so they are asked for before they
    // are counted.
    jobs->ChildListNeeded();
    ASSERT_EQ(jobs->Items()->Count(), 1);
    EXPECT_EQ(jobs->Items()->GetItem(0)->GetName(), QStringLiteral("Job A"));
}

TEST_F(SettingsStoragesTest, AStorageAddedLaterLandsByItsOrderIndex)
{
    AddStorage(QStringLiteral("First"), QString(), 1);
    AddStorage(QStringLiteral("Third"), QString(), 3);
    Create();
    ASSERT_EQ(NodeNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Third")}));
    // Added last but with index 2: appending would give First, Third, Second, so only placing by
    // index passes. The first test covers the other path, where "$ACTemp" exists before the form
    // and is left out.
    AddStorage(QStringLiteral("Second"), QString(), 2);
    EXPECT_EQ(NodeNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
    // Without an order index: last. A temporary storage made now is listed too.
    AddStorage(QStringLiteral("$ACTemp"));
    EXPECT_EQ(NodeNames().constLast(), QStringLiteral("$ACTemp"));
    // A rename shows at once.
    TqvTreeObject* second = Storages()->Items()->ByName(QStringLiteral("Second"));
    NewChangeGroup(QStringLiteral("Rename"));
    second->SetName(QStringLiteral("Branch"));
    PostChanges();
    EXPECT_EQ(Form->tlDataStorage->Root()->Item(1)->Values(0).toString(), QStringLiteral("Branch"));
}

TEST_F(SettingsStoragesTest, NewRunsTheWizardAndTheNewStorageIsListed)
{
    TempDataDir folder;
    Create();
    ASSERT_TRUE(Form->btnDSNew->isEnabled()) << "the first storage can be made in an empty list";
    // Set up before the click, because click() returns only when the wizard has closed.
    whenModalOfClass<TNewStorageForm>([&folder](TNewStorageForm* w) {
        w->button(QWizard::NextButton)->click();
        for (TqvItemPanel* cell : w->InputPanel->Cells())
            if (auto* edit = qobject_cast<QLineEdit*>(cell->Control())) {
                edit->setText(folder.path());
                // setText clears the modified flag, so it is set again to make the text look typed
                // before the cell is told of the change.
                edit->setModified(true);
                cell->EditValueChanged();
            }
        w->button(QWizard::FinishButton)->click();
        // If Finish was refused, the wizard would stay open and the test would hang; closing it
        // lets the checks below fail instead.
        if (w->isVisible())
            w->reject();
    });
    Form->btnDSNew->click();
    EXPECT_EQ(NodeNames(), QStringList{QStringLiteral("New FolderStorage")});
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Storage"));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("Jobs"))));
    Form->grab().save(Files.filePath(QStringLiteral("settings-storages.png")));
    // With QV_SHOT_DIR set, a copy is kept outside the test's temporary folder.
    if (qEnvironmentVariableIsSet("QV_SHOT_DIR"))
        Form->grab().save(QDir(qEnvironmentVariable("QV_SHOT_DIR")).filePath(QStringLiteral("settings-storages.png")));
}

// ---- Plugin tools ----------------------------------------------------------------------------------

TEST_F(SettingsStoragesTest, ThePluginButtonsWaitForThePluginToolsAndThenUseThem)
{
    Create();
    EXPECT_FALSE(Form->btnPluginManager->isEnabled());
    EXPECT_FALSE(Form->btnExportPluginPackage->isEnabled());
    EXPECT_FALSE(Form->btnImportPluginPackage->isEnabled());
    // Uploading needs no plugin tools, so this button is enabled without them.
    EXPECT_TRUE(Form->btnUploadToStore->isEnabled());

    RecordingPluginPackages tools;
    tools.ExportFile = Files.filePath(QStringLiteral("plain.zip"));
    WriteZip(tools.ExportFile, QByteArray());
    SetPluginPackages(&tools);
    // The buttons are refreshed by this call; the test does not count on SetPluginPackages to do
    // it.
    Form->UpdatePluginButtons();
    EXPECT_TRUE(Form->btnPluginManager->isEnabled());
    EXPECT_TRUE(Form->btnImportPluginPackage->isEnabled());
    Form->btnPluginManager->click();
    EXPECT_EQ(tools.Managers, 1);
    // An export the user asks to upload goes to the store's page.
    Form->btnExportPluginPackage->click();
    // The address is opened from the event loop, so the test has to let it run before it looks.
    QTest::qWait(30);
    ASSERT_EQ(Opener.Opened.size(), 1);
    EXPECT_EQ(QUrlQuery(Opener.Opened[0]).queryItemValue(QStringLiteral("FileName"), QUrl::FullyDecoded),
              tools.ExportFile);
    // Import asks for a package file with the packages' filter.
    QString filter;
    const QString chosen = Files.filePath(QStringLiteral("chosen.VornePluginPackage"));
    WriteZip(chosen, QByteArray());
    whenModalOfClass<QFileDialog>([&filter, chosen](QFileDialog* d) {
        filter = d->nameFilters().join(';');
        AnswerFileDialog(d, {chosen});
    });
    Form->btnImportPluginPackage->click();
    EXPECT_EQ(filter, QStringLiteral("VornePluginPackage(*.VornePluginPackage)"));
    EXPECT_EQ(tools.Imported, QStringList{chosen});

    // "Upload to Plugin Store" makes its file dialog on the first click (the
    // settings screen starts without one) and opens the next where it ended.
    EXPECT_EQ(Form->findChild<QFileDialog*>(QStringLiteral("UploadToStoreDialog")), nullptr);
    QStringList folders;
    for (int i = 0; i < 2; ++i) {
        // Cleared in each round, so that a size of 1 means this click opened exactly one address.
        Opener.Opened.clear();
        whenModalOfClass<QFileDialog>([&folders, chosen](QFileDialog* d) {
            folders << d->objectName() + QLatin1Char(' ') + d->directory().absolutePath();
            AnswerFileDialog(d, {chosen});
        });
        Form->btnUploadToStore->click();
        QTest::qWait(30);
        ASSERT_EQ(Opener.Opened.size(), 1) << i;
        EXPECT_EQ(QUrlQuery(Opener.Opened[0]).queryItemValue(QStringLiteral("FileName"), QUrl::FullyDecoded), chosen);
    }
    ASSERT_EQ(folders.size(), 2);
    EXPECT_TRUE(folders[0].startsWith(QStringLiteral("UploadToStoreDialog "))) << folders[0].toStdString();
    // The second dialog starts in the folder of the file chosen in the first. For the first round
    // only the dialog's name is checked, as its starting folder is not fixed here.
    EXPECT_EQ(folders[1], QStringLiteral("UploadToStoreDialog ") + QFileInfo(chosen).absolutePath());
}

TEST_F(SettingsStoragesTest, TheUploadAddressCarriesEveryValueEncodedAndOpensOnlyAWebPage)
{
    Create();
    WithoutUndo([] { Settings()->SetSetting(QStringLiteral("MAKERWEBADDRESS"), Value(QStringLiteral("https://store.example/")), false); });
    // The name is picked to break a query that is not encoded: "#" would begin a fragment and "&"
    // would split off another item. The empty fragment and the count of 4 items below check for
    // both.
    const QString package = Files.filePath(QStringLiteral("a b#&.VornePluginPackage"));
    WriteZip(package, "Name=My Plug&In\r\nMajVer=1\r\nMinVer=2");
    Form->UploadToPluginStore(package);
    // Opened from the event loop: the dialog does not wait.
    EXPECT_TRUE(Opener.Opened.isEmpty());
    QTest::qWait(30);
    ASSERT_EQ(Opener.Opened.size(), 1);
    const QUrl url = Opener.Opened[0];
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("store.example"));
    // The address set above ends in a slash, and the path must still begin with a single one.
    EXPECT_EQ(url.path(), QStringLiteral("/qvplugins/upload/"));
    EXPECT_TRUE(url.fragment().isEmpty());
    const QUrlQuery query(url);
    const auto value = [&](const char* AKey) { return query.queryItemValue(QLatin1String(AKey), QUrl::FullyDecoded); };
    EXPECT_EQ(query.queryItems().size(), 4);
    EXPECT_EQ(value("FileName"), package);
    EXPECT_EQ(value("PluginName"), QStringLiteral("My Plug&In"));
    EXPECT_EQ(value("MajorVer"), QStringLiteral("1"));
    EXPECT_EQ(value("MinorVer"), QStringLiteral("2"));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // A file that is no archive: the message, nothing opened.
    Opener.Opened.clear();
    // The extension is in capitals and the file is still treated as a package, so letter case does
    // not matter there.
    const QString broken = Files.writeFile(QStringLiteral("broken.VORNEPLUGINPACKAGE"), "not a zip");
    Form->UploadToPluginStore(broken);
    QTest::qWait(30);
    EXPECT_TRUE(Opener.Opened.isEmpty());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Error opening VornePluginPackage file."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);

    // Another kind of file: sent by name only, even when it is a ZIP.
    const QString zip = Files.filePath(QStringLiteral("x+y.zip"));
    // The comment holds Name and MajVer on purpose: had it been read, the query would carry more
    // than the one item. The plus sign must come back as a plus, not as a blank.
    WriteZip(zip, "Name=Other\nMajVer=9");
    Form->UploadToPluginStore(zip);
    QTest::qWait(30);
    ASSERT_EQ(Opener.Opened.size(), 1);
    const QUrlQuery zipQuery(Opener.Opened[0]);
    EXPECT_EQ(zipQuery.queryItems().size(), 1);
    EXPECT_EQ(zipQuery.queryItemValue(QStringLiteral("FileName"), QUrl::FullyDecoded), zip);

    // A web site address that is no web address opens nothing.
    Opener.Opened.clear();
    // SetUp also catches the file scheme, so an address opened here would be recorded and fail the
    // check.
    WithoutUndo([] { Settings()->SetSetting(QStringLiteral("MAKERWEBADDRESS"), Value(QStringLiteral("file:///tmp")), false); });
    Form->UploadToPluginStore(zip);
    QTest::qWait(30);
    EXPECT_TRUE(Opener.Opened.isEmpty());
}

TEST(PluginStoreUpload, MissingCommentLinesGiveEmptyValues)
{
    TempDataDir dir;
    const QString package = dir.filePath(QStringLiteral("p.vornepluginpackage"));
    // The key is in small letters and must still fill Name; the unknown key Other is passed over.
    WriteZip(package, "name=Lower Case Key\nOther=x");
    TqvPluginPackageInfo info;
    ASSERT_TRUE(ReadPluginPackageInfo(package, info));
    EXPECT_EQ(info.Name, QStringLiteral("Lower Case Key"));
    EXPECT_TRUE(info.MajVer.isEmpty());
    EXPECT_TRUE(info.MinVer.isEmpty());
    QString address;
    // Here the site address has no slash at its end, unlike in the test above.
    ASSERT_TRUE(PluginStoreUploadAddress(QStringLiteral("https://s.example"), package, address));
    const QUrlQuery query{QUrl(address)};
    EXPECT_EQ(query.queryItemValue(QStringLiteral("MajorVer")), QString());
    // queryItemValue gives an empty string for a missing item as well, so only hasQueryItem shows
    // that the item is sent with an empty value.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("MinorVer")));
    EXPECT_FALSE(ReadPluginPackageInfo(dir.filePath(QStringLiteral("missing.vornepluginpackage")), info));
}

} // namespace

#include "SettingsStoragesTest.moc"
