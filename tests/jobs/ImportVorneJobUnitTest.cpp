// The job archive import over a real root in a temporary folder: archives
// written by the program's own writer (and hostile ones derived from them)
// imported into the root's jobs and into a second folder storage, through
// the dialog as the user drives it.
#include "KilledChild.h"
#include "PdfFixtures.h"
#include "ZipEntries.h"
#include "StorageTestFixture.h"
#include "../shell/ShellTestScope.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"
#include "../storage/qvDatabaseFixture.h"

#include "base/qvFiles.h"
#include "base/qvNumberFormat.h"
#include "jobs/ImportVorneJobUnit.h"
#include "jobs/qvArchiveImports.h"
#include "jobs/qvArchiveTreeReader.h"
#include "jobs/qvJobLocations.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "shell/forms/qvForm.h"
#include "storage/qvADOStorage.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"
#include "storage/qvStorage.h"
#include "workspace/qvJobArchive.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Every file below a folder with its bytes, by relative path.
QMap<QString, QByteArray> FilesBelow(const QString& AFolder)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        r.insert(QDir(AFolder).relativeFilePath(f), file.readAll());
    }
    return r;
}

QByteArray ReadFile(const QString& AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the entries as a new archive.
void WriteEntries(const QString& AFileName, const QList<QPair<QString, QByteArray>>& AEntries)
{
    QFile::remove(AFileName);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& e : AEntries) {
        zip_source_t* s = zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        ASSERT_GE(zip_file_add(z, e.first.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The archive again with its tree changed by AEdit and AExtra entries put
// before the tree.
void RewriteArchive(const QString& AFileName, const std::function<void(pugi::xml_document&)>& AEdit,
                    const QList<QPair<QString, QByteArray>>& AExtra = {})
{
    QList<QPair<QString, QByteArray>> entries = ZipEntries(AFileName);
    ASSERT_FALSE(entries.isEmpty());
    auto tree = entries.takeLast();
    ASSERT_EQ(tree.first, "XMLData.XML");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(tree.second.constData(), size_t(tree.second.size())));
    AEdit(doc);
    std::ostringstream text;
    doc.save(text);
    entries.append(AExtra);
    entries.append({tree.first, QByteArray::fromStdString(text.str())});
    WriteEntries(AFileName, entries);
}

class JobImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        InstallArchiveImports();
        NewChangeGroup(QStringLiteral("Fixture"));
        Storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        Local = TqvTreeObject::New<TqvFolder>(Storages, false, QStringLiteral("Folder"), QStringLiteral("Local"));
        LocalJobs = TqvTreeObject::New<TqvFolder>(Local, false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
        // The child run of the kill test stores in the folder its parent reads.
        OtherFolder = qEnvironmentVariable("QV_IMPORT_KILL_FOLDER", Sandbox.filePath(QStringLiteral("other")));
        Other = TqvTreeObject::New<TqvFolderStorage>(Storages, false, QString(), QStringLiteral("Other"));
        Other->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(OtherFolder);
        // A child run over a folder an earlier run stored in takes its jobs.
        if (QFileInfo(OtherFolder + QStringLiteral("/Jobs")).isDir()) {
            Other->SetChildListLoaded(false);
            Other->LoadChildrenList();
            OtherJobs = Other->Items()->ByName(QStringLiteral("Jobs"));
        }
        if (!OtherJobs)
            OtherJobs = TqvTreeObject::New<TqvFolder>(Other, false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
        PostChanges();
    }
    void TearDown() override
    {
        if (Job() && Job()->LinkedObject())
            Job()->Close();
        ResetChangeGroups();
        SetJobArchiveImport(nullptr);
    }

    // House: 20 folders of AItems items, each with a "Note". The archive
    // with the notes "old" is returned, the one with "new" is Archive().
    QString BuildHouseOfNotes(int AItems)
    {
        NewChangeGroup(QStringLiteral("Fixture"));
        House = TqvTreeObject::New<TqvItem>(LocalJobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        QList<TqvProperty*> notes;
        for (int f = 0; f < 20; ++f) {
            auto* folder = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"),
                                                         QStringLiteral("Floor %1").arg(f));
            for (int i = 0; i < AItems; ++i) {
                TqvTreeObject* item = TqvTreeObject::New<TqvItem>(folder, false, QString(), QStringLiteral("Item %1").arg(i));
                notes << item->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("old"));
            }
        }
        PostChanges();
        const QString oldArchive = Sandbox.filePath(QStringLiteral("Old.VorneJob"));
        WriteJobArchive(House, oldArchive);
        NewChangeGroup(QStringLiteral("Fixture"));
        for (TqvProperty* p : std::as_const(notes))
            p->SetFormula(QStringLiteral("new"));
        PostChanges();
        WriteJobArchive(House, Archive());
        return oldArchive;
    }

    // House: Pages\Level 1 (a PNG page), Attachments\Specs (Specs.pdf),
    // Takeoff\Wall and Takeoff\Ref whose formula names Wall by GUID.
    void BuildHouse()
    {
        NewChangeGroup(QStringLiteral("Fixture"));
        House = TqvTreeObject::New<TqvItem>(LocalJobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        auto* pages = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Pages"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(qRgb(200, 10, 10));
        TqvRasterGraphic plan(TdxPNGImageClass(), image);
        Level1 = AddPage(pages, maIntoBottom, QStringLiteral("Level 1"), &plan);
        auto* attachments =
            TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Attachments"));
        auto* specs = TqvTreeObject::New<TqvItem>(attachments, false, QStringLiteral("Attachment"), QStringLiteral("Specs"));
        auto* file = static_cast<TqvLargeFileProperty*>(
            specs->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Specs"), QString()));
        QFile pdf(Sandbox.filePath(QStringLiteral("Specs.pdf")));
        pdf.open(QIODevice::WriteOnly);
        pdf.write("%PDF-1.4 specs");
        pdf.close();
        file->SetFileFromFile(pdf.fileName());
        auto* takeoff = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
        Wall = TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QStringLiteral("Wall"));
        Ref = TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QStringLiteral("Ref"));
        Ref->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Target"),
                               Wall->GetGUID() + QStringLiteral(" and {not a guid}"));
        PostChanges();
        Root()->SaveTree();
    }
    QString Archive() const { return Sandbox.filePath(QStringLiteral("House.VorneJob")); }

    // Runs the import with the location and name given; AAct runs on the
    // dialog before OK (nothing clicks OK when it returns false).
    bool Import(const QString& AFile, int ALocation, const QString& AName,
                std::function<bool(TImportVorneJobForm*)> AAct = {})
    {
        whenModal([=, this](QWidget* w) {
            auto* f = dynamic_cast<TImportVorneJobForm*>(w);
            ASSERT_NE(f, nullptr);
            Shown = f->Edit1->text();
            f->cmbJobLocations->setCurrentIndex(ALocation);
            if (!AName.isNull())
                f->Edit1->setText(AName);
            if (AAct && !AAct(f))
                return;
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
            LastImported = f->ImportedJob();
        });
        return TImportVorneJobForm::Execute(AFile);
    }

    static QString Formula(TqvTreeObject* AObject, const QString& AName)
    {
        TqvProperty* p = AObject ? AObject->Properties()->ByName(AName) : nullptr;
        return p ? p->GetFormula() : QStringLiteral("<none>");
    }
    static TqvTreeObject* At(TqvTreeObject* AFrom, const QString& APath)
    {
        TqvTreeObject* o = AFrom;
        for (const QString& n : APath.split('\\')) {
            o = o ? o->Items()->ByName(n) : nullptr;
            if (o)
                o->LoadChildrenList();
        }
        return o;
    }
    static QStringList GUIDsBelow(TqvTreeObject* AObject)
    {
        QStringList r;
        AObject->LoadTree();
        for (int i = 0; i < AObject->Items()->Count(); ++i) {
            r << AObject->Items()->GetItem(i)->GetGUID();
            r << GUIDsBelow(AObject->Items()->GetItem(i));
        }
        return r;
    }

    ScriptedDialogService Dialogs;
    TempDataDir Sandbox;
    QString OtherFolder;
    TqvTreeObject* Storages = nullptr;
    TqvTreeObject* Local = nullptr;
    TqvTreeObject* LocalJobs = nullptr;
    TqvTreeObject* Other = nullptr;
    TqvTreeObject* OtherJobs = nullptr;
    TqvTreeObject* House = nullptr;
    TqvPage* Level1 = nullptr;
    TqvTreeObject* Wall = nullptr;
    TqvTreeObject* Ref = nullptr;
    QString Shown;
    TqvTreeObject* LastImported = nullptr;
    ShellTestScope Scope;
};

} // namespace

TEST_F(JobImportTest, TheLocationsAreTheStoragesWithJobsAndTheNameComesFromTheArchive)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    TImportVorneJobForm form;
    QStringList names;
    for (int i = 0; i < form.cmbJobLocations->count(); ++i)
        names << form.cmbJobLocations->itemText(i);
    EXPECT_EQ(names, QStringList({"Local", "Other"}));
    EXPECT_EQ(form.windowTitle(), "Import Vorne Job");
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);

    EXPECT_FALSE(Import(Archive(), 0, QString(), [this](TImportVorneJobForm* f) {
        // Both sheets as pictures (QV_SCREENSHOT_DIR names where they go, to look at).
        const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR", Sandbox.path());
        const QImage first = f->grab().toImage();
        EXPECT_FALSE(first.isNull());
        first.save(QDir(folder).filePath("ImportVorneJob-location.png"));
        f->PageControl1->setCurrentWidget(f->TabSheet2);
        f->Label2->setText("Loading Items...");
        f->Label1->setText("\\Storages\\Other\\Jobs\\House\\Pages\\Level 1");
        f->JvProgressBar1->setRange(0, 7);
        f->JvProgressBar1->setValue(3);
        f->grab().save(QDir(folder).filePath("ImportVorneJob-progress.png"));
        f->PageControl1->setCurrentWidget(f->TabSheet1);
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        return false;
    }));
    EXPECT_EQ(Shown, "House");
}

// Into another storage while the job is open: new GUIDs below the new job,
// the formula follows its item, the original is untouched; the payloads
// arrive in the other storage.
TEST_F(JobImportTest, ASecondCopyGetsNewGUIDsAndItsFormulasFollowTheItems)
{
    BuildHouse();
    Job()->Open(House);
    const QStringList originalGUIDs = GUIDsBelow(House);
    const QString originalFormula = Formula(Ref, "Target");
    WriteJobArchive(House, Archive());
    const QString localFolder = Scope.Data.path();
    const QMap<QString, QByteArray> localBefore = FilesBelow(localFolder);

    EXPECT_TRUE(Import(Archive(), 1, QString()));
    TqvTreeObject* copy = OtherJobs->Items()->ByName("House");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LastImported, copy);
    EXPECT_EQ(Job()->LinkedObject(), copy) << "the imported job is the open job";
    EXPECT_NE(copy->GetGUID(), House->GetGUID());
    const QStringList copyGUIDs = GUIDsBelow(copy);
    ASSERT_EQ(copyGUIDs.size(), originalGUIDs.size());
    for (const QString& g : copyGUIDs) {
        EXPECT_FALSE(originalGUIDs.contains(g)) << qPrintable(g);
    }
    TqvTreeObject* wall = At(copy, "Takeoff\\Wall");
    TqvTreeObject* ref = At(copy, "Takeoff\\Ref");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(Formula(ref, "Target"), wall->GetGUID() + " and {not a guid}");
    // The original was closed (and unloaded) when the copy opened.
    EXPECT_EQ(GUIDsBelow(House), originalGUIDs);
    EXPECT_EQ(Formula(At(House, "Takeoff\\Ref"), "Target"), originalFormula);

    // The payloads are in the other storage, byte for byte.
    auto* image = dynamic_cast<TqvLargeImageProperty*>(At(copy, "Pages\\Level 1")->Properties()->ByName("Image"));
    ASSERT_NE(image, nullptr);
    auto* stored = TqvStorage::NearestStorage(House, true);
    const QString copyImage = static_cast<TqvStorage*>(Other)->GetLargeImageLocation(image);
    ASSERT_FALSE(copyImage.isEmpty());
    EXPECT_TRUE(copyImage.startsWith(OtherFolder));
    EXPECT_EQ(ReadFile(copyImage),
              ReadFile(stored->GetLargeImageLocation(static_cast<TqvLargeImageProperty*>(
                  At(House, "Pages\\Level 1")->Properties()->ByName("Image")))));
    auto* file = dynamic_cast<TqvLargeFileProperty*>(At(copy, "Attachments\\Specs")->Properties()->ByName("Specs"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadFile(static_cast<TqvStorage*>(Other)->GetFilePropertyLocation(file)), QByteArray("%PDF-1.4 specs"));
    // Nothing of the original storage's files changed.
    Root()->SaveTree();
    const QMap<QString, QByteArray> localAfter = FilesBelow(localFolder);
    for (auto it = localBefore.begin(); it != localBefore.end(); ++it)
        if (it.key().contains("House")) {
            EXPECT_EQ(localAfter.value(it.key()), it.value()) << qPrintable(it.key());
        }
}

// Every page of a multi-page PDF shows the one picture of its image item
// through its "Image" formula: the archive holds the PDF once, however many
// pages were shown, and the copy's pages show the same pages.
TEST_F(JobImportTest, APDFWithEveryPageShownIsArchivedOnceAndComesBackWhole)
{
    const QString pdf = Sandbox.filePath(QStringLiteral("Set.pdf"));
    QList<PdfFixturePage> sheets;
    for (int i = 0; i < 7; ++i) {
        PdfFixturePage sheet;
        sheet.Size = QSizeF(300 + 20 * i, 200);
        sheet.Boxes = {QRectF(10 + 5 * i, 10, 40, 30)};
        sheets << sheet;
    }
    ASSERT_TRUE(MakePdfFixture(pdf, sheets));
    NewChangeGroup(QStringLiteral("Fixture"));
    House = TqvTreeObject::New<TqvItem>(LocalJobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    auto* pages = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Pages"));
    TqvTreeObject* set = CreatePagesFromFile(pages, maIntoBottom, pdf, false);
    PostChanges();
    ASSERT_NE(set, nullptr);
    Root()->SaveTree();
    // The figures of each page, read with every page shown.
    const auto figures = [](TqvTreeObject* ASet) {
        QStringList r;
        for (int i = 0; ASet && i < ASet->Items()->Count(); ++i)
            if (TqvPage* page = AsPage(ASet->Items()->GetItem(i))) {
                const std::shared_ptr<TqvGraphic> shown = page->GetImage();
                r << QStringLiteral("%1 #%2 %3x%4")
                         .arg(page->GetName(), page->Properties()->ByName(QStringLiteral("Page #"))->GetResultText())
                         .arg(shown ? shown->Width() : -1)
                         .arg(shown ? shown->Height() : -1);
            }
        return r;
    };
    const QStringList shown = figures(set);
    ASSERT_EQ(shown.size(), 7);
    WriteJobArchive(House, Archive());

    const QByteArray original = ReadFile(pdf);
    QStringList pdfEntries;
    for (const auto& [name, bytes] : ZipEntries(Archive()))
        if (name != QLatin1String("XMLData.XML") && (bytes == original || bytes.startsWith("%PDF")))
            pdfEntries << name;
    EXPECT_EQ(pdfEntries.size(), 1) << qPrintable(pdfEntries.join(QLatin1Char('\n')));

    EXPECT_TRUE(Import(Archive(), 1, QString()));
    TqvTreeObject* copy = OtherJobs->Items()->ByName("House");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(figures(At(copy, QStringLiteral("Pages\\") + set->GetName())), shown);
}

// Siblings come back in the archive's order with their order indexes: a
// list renumbers an item added last, which must not push the next sibling
// in front of it.
TEST_F(JobImportTest, SiblingsKeepTheirOrderAndOrderIndexes)
{
    BuildHouse();
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* takeoff = At(House, "Takeoff");
    for (const char* name : {"Beam", "Column", "Door"})
        TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QString::fromLatin1(name));
    PostChanges();
    Root()->SaveTree();
    const auto orderOf = [](TqvTreeObject* AParent) {
        QStringList r;
        for (int i = 0; i < AParent->Items()->Count(); ++i) {
            TqvTreeObject* o = AParent->Items()->GetItem(i);
            r << o->GetName() + QLatin1Char('@') + QString::number(o->GetOrderIndex());
        }
        return r;
    };
    const QStringList houseOrder = orderOf(House);
    const QStringList takeoffOrder = orderOf(takeoff);
    ASSERT_EQ(takeoffOrder.size(), 5);
    WriteJobArchive(House, Archive());

    EXPECT_TRUE(Import(Archive(), 1, QString()));
    TqvTreeObject* copy = OtherJobs->Items()->ByName("House");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(orderOf(copy), houseOrder);
    EXPECT_EQ(orderOf(At(copy, "Takeoff")), takeoffOrder);
}

// Items whose names give the same folder name, or none a folder can take,
// each get a folder of their own with their record in it.
TEST_F(JobImportTest, ItemsSharingAFolderNameAreEachStoredWithTheirRecord)
{
    BuildHouse();
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* takeoff = At(House, "Takeoff");
    for (const char* name : {"Beam", "Beam", "Beam1", "", ".", "..", "Beam."})
        TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QString::fromLatin1(name));
    PostChanges();
    Root()->SaveTree();
    QStringList names;
    for (int i = 0; i < takeoff->Items()->Count(); ++i)
        names << takeoff->Items()->GetItem(i)->GetName();
    names.sort();
    WriteJobArchive(House, Archive());

    EXPECT_TRUE(Import(Archive(), 1, QString()));
    TqvTreeObject* copy = OtherJobs->Items()->ByName("House");
    ASSERT_NE(copy, nullptr);
    QString folder;
    ASSERT_TRUE(static_cast<TqvFolderStorage*>(Other)->GetFolderPathToObject(At(copy, "Takeoff"), folder, false));
    // The names the records on disk hold, one record per folder.
    QStringList stored;
    for (const QFileInfo& sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        pugi::xml_document record;
        const QByteArray bytes = ReadFile(QDir(sub.filePath()).filePath(QStringLiteral("Data.xml")));
        ASSERT_TRUE(record.load_buffer(bytes.constData(), size_t(bytes.size()))) << sub.fileName().toStdString();
        stored << QString::fromUtf8(record.document_element().attribute("Name").value());
    }
    stored.sort();
    EXPECT_EQ(stored, names);
    // No working folder is left.
    QDirIterator left(OtherFolder, {QStringLiteral(".new:*")}, QDir::AllEntries | QDir::Hidden,
                      QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}

// Into a tree without the job (deleted since): every GUID stays.
TEST_F(JobImportTest, IntoATreeWithoutTheJobTheGUIDsStay)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    const QString jobGUID = House->GetGUID();
    const QStringList guids = GUIDsBelow(House);
    const QString wallGUID = Wall->GetGUID();
    NewChangeGroup(QStringLiteral("Delete"));
    House->Delete();
    PostChanges();
    House = Wall = Ref = nullptr;

    EXPECT_TRUE(Import(Archive(), 1, QString()));
    TqvTreeObject* copy = OtherJobs->Items()->ByName("House");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetGUID(), jobGUID);
    EXPECT_EQ(GUIDsBelow(copy), guids);
    EXPECT_EQ(Formula(At(copy, "Takeoff\\Ref"), "Target"), wallGUID + " and {not a guid}");
}

// Over the very job it was made from: reloaded in place, no new GUIDs, the
// objects the archive does not hold stay.
TEST_F(JobImportTest, OverItselfTheJobIsReloadedInPlace)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    const QStringList guids = GUIDsBelow(House);
    NewChangeGroup(QStringLiteral("Edit"));
    Wall->SetName(QStringLiteral("Wall renamed"));
    TqvTreeObject* extra = TqvTreeObject::New<TqvItem>(House, false, QString(), QStringLiteral("Extra"));
    PostChanges();

    Dialogs.answer(mrYes);
    EXPECT_TRUE(Import(Archive(), 0, QString()));
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Dialogs.Calls.constFirst().Msg, "A job with this name already exists.\r\nDo you want to overwrite it?");
    EXPECT_EQ(LocalJobs->Items()->Count(), 1);
    EXPECT_EQ(LastImported, House);
    EXPECT_EQ(Wall->GetName(), "Wall") << "reloaded from the archive, the same object";
    EXPECT_EQ(House->Items()->ByName("Extra"), extra);
    QStringList now = GUIDsBelow(House);
    now.removeAll(extra->GetGUID());
    EXPECT_EQ(now, guids);
}

// The open after the import reaches every form, as any other open does: a
// form (Recent Jobs, estimating) hears the job linked.
TEST_F(JobImportTest, TheOpenAfterTheImportReachesTheForms)
{
    class LinkRecorder : public TqvForm
    {
    public:
        void AliasLinked(TqvAlias* AAlias) override
        {
            if (auto* alias = dynamic_cast<TqvJobAlias*>(AAlias))
                Linked << (alias->LinkedObject() ? alias->LinkedObject()->GetName() : QString());
        }
        QStringList Linked;
    } forms;
    BuildHouse();
    WriteJobArchive(House, Archive());
    EXPECT_TRUE(Import(Archive(), 1, QStringLiteral("Copy")));
    ASSERT_NE(LastImported, nullptr);
    ASSERT_EQ(Job()->LinkedObject(), LastImported);
    EXPECT_EQ(forms.Linked, QStringList{QStringLiteral("Copy")});
}

// The imported job opens on its first page, as a new job does.
TEST_F(JobImportTest, TheImportedJobOpensOnItsFirstPage)
{
    class PageRecorder : public IqvPointerTools
    {
    public:
        void ShowPageInActivePlanView(TqvObject* APage) override { Shown << (APage ? APage->GetName() : QString()); }
        QStringList Shown;
    } tools;
    IqvPointerTools* before = PointerTools();
    SetPointerTools(&tools);
    BuildHouse();
    WriteJobArchive(House, Archive());
    const bool imported = Import(Archive(), 1, QStringLiteral("Copy"));
    SetPointerTools(before);
    EXPECT_TRUE(imported);
    ASSERT_NE(LastImported, nullptr);
    EXPECT_EQ(tools.Shown, QStringList{QStringLiteral("Level 1")});
}

TEST_F(JobImportTest, DecliningTheOverwriteImportsNothing)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    const int groups = ChangeGroupList()->Count();
    Dialogs.answer(mrNo);
    EXPECT_TRUE(Import(Archive(), 0, QString()));
    EXPECT_EQ(LastImported, nullptr);
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    EXPECT_EQ(LocalJobs->Items()->Count(), 1);
}

// Cancel during an overwrite puts the job back as it was, on disk too.
TEST_F(JobImportTest, CancelDuringAnOverwriteLeavesTheStoredJobAsItWas)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    // The archive carries other bytes for the page and the attachment.
    RewriteArchive(Archive(), [](pugi::xml_document&) {});
    {
        QList<QPair<QString, QByteArray>> entries = ZipEntries(Archive());
        for (auto& e : entries)
            if (e.first != "XMLData.XML")
                e.second = e.first.endsWith(".pdf") ? QByteArray("other bytes") : e.second;
        WriteEntries(Archive(), entries);
    }
    NewChangeGroup(QStringLiteral("Edit"));
    Wall->SetName(QStringLiteral("Wall renamed"));
    PostChanges();
    Root()->SaveTree();
    const QString folder = Scope.Data.path();
    const QMap<QString, QByteArray> before = FilesBelow(folder);
    const QString wallGUID = Wall->GetGUID();

    Dialogs.answer(mrYes);
    EXPECT_TRUE(Import(Archive(), 0, QString(), [](TImportVorneJobForm* f) {
        // Cancel at the last element: the attachment was written and Wall
        // reloaded by then.
        auto* timer = new QTimer(f);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, f, [f, timer] {
            if (f->PageControl1->currentWidget() == f->TabSheet2 && f->JvProgressBar1->value() >= 7) {
                timer->stop();
                QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
            }
        });
        timer->start();
        return true;
    }));
    EXPECT_EQ(LastImported, nullptr);
    EXPECT_EQ(LocalJobs->Items()->Count(), 1);
    EXPECT_EQ(Wall->GetName(), "Wall renamed");
    EXPECT_EQ(GUIDIndex()->Get(wallGUID), Wall);
    Root()->SaveTree();
    const QMap<QString, QByteArray> after = FilesBelow(folder);
    for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key().contains("House")) {
            EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
        }
    for (auto it = after.begin(); it != after.end(); ++it)
        if (it.key().contains("House")) {
            EXPECT_TRUE(before.contains(it.key())) << qPrintable(it.key());
        }
}

// Cancel while the records are written: the writing turns the event loop,
// so the bar moves and Cancel ends it within one step of the bar; nothing
// of the job stays, in the tree or on disk.
TEST_F(JobImportTest, CancelWhileSavingEndsTheSavingAtOnceAndKeepsNothing)
{
    BuildHouseOfNotes(100);
    const int whole = 20 * 101 + 1;
    int atCancel = -1;
    int atEnd = -1;
    EXPECT_TRUE(Import(Archive(), 1, QStringLiteral("Copy"), [&](TImportVorneJobForm* f) {
        auto* timer = new QTimer(f);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, f, [f, timer, &atCancel] {
            if (f->Label2->text() == QStringLiteral("Saving...") && f->JvProgressBar1->value() >= 128) {
                timer->stop();
                atCancel = f->JvProgressBar1->value();
                QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
            }
        });
        QObject::connect(f, &QDialog::finished, f, [f, &atEnd] { atEnd = f->JvProgressBar1->value(); });
        timer->start();
        return true;
    }));
    ASSERT_GE(atCancel, 128) << "the saving never let the Cancel button be pressed";
    EXPECT_LT(atCancel, whole);
    EXPECT_LE(atEnd - atCancel, 64) << "the saving went on after Cancel";
    EXPECT_EQ(LastImported, nullptr);
    EXPECT_EQ(OtherJobs->Items()->ByName(QStringLiteral("Copy")), nullptr);
    EXPECT_EQ(PathsNamed(OtherFolder, QStringLiteral("Copy")), QStringList());
    EXPECT_EQ(PathsNamed(OtherFolder, QStringLiteral(".new:")), QStringList());
    VisitAtNextStart(OtherFolder, QStringLiteral("Jobs"), QStringLiteral("Copy"),
                     [](TqvTreeObject* AJob) { EXPECT_EQ(AJob, nullptr); });
}

// ---- Broken and hostile archives ---------------------------------------------------------------

TEST_F(JobImportTest, AFileThatIsNoArchiveOrLacksTheTreeImportsNothing)
{
    const int groups = ChangeGroupList()->Count();
    const QString notZip = Sandbox.filePath("bad.VorneJob");
    {
        QFile f(notZip);
        f.open(QIODevice::WriteOnly);
        f.write("this is not a zip file at all");
    }
    EXPECT_FALSE(TImportVorneJobForm::Execute(notZip));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith("Error opening file.\r\n")) << qPrintable(Dialogs.Calls[0].Msg);
    EXPECT_GT(Dialogs.Calls[0].Msg.size(), QString("Error opening file.\r\n").size());

    const QString noTree = Sandbox.filePath("notree.VorneJob");
    WriteEntries(noTree, {{"readme.txt", "hello"}});
    EXPECT_FALSE(TImportVorneJobForm::Execute(noTree));
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_TRUE(Dialogs.Calls[1].Msg.startsWith("Error loading file.\r\n")) << qPrintable(Dialogs.Calls[1].Msg);

    const QString badXML = Sandbox.filePath("badxml.VorneJob");
    WriteEntries(badXML, {{"XMLData.XML", "<Item><Items>"}});
    EXPECT_FALSE(TImportVorneJobForm::Execute(badXML));
    ASSERT_EQ(Dialogs.Calls.size(), 3);
    EXPECT_TRUE(Dialogs.Calls[2].Msg.startsWith("Error loading file.\r\n"));
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    EXPECT_EQ(LocalJobs->Items()->Count(), 0);
}

// Archives that would be huge work: a tree nested 50,000 levels deep, XML
// that expands a thousandfold from its packed size, markup whose parsed tree
// would take many times its text, and a tree past the size limit (lowered
// here) are refused with a message before the dialog, and nothing is
// imported.
TEST_F(JobImportTest, ATreeTooDeepOrTooLargeIsRefusedBeforeTheDialog)
{
    struct RestoreLimit
    {
        qint64 Saved = TqvArchiveTreeReader::MaxXMLBytes;
        ~RestoreLimit() { TqvArchiveTreeReader::MaxXMLBytes = Saved; }
    } restore;
    TqvArchiveTreeReader::MaxXMLBytes = 40 * 1024 * 1024;
    const int depth = 50000;
    // Names and values that pack poorly, so that only the markup's density
    // or the text's size refuses them.
    const auto scattered = [](qint64 ABytes, bool ADense) {
        QByteArray text = "<Item Name='J'><Items>";
        quint32 seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return char('a' + (seed >> 16) % 26);
        };
        while (text.size() < ABytes) {
            if (ADense) {
                text += '<';
                text += next();
                text += "/>";
            } else {
                text += "<Note Text='";
                for (int i = 0; i < 200; ++i)
                    text += next();
                text += "'/>";
            }
        }
        return text + "</Items></Item>";
    };
    struct Case
    {
        const char* Name;
        QByteArray Tree;
        const char* Reason;
    } cases[] = {
        {"deep", "<Item Name='J'><Items>" + QByteArray("<Item Name='f'><Items>").repeated(depth) +
                     QByteArray("</Items></Item>").repeated(depth) + "</Items></Item>",
         "nests its XML more than 256 levels deep"},
        {"packed a thousandfold", "<Item Name='J'>" + QByteArray(129 * 1024 * 1024, ' ') + "</Item>",
         "more than 500 times its packed size"},
        {"dense markup", scattered(20 * 1024 * 1024, true), "holds too much markup for its size"},
        {"past the size limit", scattered(41 * 1024 * 1024, false), "holds more than 40 MB of XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Sandbox.filePath(QString::fromLatin1(c.Name) + ".VorneJob");
        WriteEntries(file, {{"XMLData.XML", c.Tree}});
        Dialogs.Calls.clear();
        EXPECT_FALSE(TImportVorneJobForm::Execute(file));
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith("Error loading file.\r\n")) << qPrintable(Dialogs.Calls[0].Msg);
        EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QLatin1String(c.Reason))) << qPrintable(Dialogs.Calls[0].Msg);
    }
    EXPECT_EQ(LocalJobs->Items()->Count(), 0);
}

// A job whose tree passes 128 MB, the limit of other outside XML, comes
// back whole from its own archive: forty items with a note of 3.5 MB each,
// which packs some fifty times, as the writer's trees do, well inside the
// expansion limit. (The benchmark bench_archivexmlmemory imports a job of
// 100,000 items.)
TEST_F(JobImportTest, AJobWhoseTreePasses128MBComesBackFromItsArchive)
{
    constexpr int cItems = 40;
    const auto note = [](int AItem) {
        QString r;
        r.reserve(3600 * 1024);
        for (int k = 0; r.size() < 3500 * 1024; ++k)
            r += QStringLiteral("Check the wall against the structural set before ordering, sheet %1; ")
                     .arg(AItem * 100000 + k)
                     .repeated(12);
        return r;
    };
    NewChangeGroup(QStringLiteral("Fixture"));
    House = TqvTreeObject::New<TqvItem>(LocalJobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    auto* walls = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Walls"));
    for (int i = 0; i < cItems; ++i)
        TqvTreeObject::New<TqvItem>(walls, false, QString(), QStringLiteral("Item %1").arg(i))
            ->Properties()
            ->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), note(i));
    PostChanges();
    WriteJobArchive(House, Archive());
    zip_t* z = zip_open(QFile::encodeName(Archive()).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "XMLData.XML", 0, &st), 0);
    zip_close(z);
    ASSERT_GT(qint64(st.size), qint64(128) * 1024 * 1024);

    EXPECT_TRUE(Import(Archive(), 1, QString()));
    EXPECT_TRUE(Dialogs.Calls.isEmpty()) << qPrintable(Dialogs.Calls.value(0).Msg);
    TqvTreeObject* copy = OtherJobs->Items()->ByName("House");
    ASSERT_NE(copy, nullptr);
    TqvTreeObject* copyWalls = At(copy, QStringLiteral("Walls"));
    ASSERT_NE(copyWalls, nullptr);
    copyWalls->LoadChildrenList();
    ASSERT_EQ(copyWalls->Items()->Count(), cItems);
    for (int i = 0; i < cItems; ++i) {
        TqvTreeObject* item = At(copy, QStringLiteral("Walls\\Item %1").arg(i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_TRUE(Formula(item, "Note") == note(i)) << "the note of item " << i;
    }
}

TEST_F(JobImportTest, TooManyEntriesForTheCapsIsRefusedBeforeAnythingIsRead)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    NewChangeGroup(QStringLiteral("Cap"));
    Settings()->SetSetting(QStringLiteral("ImageBundleMaxEntries"), Value(1));
    PostChanges();
    EXPECT_FALSE(TImportVorneJobForm::Execute(Archive()));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith("Error opening file.\r\n")) << qPrintable(Dialogs.Calls[0].Msg);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains("more than 1 files"));
}

// A name that is a path, a step out or a reference is refused; the dialog
// stays for another name.
TEST_F(JobImportTest, AJobNameIsOneNameBelowTheJobsFolder)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    TqvTreeObject* settings = Settings();
    const QString settingsXML = settings->GetAsXML();
    for (const QString& name : {QStringLiteral("..\\..\\Settings"), QStringLiteral(".."),
                                QStringLiteral("{A4856C53-A1F1-4E3A-88E0-D49EDFC4D23}"), QStringLiteral("a/b")}) {
        RewriteArchive(Archive(), [&](pugi::xml_document& ADoc) {
            ADoc.document_element().attribute("Name").set_value(name.toUtf8().constData());
        });
        Dialogs.Calls.clear();
        EXPECT_FALSE(Import(Archive(), 0, QString(), [&](TImportVorneJobForm* f) {
            EXPECT_EQ(f->Edit1->text(), name);
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
            EXPECT_TRUE(f->isVisible()) << "the dialog stays for another name";
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            return false;
        })) << qPrintable(name);
        ASSERT_EQ(Dialogs.Calls.size(), 1) << qPrintable(name);
        EXPECT_TRUE(Dialogs.Calls[0].Msg.contains("cannot be used as a job name")) << qPrintable(Dialogs.Calls[0].Msg);
    }
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(settings->GetAsXML(), settingsXML);
    EXPECT_EQ(LocalJobs->Items()->Count(), 1);
}

// An element with the GUID of an object outside the job gets a new object
// and GUID; a storage class becomes a plain item; a property GUID that is no
// GUID and entries that climb out write nothing.
TEST_F(JobImportTest, AHostileTreeNeverReachesOutsideItsJob)
{
    BuildHouse();
    WriteJobArchive(House, Archive());
    TqvTreeObject* settings = Settings();
    const QString settingsXML = settings->GetAsXML();
    const QString settingsGUID = settings->GetGUID();
    QString fileGUID;
    RewriteArchive(
        Archive(),
        [&](pugi::xml_document& ADoc) {
            pugi::xml_node items = ADoc.document_element().child("Items");
            // The Wall element takes the settings' GUID (attribute and property).
            pugi::xml_node wall = ADoc.select_node("//Item[@Name='Wall']").node();
            wall.attribute("GUID").set_value(settingsGUID.toUtf8().constData());
            for (pugi::xml_node p : wall.child("Properties").children())
                if (QString::fromUtf8(p.attribute("Name").value()).compare("GUID", Qt::CaseInsensitive) == 0)
                    p.text().set(settingsGUID.toUtf8().constData());
            // A storage on the file system's root.
            pugi::xml_node storage = items.append_child("Item");
            storage.append_attribute("Class") = "FolderStorage";
            storage.append_attribute("Name") = "Evil";
            storage.append_attribute("GUID") = "{11111111-2222-3333-4444-555555555555}";
            pugi::xml_node props = storage.append_child("Properties");
            pugi::xml_node name = props.append_child("Property");
            name.append_attribute("Class") = "TextProperty";
            name.append_attribute("GUID") = "{11111111-2222-3333-4444-666666666666}";
            name.append_attribute("Name") = "Name";
            name.text().set("Evil");
            pugi::xml_node folder = props.append_child("Property");
            folder.append_attribute("GUID") = "{11111111-2222-3333-4444-777777777777}";
            folder.append_attribute("Name") = "Folder";
            folder.append_attribute("Class") = "TextProperty";
            folder.text().set("/");
            storage.append_child("Items");
            // The attachment's property GUID climbs out.
            pugi::xml_node specs = ADoc.select_node("//Item[@Name='Specs']/Properties/Property[@Name='Specs']").node();
            ASSERT_TRUE(specs);
            fileGUID = QString::fromUtf8(specs.attribute("GUID").value());
            specs.attribute("GUID").set_value("..\\x");
        },
        {{"..\\..\\evil", "evil"}, {"../../evil2", "evil"}, {"Attachments\\Specs\\..\\x.pdf", "evil"}});

    const QString outside = QFileInfo(OtherFolder).path();
    const QMap<QString, QByteArray> before = FilesBelow(outside);
    EXPECT_TRUE(Import(Archive(), 1, QString("Copy")));
    TqvTreeObject* copy = OtherJobs->Items()->ByName("Copy");
    ASSERT_NE(copy, nullptr);

    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(GUIDIndex()->Get(settingsGUID), settings);
    EXPECT_EQ(settings->GetAsXML(), settingsXML);
    TqvTreeObject* wall = At(copy, "Takeoff\\Wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_NE(wall->GetGUID().toUpper(), settingsGUID.toUpper());

    TqvTreeObject* evil = copy->Items()->ByName("Evil");
    ASSERT_NE(evil, nullptr);
    EXPECT_EQ(dynamic_cast<TqvStorage*>(evil), nullptr);
    EXPECT_TRUE(evil->ClassType()->InheritsFrom(TqvItem::StaticClass()));

    Root()->SaveTree();
    const QMap<QString, QByteArray> after = FilesBelow(outside);
    for (auto it = after.begin(); it != after.end(); ++it) {
        EXPECT_FALSE(it.key().contains("evil")) << qPrintable(it.key());
        if (!it.key().startsWith("other/")) {
            EXPECT_EQ(before.value(it.key()), it.value()) << qPrintable(it.key());
        }
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!it.key().startsWith("other/")) {
            EXPECT_TRUE(after.contains(it.key())) << qPrintable(it.key());
        }
    auto* file = dynamic_cast<TqvLargeFileProperty*>(At(copy, "Attachments\\Specs")->Properties()->ByName("Specs"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(static_cast<TqvStorage*>(Other)->GetFilePropertyLocation(file).isEmpty());
    EXPECT_FALSE(fileGUID.isEmpty());
}

// The program's archive import answers the Unzip command, the command line
// and the hand-over; the job dialogs open the imported job.
TEST_F(JobImportTest, TheInstalledImportIsWhatTheCommandsReach)
{
    EXPECT_TRUE(JobArchiveImport()->Available());
    EXPECT_NE(dynamic_cast<TqvArchiveImports*>(JobArchiveImport()), nullptr);
    BuildHouse();
    WriteJobArchive(House, Archive());
    whenModal([](QWidget* w) {
        auto* f = dynamic_cast<TImportVorneJobForm*>(w);
        ASSERT_NE(f, nullptr);
        f->cmbJobLocations->setCurrentIndex(1);
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(JobArchiveImport()->Execute(Archive()));
    EXPECT_NE(OtherJobs->Items()->ByName("House"), nullptr);
    EXPECT_EQ(Job()->LinkedObject(), OtherJobs->Items()->ByName("House"));
}

// ---- Imports killed halfway ---------------------------------------------------------------------

// The child's side of the kill test: a fresh program that imports the
// archive into the other storage until it ends or is killed.
TEST_F(JobImportTest, DISABLED_ImportKillChild)
{
    const QString archive = qEnvironmentVariable("QV_IMPORT_KILL_ARCHIVE");
    ASSERT_FALSE(archive.isEmpty());
    if (ChildNamed(OtherJobs, QStringLiteral("Big")))
        Dialogs.answer(mrYes);
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
    EXPECT_TRUE(Import(archive, 1, QStringLiteral("Big")));
    std::fputs("DONE\n", stdout);
    std::fflush(stdout);
}

// A child program imports a job of some thousand objects into a storage and
// is killed (SIGKILL) at points through the import; the next start finds no
// job or the whole job, and nothing left under a working name.
TEST_F(JobImportTest, AnImportKilledAnywhereLeavesNoJobOrTheWholeJob)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    House = TqvTreeObject::New<TqvItem>(LocalJobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    for (int f = 0; f < 30; ++f) {
        auto* folder = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"),
                                                     QStringLiteral("Floor %1").arg(f));
        for (int i = 0; i < 60; ++i) {
            TqvTreeObject* item = TqvTreeObject::New<TqvItem>(folder, false, QString(), QStringLiteral("Item %1").arg(i));
            item->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("n%1").arg(i));
        }
    }
    PostChanges();
    Root()->SaveTree();
    const int whole = 30 * 61;
    WriteJobArchive(House, Archive());
    const QString folder = Sandbox.filePath(QStringLiteral("killed"));

    // Runs the child, killed ADelayMs after it starts the import (never when
    // negative); the import's time in milliseconds.
    auto runChild = [&](int ADelayMs) -> qint64 {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_IMPORT_KILL_FOLDER"), folder);
        env.insert(QStringLiteral("QV_IMPORT_KILL_ARCHIVE"), Archive());
        return RunChildKilledAfter(QStringLiteral("JobImportTest.DISABLED_ImportKillChild"), env, ADelayMs);
    };
    // The next start: a storage on the same folder that has read nothing.
    auto nextStart = [&] {
        int found = -1;
        VisitAtNextStart(folder, QStringLiteral("Jobs"), QStringLiteral("Big"), [&](TqvTreeObject* AJob) {
            if (AJob)
                found = StoredObjectsBelow(AJob);
        });
        return found;
    };

    const qint64 full = runChild(-1);
    ASSERT_EQ(nextStart(), whole) << "the import run to its end";
    DelTreeW(folder);
    for (const double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        SCOPED_TRACE(at);
        runChild(int(double(full) * at));
        const int found = nextStart();
        EXPECT_TRUE(found == -1 || found == whole) << found << " of " << whole << " objects";
        EXPECT_EQ(PathsNamed(folder, QStringLiteral(".new:")), QStringList());
        DelTreeW(folder);
    }
}

// A disk that fills up during the import: a file size limit makes every
// record above it fail to be written, as a full disk does, while the small
// records before it are written. The import ends at the first failure with
// one message, and neither the tree nor the disk keeps any of the job.
TEST_F(JobImportTest, AnImportOntoAFullDiskEndsWithOneMessageAndNoJob)
{
    BuildHouseOfNotes(10);
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* last = At(House, QStringLiteral("Floor 19"));
    ASSERT_NE(last, nullptr);
    for (int i = 0; i < 3; ++i)
        TqvTreeObject::New<TqvItem>(last, false, QString(), QStringLiteral("Big %1").arg(i))
            ->Properties()
            ->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QString(64 * 1024, QLatin1Char('x')));
    PostChanges();
    WriteJobArchive(House, Archive());
    const QStringList before = QDir(OtherFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    struct FullDisk
    {
        struct rlimit Old = {};
        void (*OldHandler)(int) = nullptr;
        FullDisk()
        {
            ::getrlimit(RLIMIT_FSIZE, &Old);
            OldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {32 * 1024, Old.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~FullDisk()
        {
            ::setrlimit(RLIMIT_FSIZE, &Old);
            std::signal(SIGXFSZ, OldHandler);
        }
    };
    {
        FullDisk full;
        EXPECT_TRUE(Import(Archive(), 1, QStringLiteral("Copy")));
    }
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("could not be imported"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("Data.xml"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(OtherJobs->Items()->ByName(QStringLiteral("Copy")), nullptr);
    EXPECT_EQ(Job()->LinkedObject(), nullptr);
    // Nothing of the job on disk, nor a working folder.
    EXPECT_EQ(PathsNamed(OtherFolder, QStringLiteral("Copy")), QStringList());
    EXPECT_EQ(PathsNamed(OtherFolder, QStringLiteral(".new:")), QStringList());
    // (The session's trash, where undone folders wait for the program's end, aside.)
    QStringList after = QDir(OtherFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    after.removeAll(QStringLiteral(".trash:session"));
    EXPECT_EQ(after, before);
    VisitAtNextStart(OtherFolder, QStringLiteral("Jobs"), QStringLiteral("Copy"),
                     [](TqvTreeObject* AJob) { EXPECT_EQ(AJob, nullptr); });
}

// The same over a stored job of the same objects with other notes: the next
// start finds the job as it was or as the archive has it, never a mix.
TEST_F(JobImportTest, AnImportOverAJobKilledAnywhereLeavesTheOldJobOrTheNewJob)
{
    const QString oldArchive = BuildHouseOfNotes(40);
    const int whole = 20 * 41;
    const QString folder = Sandbox.filePath(QStringLiteral("killed"));
    const QString stored = Sandbox.filePath(QStringLiteral("stored"));

    auto runChild = [&](const QString& AArchive, const QString& AFolder, int ADelayMs) -> qint64 {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_IMPORT_KILL_FOLDER"), AFolder);
        env.insert(QStringLiteral("QV_IMPORT_KILL_ARCHIVE"), AArchive);
        return RunChildKilledAfter(QStringLiteral("JobImportTest.DISABLED_ImportKillChild"), env, ADelayMs);
    };
    // The next start: the notes of the job's items ("old", "new", or both
    // for a mix) and the number of objects below it.
    auto nextStart = [&] {
        QPair<QStringList, int> found{{}, -1};
        VisitAtNextStart(folder, QStringLiteral("Jobs"), QStringLiteral("Big"), [&](TqvTreeObject* AJob) {
            if (!AJob)
                return;
            found.second = StoredObjectsBelow(AJob);
            QSet<QString> seen;
            for (int f = 0; f < AJob->Items()->Count(); ++f) {
                TqvTreeObject* floor = AJob->Items()->GetItem(f);
                for (int i = 0; i < floor->Items()->Count(); ++i)
                    seen.insert(Formula(floor->Items()->GetItem(i), QStringLiteral("Note")));
            }
            found.first = seen.values();
            found.first.sort();
        });
        return found;
    };
    // The stored job, copied anew for each run.
    auto copyTree = [](const QString& AFrom, const QString& ATo) {
        QDirIterator it(AFrom, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QDir().mkpath(ATo);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = ATo + QLatin1Char('/') + QDir(AFrom).relativeFilePath(path);
            if (QFileInfo(path).isDir())
                QDir().mkpath(target);
            else
                ASSERT_TRUE(QFile::copy(path, target)) << qPrintable(path);
        }
    };

    runChild(oldArchive, stored, -1);
    ASSERT_TRUE(QFileInfo(stored + QStringLiteral("/Jobs")).isDir());
    copyTree(stored, folder);
    ASSERT_EQ(nextStart(), (QPair<QStringList, int>{{QStringLiteral("old")}, whole})) << "the stored job";
    const qint64 full = runChild(Archive(), folder, -1);
    ASSERT_EQ(nextStart(), (QPair<QStringList, int>{{QStringLiteral("new")}, whole})) << "the import run to its end";
    EXPECT_EQ(PathsNamed(folder, QStringLiteral(".new:")), QStringList());
    DelTreeW(folder);
    for (const double at : {0.2, 0.5, 0.8, 0.95}) {
        SCOPED_TRACE(at);
        copyTree(stored, folder);
        runChild(Archive(), folder, int(double(full) * at));
        const QPair<QStringList, int> found = nextStart();
        EXPECT_EQ(found.second, whole);
        EXPECT_TRUE(found.first == QStringList{QStringLiteral("old")} || found.first == QStringList{QStringLiteral("new")})
            << qPrintable(found.first.join(QLatin1Char(',')));
        EXPECT_EQ(PathsNamed(folder, QStringLiteral(".new:")), QStringList());
        EXPECT_EQ(PathsNamed(folder, QStringLiteral(".old:")), QStringList());
        DelTreeW(folder);
    }
}

// The child's side of the database kill test: a fresh program that imports
// the archive into the jobs of a database storage until it ends or is killed.
TEST_F(JobImportTest, DISABLED_ImportIntoDatabaseKillChild)
{
    const QString archive = qEnvironmentVariable("QV_IMPORT_KILL_ARCHIVE");
    const QString connection = qEnvironmentVariable("QV_IMPORT_KILL_DB");
    ASSERT_FALSE(archive.isEmpty() || connection.isEmpty());
    NewChangeGroup(QStringLiteral("Fixture"));
    auto* db = TqvTreeObject::New<TqvADOStorage>(Storages, false, QString(), QStringLiteral("Db"));
    db->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(connection);
    db->SetChildListLoaded(false);
    db->LoadChildrenList();
    TqvTreeObject* jobs = db->Items()->ByName(QStringLiteral("Jobs"));
    if (!jobs)
        jobs = TqvTreeObject::New<TqvFolder>(db, false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
    PostChanges();
    if (ChildNamed(jobs, QStringLiteral("Big")))
        Dialogs.answer(mrYes);
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
    EXPECT_TRUE(Import(archive, 2, QStringLiteral("Big")));
    std::fputs("DONE\n", stdout);
    std::fflush(stdout);
}

class JobImportDatabaseTest : public JobImportTest, public ::testing::WithParamInterface<DbBackend>
{
};

// A child program imports a job into a database storage, as a new job and
// over the stored one, and is killed (SIGKILL) at points through the import:
// the database then holds no job or the whole job, never a mix of two.
TEST_P(JobImportDatabaseTest, AnImportKilledAnywhereLeavesNoJobOrTheWholeJob)
{
    TestDatabase db;
    QV_OPEN_TEST_DATABASE(db, GetParam(), Sandbox);
    {
        std::unique_ptr<TqvADOStorage> tables(
            TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Tables")));
        tables->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(db.ConnectionString);
        tables->MakeCompatibleDatabase();
    }
    const QString oldArchive = BuildHouseOfNotes(30);
    // The job and the objects below it.
    const int whole = 1 + 20 * 31;

    auto runChild = [&](const QString& AArchive, int ADelayMs) -> qint64 {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_IMPORT_KILL_DB"), db.ConnectionString);
        env.insert(QStringLiteral("QV_IMPORT_KILL_ARCHIVE"), AArchive);
        return RunChildKilledAfter(QStringLiteral("JobImportTest.DISABLED_ImportIntoDatabaseKillChild"), env,
                                   ADelayMs);
    };
    DbProbe probe(db.ConnectionString);
    // The rows below Jobs (none before the first import) and the notes they
    // hold.
    auto stored = [&]() -> QPair<int, QStringList> {
        const int rows = probe.Count(QStringLiteral("SELECT COUNT(*) FROM Items WHERE Name <> 'Jobs'"));
        QStringList values;
        for (const QVariant& v :
             probe.Column(QStringLiteral("SELECT DISTINCT Formula FROM Properties WHERE Name = 'Note'")))
            values << v.toString();
        values.sort();
        return {rows, values};
    };
    auto clear = [&] {
        const QString below = QStringLiteral("(SELECT ItemID FROM Items WHERE Name <> 'Jobs')");
        probe.Exec(QStringLiteral("DELETE FROM PropertyAttributes WHERE PropertyID IN (SELECT PropertyID FROM "
                                  "Properties WHERE ItemID IN ") + below + QLatin1Char(')'));
        probe.Exec(QStringLiteral("DELETE FROM Properties WHERE ItemID IN ") + below);
        probe.Exec(QStringLiteral("DELETE FROM Items WHERE Name <> 'Jobs'"));
    };
    const QPair<int, QStringList> none{0, {}};
    const QPair<int, QStringList> oldJob{whole, {QStringLiteral("old")}};
    const QPair<int, QStringList> newJob{whole, {QStringLiteral("new")}};

    const qint64 full = runChild(Archive(), -1);
    ASSERT_EQ(stored(), newJob) << "the import run to its end";
    clear();
    ASSERT_EQ(stored(), none);
    const qint64 over = (runChild(oldArchive, -1), runChild(Archive(), -1));
    ASSERT_EQ(stored(), newJob) << "the import over the stored job run to its end";
    for (const double at : {0.2, 0.5, 0.8, 0.95}) {
        SCOPED_TRACE(at);
        clear();
        runChild(Archive(), int(double(full) * at));
        QPair<int, QStringList> found = stored();
        EXPECT_TRUE(found == none || found == newJob) << found.first << " rows, notes " << qPrintable(found.second.join(','));
        clear();
        runChild(oldArchive, -1);
        runChild(Archive(), int(double(over) * at));
        found = stored();
        EXPECT_TRUE(found == oldJob || found == newJob)
            << "over the stored job: " << found.first << " rows, notes " << qPrintable(found.second.join(','));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, JobImportDatabaseTest, ::testing::Values(DbBackend::SQLite, DbBackend::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbBackend>& AInfo) {
                             return std::string(BackendName(AInfo.param));
                         });

TEST(ArchiveTreeReader, SegmentsArePercentDecodedAndTheNodeCountIsTheObjectsBelow)
{
    EXPECT_EQ(TqvArchiveTreeReader::DecodeSegment("%2E%2E"), "..");
    EXPECT_EQ(TqvArchiveTreeReader::DecodeSegment("a%5Cb%25"), "a\\b%");
    EXPECT_EQ(TqvArchiveTreeReader::DecodeSegment("50%"), "50%");
    EXPECT_EQ(TqvArchiveTreeReader::DecodeSegment("%zz"), "%zz");
    EXPECT_TRUE(TqvArchiveTreeReader::IsPayloadGUID("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_FALSE(TqvArchiveTreeReader::IsPayloadGUID("..\\x"));
    EXPECT_FALSE(TqvArchiveTreeReader::IsPayloadGUID("{11111111-2222-3333-4444-555555555555}\\.."));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<Item><Items><Item/><Item><Items><Item/></Items></Item><Item><Items/></Item>"
                                "</Items></Item>"));
    EXPECT_EQ(TqvArchiveTreeReader::TotalNodeCount(doc.document_element()), 4)
        << "an element without Items counts as no children";
}
