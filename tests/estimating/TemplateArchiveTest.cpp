// Template archives over a real root in a temporary folder: a tab with a
// stored large image and a large file two levels down exported, its entries
// and tree read back with libzip and pugixml, and imported through the
// dialog as a new tab, into \Types, twice, and undone.
#include "KilledChild.h"
#include "QStringPrinting.h"
#include "ZipEntries.h"
#include "StorageTestFixture.h"
#include "../shell/ShellTestScope.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"

#include "base/qvFiles.h"
#include "base/qvNumberFormat.h"
#include "estimating/templates/ImportTemplateItemsForm.h"
#include "estimating/templates/qvTemplateArchive.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvRoot.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <csignal>
#include <cstdio>

namespace {

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray ReadFile(const QString& AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TemplateArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        NewChangeGroup(QStringLiteral("Fixture"));
        // The path is \Storages\Local\Templates, with the tab Walls holding Framing, which holds
        // Stud. The payloads sit two levels below the tab so that their archive names need more
        // than one path part.
        TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        TqvTreeObject* local = TqvTreeObject::New<TqvFolder>(storages, false, QStringLiteral("Folder"), "Local");
        Templates = TqvTreeObject::New<TqvFolder>(local, false, QStringLiteral("Folder"), "Templates");
        Walls = TqvTreeObject::New<TqvItem>(Templates, false, QStringLiteral("Folder"), "Walls");
        Framing = TqvTreeObject::New<TqvFolder>(Walls, false, QStringLiteral("Folder"), "Framing");
        Stud = TqvTreeObject::New<TqvItem>(Framing, false, QString(), "Stud");
        // Braces as in a GUID around text that is not one: giving imported objects new GUIDs must
        // leave this note as it is.
        Stud->Properties()->New(TqvTextProperty::StaticClass(), "Note", "2x4 {not a guid}");
        Picture = static_cast<TqvLargeImageProperty*>(
            Stud->Properties()->New(TqvLargeImageProperty::StaticClass(), "Picture", QString()));
        // 12 by 9 is the size the picture has to show again after an import.
        QImage image(12, 9, QImage::Format_RGB32);
        image.fill(qRgb(10, 120, 30));
        TqvRasterGraphic g(TdxPNGImageClass(), image);
        Picture->SetImage(&g);
        Sheet = static_cast<TqvLargeFileProperty*>(
            Stud->Properties()->New(TqvLargeFileProperty::StaticClass(), "Sheet", QString()));
        QFile pdf(Sandbox.filePath("sheet.pdf"));
        pdf.open(QIODevice::WriteOnly);
        pdf.write("%PDF-1.4 stud sheet");
        // Closed before the property takes the file, so that its bytes are on disk and not in
        // QFile's buffer.
        pdf.close();
        Sheet->SetFileFromFile(pdf.fileName());
        Empty = TqvTreeObject::New<TqvItem>(Templates, false, QStringLiteral("Folder"), "Empty");
        // Posted and then saved, so that both payloads have files in the storage before a test
        // asks for their locations.
        PostChanges();
        Root()->SaveTree();
    }
    void TearDown() override { ResetChangeGroups(); }

    QString File(const char* AName) const { return Sandbox.filePath(QString::fromLatin1(AName)); }

    // Imports under the name (null: the archive's); AAct may act first.
    bool Import(const QString& AFile, const QString& AName)
    {
        // Runs while Execute() below waits in the dialog. What the tests check later is copied out
        // to Shown and Imported here, because the form cannot be relied on once Execute() has
        // returned.
        whenModal([=, this](QWidget* w) {
            auto* f = dynamic_cast<TImportTemplateItemsForm*>(w);
            ASSERT_NE(f, nullptr);
            Shown = f->Edit1->text();
            // The dialog as a picture (QV_SCREENSHOT_DIR names where it goes, to look at).
            const QImage shot = f->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            shot.save(QDir(qEnvironmentVariable("QV_SCREENSHOT_DIR", Sandbox.path()))
                          .filePath("ImportTemplateItems.png"));
            // Null and empty differ here: QString() leaves the proposed name alone, while "" would
            // be typed in.
            if (!AName.isNull())
                f->Edit1->setText(AName);
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
            Imported = f->Target;
            // Still visible means that OK was refused, for example by No to the existing name;
            // without the Cancel, Execute() would go on waiting.
            if (f->isVisible())
                QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        });
        return TImportTemplateItemsForm::Execute(AFile);
    }
    // Walls and the tabs imported beside it lie in the same storage, so this one serves originals
    // and copies.
    TqvStorage* Store() const { return TqvStorage::NearestStorage(Walls, true); }

    ScriptedDialogService Dialogs;
    TempDataDir Sandbox;
    TqvTreeObject* Templates = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Framing = nullptr;
    TqvTreeObject* Stud = nullptr;
    TqvTreeObject* Empty = nullptr;
    TqvLargeImageProperty* Picture = nullptr;
    TqvLargeFileProperty* Sheet = nullptr;
    QString Shown;
    TqvTreeObject* Imported = nullptr;
    ShellTestScope Scope;
};

} // namespace

TEST_F(TemplateArchiveTest, TheExportHoldsThePayloadsUnderTheirPathsThenTheReadableTree)
{
    const QString imageFile = Store()->GetLargeImageLocation(Picture);
    const QString sheetFile = Store()->GetFilePropertyLocation(Sheet);
    ASSERT_FALSE(imageFile.isEmpty());
    ASSERT_FALSE(sheetFile.isEmpty());
    ExportTemplateTab(Walls, File("walls.VorneTemplates"));
    const auto entries = ZipEntries(File("walls.VorneTemplates"));
    ASSERT_EQ(entries.size(), 3);
    // The name is the path below the tab, without the tab's own name, then the property's GUID
    // with an extension for the kind of payload, here .png and below .pdf.
    EXPECT_EQ(entries[0].first, "Framing\\Stud\\" + Picture->GetGUID() + ".png");
    EXPECT_EQ(entries[0].second, ReadFile(imageFile));
    EXPECT_EQ(entries[1].first, "Framing\\Stud\\" + Sheet->GetGUID() + ".pdf");
    EXPECT_EQ(entries[1].second, QByteArray("%PDF-1.4 stud sheet"));
    EXPECT_EQ(entries[2].first, "XMLData.XML");
    const QByteArray xml = entries[2].second;
    EXPECT_TRUE(xml.contains("\r\n"));
    // Looks at the byte before every LF; indexOf() ends the loop with -1 after the last.
    for (qsizetype i = xml.indexOf('\n'); i >= 0; i = xml.indexOf('\n', i + 1))
        ASSERT_EQ(xml[i - 1], '\r') << "every line ends with CR LF";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "Item");
    EXPECT_STREQ(root.attribute("Name").value(), "Walls");
    EXPECT_EQ(QString::fromUtf8(root.attribute("GUID").value()), Walls->GetGUID());
    EXPECT_STREQ(root.first_child().name(), "Properties");
    EXPECT_STREQ(root.first_child().next_sibling().name(), "Items");
    // From Walls over Framing to Stud. A missing step gives pugixml's null node rather than a
    // crash, and the name check below then fails.
    pugi::xml_node stud = root.child("Items").child("Item").child("Items").child("Item");
    EXPECT_STREQ(stud.attribute("Name").value(), "Stud");
    EXPECT_TRUE(stud.child("Items")) << "every Item has Items";
    EXPECT_FALSE(stud.child("Items").first_child());

    // An empty tab: a root with empty Items and no payload.
    ExportTemplateTab(Empty, File("empty.VorneTemplates"));
    const auto empty = ZipEntries(File("empty.VorneTemplates"));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].first, "XMLData.XML");
    pugi::xml_document emptyDoc;
    ASSERT_TRUE(emptyDoc.load_buffer(empty[0].second.constData(), size_t(empty[0].second.size())));
    EXPECT_TRUE(emptyDoc.document_element().child("Items"));
    EXPECT_FALSE(emptyDoc.document_element().child("Items").first_child());
}

TEST_F(TemplateArchiveTest, ImportGivesANewTabWithNewObjectGUIDsAndThePayloadBytes)
{
    // Read before the import, so that the comparison is with the original's bytes.
    const QByteArray imageBytes = ReadFile(Store()->GetLargeImageLocation(Picture));
    const QString pictureGUID = Picture->GetGUID();
    const QString sheetGUID = Sheet->GetGUID();
    ExportTemplateTab(Walls, File("walls.VorneTemplates"));

    EXPECT_TRUE(Import(File("walls.VorneTemplates"), "Walls 2"));
    EXPECT_EQ(Shown, "Walls");
    TqvTreeObject* tab = Templates->Items()->ByName("Walls 2");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(Imported, tab);
    EXPECT_EQ(tab->ItemType(), "Folder");
    EXPECT_NE(tab->GetGUID(), Walls->GetGUID()) << "the new tab keeps the GUID it was made with";
    TqvTreeObject* framing = tab->Items()->ByName("Framing");
    ASSERT_NE(framing, nullptr);
    TqvTreeObject* stud = framing->Items()->ByName("Stud");
    ASSERT_NE(stud, nullptr);
    EXPECT_NE(framing->GetGUID(), Framing->GetGUID());
    EXPECT_NE(stud->GetGUID(), Stud->GetGUID());
    EXPECT_EQ(stud->Properties()->ByName("Note")->GetFormula(), "2x4 {not a guid}");
    auto* picture = dynamic_cast<TqvLargeImageProperty*>(stud->Properties()->ByName("Picture"));
    auto* sheet = dynamic_cast<TqvLargeFileProperty*>(stud->Properties()->ByName("Sheet"));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(sheet, nullptr);
    // Objects get new GUIDs but properties keep theirs, so the same property GUID now exists twice
    // and the files must be told apart by the place of their object.
    EXPECT_EQ(picture->GetGUID(), pictureGUID);
    EXPECT_EQ(sheet->GetGUID(), sheetGUID);
    const QString newImage = Store()->GetLargeImageLocation(picture);
    ASSERT_FALSE(newImage.isEmpty());
    EXPECT_NE(newImage, Store()->GetLargeImageLocation(Picture));
    EXPECT_EQ(ReadFile(newImage), imageBytes);
    EXPECT_EQ(ReadFile(Store()->GetFilePropertyLocation(sheet)), QByteArray("%PDF-1.4 stud sheet"));

    // The same archive again under the same name, answering Yes: two tabs.
    Dialogs.answer(mrYes);
    EXPECT_TRUE(Import(File("walls.VorneTemplates"), "Walls 2"));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, "A template with this name already exists. Continue?");
    int tabs = 0;
    QStringList guids;
    // Counted by index, since ByName() gives back one object at most and two tabs now share the
    // name.
    for (int i = 0; i < Templates->Items()->Count(); ++i)
        if (Templates->Items()->GetItem(i)->GetName() == "Walls 2") {
            ++tabs;
            guids << Templates->Items()->GetItem(i)->Items()->ByName("Framing")->GetGUID();
        }
    EXPECT_EQ(tabs, 2);
    ASSERT_EQ(guids.size(), 2);
    // Each import draws its own GUIDs, even from the same archive.
    EXPECT_NE(guids[0], guids[1]);

    // Undone, the second tab goes and the first is as it was.
    EXPECT_EQ(UndoGroupName(), "Template Items Import");
    // Takes back the second import alone, as its own change group.
    ChangeGroupList()->UndoButtonClick();
    tabs = 0;
    for (int i = 0; i < Templates->Items()->Count(); ++i)
        tabs += Templates->Items()->GetItem(i)->GetName() == "Walls 2";
    EXPECT_EQ(tabs, 1);
    // The first tab must be the one left, by identity and not just by name.
    EXPECT_EQ(Templates->Items()->ByName("Walls 2"), tab);
    // On disk too: the undone tab's folder went, whatever working name it had
    // while it was imported.
    auto* folderStore = dynamic_cast<TqvFolderStorage*>(Store());
    ASSERT_NE(folderStore, nullptr);
    QString templatesFolder;
    ASSERT_TRUE(folderStore->GetFolderPathToObject(Templates, templatesFolder, false));
    // The wildcard also catches a folder whose name was extended to keep it apart from the first
    // tab's.
    EXPECT_EQ(QDir(templatesFolder).entryList({QStringLiteral("Walls 2*")}, QDir::Dirs).size(), 1);
}

// An item below the stud shows the stud's picture through its formula: the
// archive holds that picture once, with the stud, and the imported item
// shows it again at its size.
TEST_F(TemplateArchiveTest, APictureShownFromAnotherItemIsArchivedOnceAndShowsAgainAfterImport)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* detail = TqvTreeObject::New<TqvItem>(Stud, false, QString(), "Detail");
    // From Detail's property, one step up leads to Stud and its Picture.
    auto* shown = static_cast<TqvLargeImageProperty*>(
        detail->Properties()->New(TqvLargeImageProperty::StaticClass(), "Shown", "..\\Picture"));
    PostChanges();
    Root()->SaveTree();
    const auto figures = [](TqvLargeImageProperty* AProperty) {
        if (!AProperty)
            return QStringLiteral("no property");
        // The text is not used; the call has the formula worked out before Image() is asked for
        // its result.
        AProperty->GetResultText();
        const std::shared_ptr<TqvGraphic> picture = AProperty->Image();
        return picture ? QStringLiteral("%1x%2").arg(picture->Width()).arg(picture->Height()) : QStringLiteral("none");
    };
    ASSERT_EQ(figures(shown), QStringLiteral("12x9"));
    ASSERT_TRUE(Store()->GetLargeImageLocation(shown).isEmpty()) << "the reference keeps no file of its own";

    ExportTemplateTab(Walls, File("walls.VorneTemplates"));
    QStringList payloads;
    for (const auto& [name, bytes] : ZipEntries(File("walls.VorneTemplates")))
        if (name != QLatin1String("XMLData.XML"))
            payloads << name;
    // With Detail in the tree the payload list is the same two files as without it.
    EXPECT_EQ(payloads, QStringList({"Framing\\Stud\\" + Picture->GetGUID() + ".png",
                                     "Framing\\Stud\\" + Sheet->GetGUID() + ".pdf"}));

    ASSERT_TRUE(Import(File("walls.VorneTemplates"), "Walls 2"));
    TqvTreeObject* copy = Templates->Items()->ByName("Walls 2");
    ASSERT_NE(copy, nullptr);
    TqvTreeObject* stud = copy->Items()->ByName("Framing")->Items()->ByName("Stud");
    ASSERT_NE(stud, nullptr);
    TqvTreeObject* copyDetail = stud->Items()->ByName("Detail");
    ASSERT_NE(copyDetail, nullptr);
    auto* copyShown = dynamic_cast<TqvLargeImageProperty*>(copyDetail->Properties()->ByName("Shown"));
    ASSERT_NE(copyShown, nullptr);
    // The formula is kept relative, so in the copy it leads to the copied Stud's picture and not
    // back to the original.
    EXPECT_EQ(copyShown->GetFormula(), QStringLiteral("..\\Picture"));
    EXPECT_EQ(figures(copyShown), QStringLiteral("12x9"));
    EXPECT_EQ(figures(dynamic_cast<TqvLargeImageProperty*>(stud->Properties()->ByName("Picture"))),
              QStringLiteral("12x9"));
    EXPECT_TRUE(Store()->GetLargeImageLocation(copyShown).isEmpty());
}

TEST_F(TemplateArchiveTest, DecliningTheExistingNameKeepsTheDialogAndImportsNothing)
{
    ExportTemplateTab(Walls, File("walls.VorneTemplates"));
    const int count = Templates->Items()->Count();
    Dialogs.answer(mrNo);
    // The null name keeps the proposed "Walls", which the original tab already has, so the dialog
    // asks. After No it stays open, Import() presses Cancel and Execute() returns false.
    EXPECT_FALSE(Import(File("walls.VorneTemplates"), QString()));
    EXPECT_EQ(Templates->Items()->Count(), count);
    EXPECT_EQ(Imported, nullptr);
}

TEST_F(TemplateArchiveTest, TypesInAnyCaseMergesIntoTheTypesFolder)
{
    ExportTemplateTab(Walls, File("walls.VorneTemplates"));
    TqvTreeObject* types = Root()->Items()->ByName("Types");
    ASSERT_NE(types, nullptr);
    const QString guid = types->GetGUID();
    const int before = types->Items()->Count();
    EXPECT_TRUE(Import(File("walls.VorneTemplates"), "types"));
    // The target is the folder that was there, not a new tab: the archive's root melts into it and
    // what it held is added.
    EXPECT_EQ(Imported, types);
    EXPECT_EQ(types->GetGUID(), guid);
    EXPECT_EQ(types->GetName(), "Types");
    // One more, as Framing is the one child Walls has; the archive's own root is not added.
    EXPECT_EQ(types->Items()->Count(), before + 1);
    ASSERT_NE(types->Items()->ByName("Framing"), nullptr);
    EXPECT_EQ(UndoGroupName(), "Types Import");
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(types->Items()->ByName("Framing"), nullptr);
}

TEST_F(TemplateArchiveTest, BrokenArchivesSayWhyAndImportNothing)
{
    const int count = Templates->Items()->Count();
    {
        // The inner block closes the file, so its bytes are written before Execute() opens it.
        QFile f(File("bad.VorneTemplates"));
        f.open(QIODevice::WriteOnly);
        f.write("not a zip");
    }
    // No whenModal() here: the archive is refused before a form opens, with a message through the
    // dialog service.
    EXPECT_FALSE(TImportTemplateItemsForm::Execute(File("bad.VorneTemplates")));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith("Error opening file.\r\n"));
    ExportTemplateTab(Empty, File("empty.VorneTemplates"));
    // The same archive without its tree.
    {
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(File("empty.VorneTemplates")).constData(), 0, &error);
        ASSERT_NE(z, nullptr);
        // Entry 0 is the tree, the one entry an empty tab's archive has.
        zip_delete(z, 0);
        // The last 0 tells libzip not to free the buffer. It is read when zip_close() writes the
        // archive, so it must live until then, which a literal does.
        zip_source_t* s = zip_source_buffer(z, "x", 1, 0);
        // libzip removes an archive that is left without entries, so another one has to go in for
        // the file to exist.
        zip_file_add(z, "other.txt", s, 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    EXPECT_FALSE(TImportTemplateItemsForm::Execute(File("empty.VorneTemplates")));
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_TRUE(Dialogs.Calls[1].Msg.startsWith("Error loading file.\r\n"));
    EXPECT_EQ(Templates->Items()->Count(), count);
}

// ---- Imports killed halfway ---------------------------------------------------------------------

// The child's side of the kill test: a fresh program that imports the
// archive as the tab "Big" into a folder storage on the folder its parent
// reads, or, with QV_TEMPLATE_KILL_TAB "Types", into the types of a data
// folder there.
TEST_F(TemplateArchiveTest, DISABLED_ImportKillChild)
{
    const QString archive = qEnvironmentVariable("QV_TEMPLATE_KILL_ARCHIVE");
    const QString folder = qEnvironmentVariable("QV_TEMPLATE_KILL_FOLDER");
    ASSERT_FALSE(archive.isEmpty() || folder.isEmpty());
    if (qEnvironmentVariable("QV_TEMPLATE_KILL_TAB") == QStringLiteral("Types")) {
        // Trades the fixture's root for one on the parent's folder; after this the objects made in
        // SetUp must not be touched.
        FinalizeRoot();
        InitializeRoot(folder);
        whenModal([](QWidget* w) {
            auto* f = dynamic_cast<TImportTemplateItemsForm*>(w);
            ASSERT_NE(f, nullptr);
            f->Edit1->setText(QStringLiteral("Types"));
            std::fputs("READY\n", stdout);
            // Flushed at once, since output to a pipe is buffered and a kill would lose it. The
            // line marks the moment just before the import starts.
            std::fflush(stdout);
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        EXPECT_TRUE(TImportTemplateItemsForm::Execute(archive));
        std::fputs("DONE\n", stdout);
        std::fflush(stdout);
        // The rest sets up a new tab in a separate storage, which the types case does not need.
        return;
    }
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
    // A second storage, on the folder the parent reads, beside the sandbox's own: what it writes
    // there outlives this process.
    auto* other = TqvTreeObject::New<TqvFolderStorage>(storages, false, QString(), QStringLiteral("Other"));
    other->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(folder);
    TqvTreeObject::New<TqvFolder>(other, false, QStringLiteral("Folder"), QStringLiteral("Templates"));
    PostChanges();
    whenModal([](QWidget* w) {
        auto* f = dynamic_cast<TImportTemplateItemsForm*>(w);
        ASSERT_NE(f, nullptr);
        // Chosen explicitly, so the tab goes to the storage the parent looks into and not to the
        // sandbox's.
        f->cmbTemplateLocations->setCurrentIndex(f->cmbTemplateLocations->findText(QStringLiteral("Other")));
        f->Edit1->setText(QStringLiteral("Big"));
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(TImportTemplateItemsForm::Execute(archive));
    std::fputs("DONE\n", stdout);
    std::fflush(stdout);
}

// A child program imports a tab of some thousand objects, as a new tab or
// into the data folder's types, and is killed (SIGKILL) at points through
// the import; the next start finds none or all of them, and nothing left
// under a working name.
TEST_F(TemplateArchiveTest, AnImportKilledAnywhereLeavesNoneOrAllOfItsObjects)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* big = TqvTreeObject::New<TqvItem>(Templates, false, QStringLiteral("Folder"), "Big");
    for (int f = 0; f < 30; ++f) {
        auto* folder = TqvTreeObject::New<TqvFolder>(big, false, QStringLiteral("Folder"), QStringLiteral("Group %1").arg(f));
        for (int i = 0; i < 60; ++i)
            TqvTreeObject::New<TqvItem>(folder, false, QString(), QStringLiteral("Item %1").arg(i))
                ->Properties()
                ->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("n%1").arg(i));
    }
    PostChanges();
    Root()->SaveTree();
    // Each group counts itself and its 60 items, 61, and times 30 that is 1830. The tab itself is
    // left out, so that the same number holds when the groups go straight into Types.
    const int whole = 30 * 61;
    ExportTemplateTab(big, File("big.VorneTemplates"));
    const QString folder = Sandbox.filePath(QStringLiteral("killed"));

    struct Case
    {
        const char* Tab;
        // Where the next start looks, and what it finds when nothing came.
        const char* List;
        const char* Name;
        // A killed new tab may be missing altogether, and nextStart() then stays at its -1. The
        // Types folder is there in any case, so nothing imported reads as 0 objects below it.
        int None;
    } cases[] = {{"Big", "Templates", "Big", -1}, {"Types", "Types", "", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Tab);
        // Starts a child and returns the time it took, in milliseconds; -1 lets it run to its end.
        auto runChild = [&](int ADelayMs) -> qint64 {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QV_TEMPLATE_KILL_FOLDER"), folder);
            env.insert(QStringLiteral("QV_TEMPLATE_KILL_ARCHIVE"), File("big.VorneTemplates"));
            env.insert(QStringLiteral("QV_TEMPLATE_KILL_TAB"), QString::fromLatin1(k.Tab));
            return RunChildKilledAfter(QStringLiteral("TemplateArchiveTest.DISABLED_ImportKillChild"), env, ADelayMs);
        };
        auto nextStart = [&] {
            // Stays -1 if the next start finds no such object, which differs from a tab found
            // empty: 0 is a failure for "Big".
            int found = -1;
            VisitAtNextStart(folder, QString::fromLatin1(k.List), QString::fromLatin1(k.Name), [&](TqvTreeObject* ATab) {
                if (ATab)
                    found = StoredObjectsBelow(ATab);
            });
            return found;
        };

        const qint64 full = runChild(-1);
        // An ASSERT, because without a whole import the measured time gives no sensible points to
        // kill at.
        ASSERT_EQ(nextStart(), whole) << "the import run to its end";
        // Each run needs an empty place, or objects from the run before would be counted again.
        DelTreeW(folder);
        // Shares of the time the full run took: at 2000 ms the child is killed after 200, 600,
        // 1000, 1400 and 1800.
        for (const double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            SCOPED_TRACE(at);
            runChild(int(double(full) * at));
            const int found = nextStart();
            EXPECT_TRUE(found == k.None || found == whole) << found << " of " << whole << " objects";
            // Names with this part in them are the working names of an unfinished import; the next
            // start has to have cleared them away.
            EXPECT_EQ(PathsNamed(folder, QStringLiteral(".new:")), QStringList());
            DelTreeW(folder);
        }
    }
}

