// A package travels into a fresh data folder and arrives byte-equal; a second
// import updates the chosen objects only; packages made here with libzip
// cannot touch the settings, write outside the data folder or run scripts
// unasked; the heading, the version warning, the restart question, a cancel
// part way and the undo of an import.
#include "PluginPackageTestSupport.h"

#include "base/qvStrings.h"
#include "base/qvSystem.h"
#include "jobs/qvJobLocations.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvCopyMove.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "pages/qvRasterGraphic.h"
#include "scripting/plugins/gui/TermsForm.h"
#include "storage/qvStorage.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Runs packages through the import dialog and then looks at the object tree, the files on disk and
// the messages that were shown. Answers to the questions are queued with Dialogs.answer before
// Import is called and are used up in the order asked: first the one about scripts, then the one
// about restarting. One case takes its package from the export wizard, the others write theirs
// with WritePackage. The free helpers build the XML for these by saving short-lived probe objects,
// so the property elements have the form the program itself writes. Where code in a package must
// not run, a script that leaves a marker file shows whether it did.
class PackageImportTest : public PackageFixture
{
public:
    void SetUp() override
    {
        PackageFixture::SetUp();
        Restarts = 0;
        // Answering yes to the restart question only counts here, it does not end the test
        // program. The function is a static member and holds this, so TearDown has to empty it
        // before the fixture goes away.
        TImportPluginPackageForm::RestartProgram = [this] { ++Restarts; };
    }
    void TearDown() override
    {
        TImportPluginPackageForm::RestartProgram = {};
        PackageFixture::TearDown();
    }
    // A file that cannot be opened gives "<missing>" and not an empty array, so that a lost file
    // is not taken for an empty one and the failure message names the cause.
    static QByteArray Bytes(const QString& AFile)
    {
        QFile f(AFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Gives an empty string when the nearest storage is not a folder storage. Checks for existence
    // then fail instead of looking in some other place.
    static QString FolderOf(TqvTreeObject* AObject)
    {
        QString folder;
        auto* s = dynamic_cast<TqvFolderStorage*>(TqvStorage::NearestStorage(AObject, true));
        if (s)
            s->GetFolderPathToObject(AObject, folder, false);
        return folder;
    }
    // Counts the objects below the folder at any depth whose name matches exactly, case included.
    // The folder itself is not counted.
    static int CountNamed(TqvTreeObject* AFolder, const QString& AName)
    {
        // The subtree is loaded first, since the walk sees only the items already in memory and
        // would miss duplicates further down.
        AFolder->LoadTree();
        int n = 0;
        // Held in a std::function and captured by reference so that the lambda can call itself.
        std::function<void(TqvTreeObject*)> walk = [&](TqvTreeObject* o) {
            for (int i = 0; i < o->Items()->Count(); ++i) {
                n += o->Items()->GetItem(i)->GetName() == AName;
                walk(o->Items()->GetItem(i));
            }
        };
        walk(AFolder);
        return n;
    }
    int Restarts = 0;
};

// ---- Round trip -----------------------------------------------------------------------------

TEST_F(PackageImportTest, ARoundTripIntoAFreshDataFolderArrivesByteEqualAndASecondImportUpdatesChosenObjectsOnly)
{
    // Templates: Wall with a large image and a large file stored under its
    // name, and a child; a list below an unchecked group; a type; a plugin
    // with an extra file; an estimating layout with a large file.
    TqvTreeObject* wall = New(Templates, QStringLiteral("Wall"));
    // The colour depends on both coordinates, so a cut or shifted copy of the image would not have
    // the same bytes.
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    const QString png = Sandbox.filePath(QStringLiteral("wall.png"));
    ASSERT_TRUE(picture.save(png));
    // The tail after 300000 equal bytes shows whether the file arrived up to its end.
    const QString spec = Sandbox.writeFile(QStringLiteral("spec.pdf"), QByteArray(300000, 'x') + "%PDF end");
    const QString layoutFile = Sandbox.writeFile(QStringLiteral("layout.xlsx"), QByteArray("PK layout bytes") + QByteArray(5000, 'z'));
    NewChangeGroup(QStringLiteral("Payloads"));
    auto* image = static_cast<TqvLargeImageProperty*>(
        wall->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Picture"), QString()));
    image->SetImageFromFile(png);
    auto* file = static_cast<TqvLargeFileProperty*>(
        wall->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Spec Sheet"), QString()));
    // Set before the file is given, so that it is stored under the property's name: spec.pdf
    // becomes "Spec Sheet.pdf", as checked further down.
    file->SetUseNameForFileName(true);
    ASSERT_TRUE(file->SetFileFromFile(spec));
    PostChanges();
    TqvTreeObject* layer = New(wall, QStringLiteral("Layer"));
    TqvTreeObject* group = New<TqvFolder>(Folder("Lists"), QStringLiteral("Group"), QStringLiteral("Folder"));
    TqvTreeObject* pine = New(group, QStringLiteral("Pine"));
    Set(pine, QStringLiteral("Note"), QStringLiteral("from the package"));
    Set(group, QStringLiteral("Note"), QStringLiteral("group note"));
    TqvTreeObject* type = New(Folder("Types"), QStringLiteral("Beam"));
    Set(type, QStringLiteral("Size"), QStringLiteral("from the package"));
    TqvTreeObject* plugin = New<TqvPlugin>(Folder("Plugins"), QStringLiteral("Helper"), QStringLiteral("Plugin"));
    // Written straight into the plugin's folder. No property refers to this file, so the export
    // has to find it by looking through the folder.
    const QString extra = QDir(FolderOf(plugin)).filePath(QStringLiteral("lib/extra.txt"));
    QDir().mkpath(QFileInfo(extra).path());
    {
        QFile f(extra);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("extra file of the plugin");
    }
    TqvTreeObject* layout = New(Folder("Estimating"), QStringLiteral("Summary"));
    NewChangeGroup(QStringLiteral("Layout File"));
    auto* layoutProperty = static_cast<TqvLargeFileProperty*>(
        layout->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Workbook"), QString()));
    ASSERT_TRUE(layoutProperty->SetFileFromFile(layoutFile));
    PostChanges();

    // The tree is torn down before the import, and the pointers above end with it. The GUIDs are
    // kept as text to find the arrived objects by.
    const QString wallGUID = wall->GetGUID(), layerGUID = layer->GetGUID(), pineGUID = pine->GetGUID(),
                  groupGUID = group->GetGUID(), typeGUID = type->GetGUID(), pluginGUID = plugin->GetGUID(),
                  layoutGUID = layout->GetGUID();
    // Read from the storage and not from wall.png, because the stored image file is what has to
    // arrive unchanged. The property pointer is still valid here.
    const QByteArray imageBytes = Bytes(TqvStorage::NearestStorage(wall, true)->GetLargeImageLocation(image));
    const QByteArray specBytes = Bytes(spec);
    const QByteArray layoutBytes = Bytes(layoutFile);
    EXPECT_TRUE(TqvStorage::NearestStorage(wall, true)->GetFilePropertyLocation(file).endsWith(QStringLiteral("Spec Sheet.pdf")));

    {
        // The wizard lives in a block of its own so that it is gone before the tree it shows is
        // finalized.
        auto w = Wizard(QStringLiteral("Kit"));
        Check(w.get(), 0, wall);
        Check(w.get(), 1, type);
        // Only Pine is checked, not the group above it, so the group travels as a parent that is
        // not to overwrite anything.
        Check(w.get(), 2, pine);
        Check(w.get(), 3, layout);
        Check(w.get(), 5, plugin);
        ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Kit"))));
    }
    const QString package = PackagePath(QStringLiteral("Kit"));
    const QStringList names = EntryNames(package);
    EXPECT_TRUE(names.contains(QStringLiteral("Templates\\Wall\\Spec Sheet.pdf"))) << names.join(", ").toStdString();
    // This property does not use its name for the file, so the expected file name is asked from
    // the storage. The folder in the package is EstimatingLayouts, without the space of the XML
    // entry's name.
    EXPECT_TRUE(names.contains(QStringLiteral("EstimatingLayouts\\Summary\\") +
                               QFileInfo(TqvStorage::NearestStorage(layout, true)->GetFilePropertyLocation(layoutProperty)).fileName()));

    // A fresh data folder with the storage "Local" (without templates yet).
    FinalizeRoot();
    // From here on only the strings and byte arrays gathered above may be used, as every object of
    // the first tree is gone.
    TempDataDir fresh;
    InitializeRoot(fresh.path());
    EnsureLocalJobStorage();
    Dialogs.answer(mrYes); // the scripts
    Dialogs.answer(mrNo);  // the restart
    Import(package);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Heading, QStringLiteral("Kit 1.0 build:0"));
    // The question about the scripts comes first and the one about the restart last. Messages in
    // between would not disturb the two checks.
    ASSERT_GE(Dialogs.Calls.size(), 2);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("Helper"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(Dialogs.Calls.last().Msg,
              QStringLiteral("Kit has installed new Item Types into Quarvelle.\r\nQuarvelle needs to restart for the "
                             "new types to be loaded.\r\n\r\nWould you like to restart Quarvelle now?"));
    EXPECT_EQ(Restarts, 0);

    TqvTreeObject* wall2 = Root()->FindObject(wallGUID);
    ASSERT_NE(wall2, nullptr);
    EXPECT_EQ(wall2->FullPath(), QStringLiteral("\\Storages\\Local\\Templates\\Wall"));
    EXPECT_NE(Root()->FindObject(layerGUID), nullptr);
    ASSERT_NE(Root()->FindObject(pineGUID), nullptr);
    // The group was not chosen, but this data folder has none, so it is made to give Pine its
    // place.
    EXPECT_EQ(Root()->FindObject(pineGUID)->FullPath(), QStringLiteral("\\Lists\\Group\\Pine"));
    EXPECT_EQ(Root()->FindObject(typeGUID)->FullPath(), QStringLiteral("\\Types\\Beam"));
    EXPECT_EQ(Root()->FindObject(pluginGUID)->FullPath(), QStringLiteral("\\Plugins\\Helper"));
    EXPECT_EQ(Root()->FindObject(layoutGUID)->FullPath(), QStringLiteral("\\Estimating\\Summary"));
    TqvStorage* local = TqvStorage::NearestStorage(wall2, true);
    auto* image2 = dynamic_cast<TqvLargeImageProperty*>(wall2->Properties()->ByName(QStringLiteral("Picture")));
    auto* file2 = dynamic_cast<TqvLargeFileProperty*>(wall2->Properties()->ByName(QStringLiteral("Spec Sheet")));
    ASSERT_NE(image2, nullptr);
    ASSERT_NE(file2, nullptr);
    // The bytes are read from where the new tree's storage keeps the image, so the comparison
    // covers the export, the import and the storing together.
    EXPECT_EQ(Bytes(local->GetLargeImageLocation(image2)), imageBytes);
    EXPECT_EQ(Bytes(local->GetFilePropertyLocation(file2)), specBytes);
    TqvTreeObject* layout2 = Root()->FindObject(layoutGUID);
    auto* layoutProperty2 = dynamic_cast<TqvLargeFileProperty*>(layout2->Properties()->ByName(QStringLiteral("Workbook")));
    ASSERT_NE(layoutProperty2, nullptr);
    EXPECT_EQ(Bytes(TqvStorage::NearestStorage(layout2, true)->GetFilePropertyLocation(layoutProperty2)), layoutBytes);
    EXPECT_EQ(Bytes(QDir(FolderOf(Root()->FindObject(pluginGUID))).filePath(QStringLiteral("lib/extra.txt"))),
              QByteArray("extra file of the plugin"));
    // Written to the disk: the posting ran.
    EXPECT_TRUE(QFileInfo::exists(FolderOf(wall2)));

    // The second import: the chosen list comes back, its parent stays as it
    // is here; no duplicates. The type moved to another folder is updated
    // where it is.
    TqvTreeObject* group2 = Root()->FindObject(groupGUID);
    ASSERT_NE(group2, nullptr);
    // Pine and its group both get local values that differ from the package. The second import has
    // to replace the first and keep the second.
    Set(Root()->FindObject(pineGUID), QStringLiteral("Note"), QStringLiteral("changed here"));
    Set(group2, QStringLiteral("Note"), QStringLiteral("local group note"));
    TqvTreeObject* other = New<TqvFolder>(Folder("Types"), QStringLiteral("Other"), QStringLiteral("Folder"));
    NewChangeGroup(QStringLiteral("Move"));
    TqvTreeObject* moving = Root()->FindObject(typeGUID);
    // The type now lies in another folder than the package says. Only its GUID still links it to
    // the package's element.
    MoveObject(moving, other, maIntoBottom);
    PostChanges();
    // Looked up again by GUID after the move, so that the value is set on the object as it lies in
    // the tree now.
    Set(Root()->FindObject(typeGUID), QStringLiteral("Size"), QStringLiteral("local"));
    Dialogs.answer(mrYes);
    Dialogs.answer(mrNo);
    Import(package);
    EXPECT_EQ(Formula(Root()->FindObject(pineGUID), QStringLiteral("Note")), QStringLiteral("from the package"));
    // The package also contains "group note", but the group was written with Overwrite "False", so
    // the local text stays.
    EXPECT_EQ(Formula(group2, QStringLiteral("Note")), QStringLiteral("local group note"));
    EXPECT_EQ(CountNamed(Folder("Lists"), QStringLiteral("Pine")), 1);
    // Counted from Storages down, so a second Wall in any storage would be noticed, not only one
    // beside the first.
    EXPECT_EQ(CountNamed(Folder("Storages"), QStringLiteral("Wall")), 1);
    EXPECT_EQ(CountNamed(Folder("Plugins"), QStringLiteral("Helper")), 1);
    // Updating a moved object does not take it back to \Types\Beam, where the package has it.
    EXPECT_EQ(Root()->FindObject(typeGUID)->FullPath(), QStringLiteral("\\Types\\Other\\Beam"));
    EXPECT_EQ(Formula(Root()->FindObject(typeGUID), QStringLiteral("Size")), QStringLiteral("from the package"))
        << "the chosen type got the package's properties where it is";
    EXPECT_EQ(CountNamed(Folder("Types"), QStringLiteral("Beam")), 1);
}

// ---- Packages made here ------------------------------------------------------------------------

// The NAME property of an object so named, as the object XML writes it.
QString NameProperty(const QString& AName)
{
    // A probe that belongs to no tree, so that making and naming it leaves the objects under test
    // alone.
    std::unique_ptr<TqvTreeObject> probe(TqvTreeObject::CreateTemporary(TqvItem::StaticClass()));
    probe->SetName(AName);
    pugi::xml_document doc;
    probe->SaveToNXML(doc.append_child("Item"), false);
    std::ostringstream s;
    // Printed raw, without indentation or line breaks, so that the text can be put inside another
    // Item. Everything the probe saves as a property is taken.
    for (pugi::xml_node p : doc.document_element().child("Properties").children())
        p.print(s, "", pugi::format_raw);
    return QString::fromStdString(s.str());
}

// Builds one Item. A null class or GUID leaves the attribute out altogether, while OriginalGUID is
// written in any case and is then empty. The texts go in as they are, without XML escaping, so
// names must not contain markup characters; properties and children are expected as finished XML.
QByteArray ItemXML(const QString& AClass, const QString& AName, const QString& AGUID, const QString& AOverwrite,
                   const QString& AProperties = QString(), const QString& AChildren = QString())
{
    QString x = QStringLiteral("<Item");
    if (!AClass.isNull())
        x += QStringLiteral(" Class=\"%1\"").arg(AClass);
    x += QStringLiteral(" Name=\"%1\"").arg(AName);
    if (!AGUID.isNull())
        x += QStringLiteral(" GUID=\"%1\"").arg(AGUID);
    x += QStringLiteral(" Overwrite=\"%1\" OriginalGUID=\"%2\">").arg(AOverwrite, AGUID);
    x += QStringLiteral("<Properties>") + NameProperty(AName) + AProperties + QStringLiteral("</Properties>") + AChildren +
         QStringLiteral("</Item>");
    return x.toUtf8();
}

// Upper case with braces, the form in which GetGUID() returns it, so the tests can compare the two
// as strings.
QString NewGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// "Type" is saved as a type property and every other name as a text property. All that the probe
// saves is returned, without the filter by name that ImportScriptPropertyXML applies.
QString TextProperty(const QString& AName, const QString& AFormula)
{
    TqvTreeObject* probe = TqvTreeObject::CreateTemporary(TqvItem::StaticClass());
    probe->Properties()->SetValue(AName, Value(AFormula),
                                  AName == QLatin1String("Type") ? TqvTypeProperty::StaticClass()
                                                                 : TqvTextProperty::StaticClass());
    pugi::xml_document doc;
    probe->SaveToNXML(doc.append_child("Item"), false);
    delete probe;
    std::ostringstream s;
    for (pugi::xml_node p : doc.document_element().child("Properties").children())
        p.print(s, "", pugi::format_raw);
    return QString::fromStdString(s.str());
}

TEST_F(PackageImportTest, AnElementWithTheSettingsGUIDNeverTouchesTheSettings)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    // The value and the number of children are noted before the import, since the settings may
    // already hold some of either.
    const QString before = Formula(Settings(), QStringLiteral("Language"));
    const int children = Settings()->Items()->Count();
    // A known GUID lets the planted child be searched for in the whole tree, wherever it might
    // have landed.
    const QString child = NewGUID();
    // Five elements that must not be imported: one with the GUID of the settings and a child, one
    // with the GUID of the root, one without a class, one without a GUID, and one whose GUID is a
    // path. The last matters because FindObject takes paths as well as GUIDs, so "\Settings" would
    // find the settings.
    WritePackage(PackagePath(QStringLiteral("Evil")),
                 Entries({{QStringLiteral("Lists.XML"),
                           "<Lists>" +
                               ItemXML(item, QStringLiteral("Settings"), QString::fromLatin1(cSettingsGUID),
                                       QStringLiteral("True"), TextProperty(QStringLiteral("Language"), QStringLiteral("Klingon")),
                                       QString::fromUtf8(ItemXML(item, QStringLiteral("Planted"), child, QStringLiteral("True")))) +
                               ItemXML(item, QStringLiteral("Root"), QString::fromLatin1(cRootGUID), QStringLiteral("True"),
                                       TextProperty(QStringLiteral("Hacked"), QStringLiteral("yes"))) +
                               ItemXML(QString(), QStringLiteral("No Class"), NewGUID(), QStringLiteral("True")) +
                               ItemXML(item, QStringLiteral("No GUID"), QString(), QStringLiteral("True")) +
                               ItemXML(item, QStringLiteral("Path GUID"), QStringLiteral("\\Settings"), QStringLiteral("True")) +
                               "</Lists>"}}),
                 PackageComment(QStringLiteral("Evil")));
    Import(PackagePath(QStringLiteral("Evil")));
    EXPECT_EQ(Formula(Settings(), QStringLiteral("Language")), before);
    EXPECT_EQ(Settings()->Items()->Count(), children);
    EXPECT_EQ(Root()->FindObject(child), nullptr);
    EXPECT_EQ(Formula(Root(), QStringLiteral("Hacked")), QStringLiteral("<none>"));
    EXPECT_EQ(Folder("Lists")->Items()->Count(), 0) << "nothing without class or GUID lands in the folder";
}

TEST_F(PackageImportTest, EntriesOutsideTheirFolderWriteNothing)
{
    const QString plugin = QString::fromLatin1(TqvPlugin::StaticClass()->DefaultClassIdentifier().toLatin1());
    const QString outside = Sandbox.filePath(QStringLiteral("abs.txt"));
    const QString data = Shell.Data.path();
    // The plugin is agreed to, so that its files really are unpacked. After a No the missing files
    // would prove nothing.
    Dialogs.answer(mrYes);
    // Four paths lead out of the plugin's folder. From Plugins/Sneaky two steps up reach the data
    // folder and a third leaves it, so y.txt would land beside it; z.txt takes two steps and would
    // land in the data folder itself. The fifth path, ok.txt, is a proper one.
    WritePackage(PackagePath(QStringLiteral("Out")),
                 QList<QPair<QString, QByteArray>>{
                     {QStringLiteral("../x.txt"), "up"},
                     {QStringLiteral("Plugins/Sneaky/../../../y.txt"), "up too"},
                     {outside, "absolute"},
                     {QStringLiteral("Plugins\\Sneaky\\..\\..\\z.txt"), "backslashes"},
                     {QStringLiteral("Plugins/Sneaky/ok.txt"), "inside"}} +
                     Entries({{QStringLiteral("Scripts.XML"),
                               "<Scripts>" +
                                   ItemXML(plugin, QStringLiteral("Sneaky"), NewGUID(), QStringLiteral("True"),
                                           TextProperty(QStringLiteral("Type"), QStringLiteral("Plugin"))) +
                                   "</Scripts>"}}),
                 PackageComment(QStringLiteral("Out")));
    Import(PackagePath(QStringLiteral("Out")));
    // Each file is looked for at the place its path would resolve to.
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("../x.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("../y.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("z.txt"))));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // A refused entry must not be saved under its bare file name among the plugins either, so the
    // names of all files below Plugins are collected.
    QStringList written;
    for (QDirIterator it(QDir(data).filePath(QStringLiteral("Plugins")), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << QFileInfo(it.next()).fileName();
    EXPECT_FALSE(written.contains(QStringLiteral("x.txt")));
    EXPECT_FALSE(written.contains(QStringLiteral("y.txt")));
    EXPECT_FALSE(written.contains(QStringLiteral("abs.txt")));
    TqvTreeObject* sneaky = Folder("Plugins")->Items()->ByName(QStringLiteral("Sneaky"));
    ASSERT_NE(sneaky, nullptr) << Said.join(" | ").toStdString();
    // The proper entry of the same package arrives, so the refusal concerns single entries and not
    // the whole package.
    EXPECT_EQ(Bytes(QDir(FolderOf(sneaky)).filePath(QStringLiteral("ok.txt"))), QByteArray("inside"));
}

TEST_F(PackageImportTest, OneTypeAsksTheRestartQuestionNamingThePackageAnEmptyTypesRootDoesNot)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    WritePackage(PackagePath(QStringLiteral("NoTypes")), Entries({}), PackageComment(QStringLiteral("No Types")));
    Import(PackagePath(QStringLiteral("NoTypes")));
    // No answer was queued for this import, because an empty package has nothing to ask about.
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    WritePackage(PackagePath(QStringLiteral("Typed")),
                 Entries({{QStringLiteral("Types.XML"),
                           "<Types>" + ItemXML(item, QStringLiteral("Joist"), NewGUID(), QStringLiteral("True")) + "</Types>"}}),
                 PackageComment(QStringLiteral("Framing Kit")));
    // A type without scripts raises only the restart question, so this yes is the answer to that
    // one.
    Dialogs.answer(mrYes);
    Import(PackagePath(QStringLiteral("Typed")));
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    // The name comes from the Name line in the archive comment, "Framing Kit", and not from the
    // file name "Typed".
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("Framing Kit has installed new Item Types into Quarvelle.\r\n")));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(Restarts, 1);
    EXPECT_NE(Folder("Types")->Items()->ByName(QStringLiteral("Joist")), nullptr) << Said.join(" | ").toStdString();
}

TEST_F(PackageImportTest, TheHeadingAndTheRequiredVersionWarning)
{
    // Higher than any version the program is likely to have, so the warning does not depend on the
    // current one.
    const QString higher = QStringLiteral("999.0.0.0");
    WritePackage(PackagePath(QStringLiteral("New")), Entries({}),
                 PackageComment(QStringLiteral("Shiny"), QStringLiteral("Required Version=%1\r\n").arg(higher)));
    Dialogs.answer(mrNo); // do not continue
    Import(PackagePath(QStringLiteral("New")));
    // The 2.3 and the 4 come from the comment that PackageComment writes.
    EXPECT_EQ(Heading, QStringLiteral("Shiny 2.3 build:4"));
    EXPECT_EQ(Warning, QStringLiteral("WARNING:\r\nThis plugin requires Quarvelle version %1, but the current version is %2")
                           .arg(higher, ProgramVersion4()));
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    // The question repeats the warning of the dialog word for word and adds one sentence.
    EXPECT_EQ(Dialogs.Calls[0].Msg, Warning + QStringLiteral("\r\n\r\nDo you want to continue anyway?"));

    // Requires exactly the running version, which is enough and gives no warning. The comment has
    // no lines for version and build, so the heading keeps only the dot between two empty numbers,
    // and the build is shown as 0.
    WritePackage(PackagePath(QStringLiteral("Same")), Entries({}),
                 QStringLiteral("Name=Same\r\nRequired Version=%1\r\nFileVer=1").arg(ProgramVersion4()));
    Import(PackagePath(QStringLiteral("Same")));
    EXPECT_EQ(Warning, QString());
    EXPECT_EQ(Heading, QStringLiteral("Same . build:0")) << "missing versions stay empty";
}

TEST_F(PackageImportTest, ACancelDuringListsKeepsAndPostsTheTemplates)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    const QString tpl = NewGUID();
    // Two sections with one object each. Templates are imported before lists, so a cancel during
    // the second finds the first already done.
    WritePackage(PackagePath(QStringLiteral("Half")),
                 Entries({{QStringLiteral("Templates.XML"),
                           "<Templates>" + ItemXML(item, QStringLiteral("Kept"), tpl, QStringLiteral("True")) + "</Templates>"},
                          {QStringLiteral("Lists.XML"),
                           "<Lists>" + ItemXML(item, QStringLiteral("Dropped"), NewGUID(), QStringLiteral("True")) +
                               "</Lists>"}}),
                 PackageComment(QStringLiteral("Half")));
    // The hook gets the form before the import runs. Its timer fires whenever events are processed
    // and presses Cancel once the status names Lists.XML, which places the cancel after the
    // templates without any waiting time.
    Import(PackagePath(QStringLiteral("Half")), [](TImportPluginPackageForm* f) {
        auto* watch = new QTimer(f);
        QObject::connect(watch, &QTimer::timeout, f, [f] {
            if (f->lblStatus->text().contains(QStringLiteral("Lists.XML")))
                f->btnCancel->click();
        });
        watch->start(0);
    });
    TqvTreeObject* kept = Root()->FindObject(tpl);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Parent(), Templates);
    // The section in which the cancel came leaves nothing, while the one finished before it stays.
    EXPECT_EQ(Folder("Lists")->Items()->ByName(QStringLiteral("Dropped")), nullptr);
    EXPECT_TRUE(QFileInfo::exists(FolderOf(kept))) << "posted";
    // Undo takes the import back.
    ChangeGroupList()->UndoButtonClick();
    // What a cancelled import kept is still one undo step, which removes the object from the tree
    // and, as the next check shows, its folder from the disk.
    EXPECT_EQ(Root()->FindObject(tpl), nullptr);
    EXPECT_FALSE(QFileInfo::exists(FolderOf(Templates) + QStringLiteral("/Kept")));
}

TEST_F(PackageImportTest, DecliningTheScriptQuestionImportsNothingAndRunsNoScript)
{
    const QString plugin = QString::fromLatin1(TqvPlugin::StaticClass()->DefaultClassIdentifier().toLatin1());
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    // OnStartup is what earns a plugin the words "runs at start-up" in the question. Quiet below
    // has the same type without it.
    const QString props = TextProperty(QStringLiteral("Type"), QStringLiteral("Plugin")) +
                          TextProperty(QStringLiteral("OnStartup"), QStringLiteral("True"));
    WritePackage(PackagePath(QStringLiteral("Scripted")),
                 Entries({{QStringLiteral("Templates.XML"),
                           "<Templates>" + ItemXML(item, QStringLiteral("Innocent"), NewGUID(), QStringLiteral("True")) +
                               "</Templates>"},
                          {QStringLiteral("Scripts.XML"),
                           "<Scripts>" + ItemXML(plugin, QStringLiteral("Runner"), NewGUID(), QStringLiteral("True"), props) +
                               ItemXML(plugin, QStringLiteral("Quiet"), NewGUID(), QStringLiteral("True"),
                                       TextProperty(QStringLiteral("Type"), QStringLiteral("Plugin"))) +
                               "</Scripts>"}}),
                 PackageComment(QStringLiteral("Scripted")));
    Dialogs.answer(mrNo);
    Import(PackagePath(QStringLiteral("Scripted")));
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    // Both plugins are listed although neither contains a script; being a plugin is enough. They
    // stand in the order of the package, one to a line.
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("\\Plugins\\Runner (runs at start-up)\r\n\\Plugins\\Quiet\r\n")))
        << Dialogs.Calls[0].Msg.toStdString();
    // The template has no script of its own, but a No refuses the package as a whole and not only
    // its scripts.
    EXPECT_EQ(Templates->Items()->Count(), 0);
    EXPECT_EQ(Folder("Plugins")->Items()->Count(), 0);
}

QString ImportScriptPropertyXML(const QString& AName, const QString& ASource)
{
    std::unique_ptr<TqvTreeObject> probe(TqvTreeObject::CreateTemporary(TqvItem::StaticClass()));
    // The source is only stored in the probe and saved as text.
    probe->Properties()->New(TqvScriptProperty::StaticClass(), AName, ASource);
    pugi::xml_document doc;
    probe->SaveToNXML(doc.append_child("Item"), false);
    std::ostringstream s;
    // Only the property asked for is printed. ItemXML adds the name property itself, so anything
    // else the probe saves would otherwise stand in the element twice.
    for (pugi::xml_node p : doc.document_element().child("Properties").children())
        if (QString::fromUtf8(p.attribute("Name").value()) == AName)
            p.print(s, "", pugi::format_raw);
    return QString::fromStdString(s.str());
}

// Every file below the folder with its bytes.
QMap<QString, QByteArray> ImportedFilesBelow(const QString& AFolder)
{
    // A map sorted by relative path, so that two states of the same folder can be compared key by
    // key.
    QMap<QString, QByteArray> files;
    // Hidden files are included, so that a leftover of that kind would be noticed as well.
    for (QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        QFile file(f);
        // An unreadable file gets a text of its own and cannot pass for an empty one.
        files.insert(QDir(AFolder).relativeFilePath(f), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// A plain item whose type only becomes "Plugin" through a type the same
// package brings (merged after the scripts), and a template with an event
// script: both are asked about, and No leaves every stored file as it was.
TEST_F(PackageImportTest, ADisguisedPluginAndATemplateScriptAreAskedAboutAndNoLeavesTheInstallationByteIdentical)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    const QString plugin = QString::fromLatin1(TqvPlugin::StaticClass()->DefaultClassIdentifier().toLatin1());
    TqvTreeObject* existing = New(Templates, QStringLiteral("Existing"));
    Set(existing, QStringLiteral("Note"), QStringLiteral("before"));
    const QString existingGUID = existing->GetGUID();
    const QString helper = NewGUID();
    // Existing carries the GUID of the template that is already there, so a Yes overwrites its
    // note and adds OnNew. Helper is a plain item of the type HelperKind, and only the Types entry
    // says that this type is a "Plugin". Runner is a plugin outright and brings an extra file.
    WritePackage(PackagePath(QStringLiteral("Disguised")),
                 QList<QPair<QString, QByteArray>>{{QStringLiteral("Plugins/Runner/extra.txt"), "payload"}} +
                     Entries({{QStringLiteral("Templates.XML"),
                               "<Templates>" +
                                   ItemXML(item, QStringLiteral("Existing"), existingGUID, QStringLiteral("True"),
                                           TextProperty(QStringLiteral("Note"), QStringLiteral("overwritten")) +
                                               ImportScriptPropertyXML(QStringLiteral("OnNew"), QStringLiteral("begin end."))) +
                                   "</Templates>"},
                              {QStringLiteral("Scripts.XML"),
                               "<Scripts>" +
                                   ItemXML(item, QStringLiteral("Helper"), helper, QStringLiteral("True"),
                                           TextProperty(QStringLiteral("Type"), QStringLiteral("HelperKind")) +
                                               ImportScriptPropertyXML(QStringLiteral("Run"), QStringLiteral("begin end.")) +
                                               TextProperty(QStringLiteral("OnStartup"), QStringLiteral("True"))) +
                                   ItemXML(plugin, QStringLiteral("Runner"), NewGUID(), QStringLiteral("True"),
                                           TextProperty(QStringLiteral("Type"), QStringLiteral("Plugin"))) +
                                   "</Scripts>"},
                              {QStringLiteral("Types.XML"),
                               "<Types>" +
                                   ItemXML(item, QStringLiteral("HelperKind"), NewGUID(), QStringLiteral("True"),
                                           TextProperty(QStringLiteral("Type"), QStringLiteral("Plugin"))) +
                                   "</Types>"}}),
                 PackageComment(QStringLiteral("Disguised")));
    // Taken after the local note was set, and of both folders, since the templates are stored
    // apart from the data folder.
    const QMap<QString, QByteArray> data = ImportedFilesBelow(Shell.Data.path());
    const QMap<QString, QByteArray> local = ImportedFilesBelow(Sandbox.filePath(QStringLiteral("local")));
    // Shows afterwards whether the declined import left a step in the undo list.
    const int groups = ChangeGroupList()->Count();
    Dialogs.answer(mrNo);
    Import(PackagePath(QStringLiteral("Disguised")));
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    const QString asked = Dialogs.Calls[0].Msg;
    // The scripts are named after the object's path and a colon, followed by the remark about
    // start-up. Runner below has no script, so its path stands alone.
    EXPECT_TRUE(asked.contains(QStringLiteral("\\Plugins\\Helper: Run (runs at start-up)\r\n"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("\\Plugins\\Runner\r\n"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("\\Existing: OnNew\r\n"))) << asked.toStdString();
    EXPECT_EQ(Restarts, 0);
    EXPECT_EQ(Root()->FindObject(helper), nullptr);
    EXPECT_EQ(Folder("Types")->Items()->ByName(QStringLiteral("HelperKind")), nullptr);
    EXPECT_EQ(Formula(existing, QStringLiteral("Note")), QStringLiteral("before"));
    EXPECT_EQ(Formula(existing, QStringLiteral("OnNew")), QStringLiteral("<none>"));
    EXPECT_EQ(ChangeGroupList()->Count(), groups) << "no group of the import is left";
    for (const auto& [before, folder] : {std::pair{data, Shell.Data.path()}, std::pair{local, Sandbox.filePath(QStringLiteral("local"))}}) {
        const QMap<QString, QByteArray> after = ImportedFilesBelow(folder);
        // The lists of files are compared first, which catches any file added or removed. The loop
        // then compares the contents one by one and names the file that differs.
        EXPECT_EQ(after.keys(), before.keys());
        for (const QString& f : after.keys())
            EXPECT_EQ(after[f].toStdString(), before.value(f).toStdString()) << f.toStdString();
    }

    // Yes installs all of it.
    Dialogs.Calls.clear();
    // Two answers are needed now: agreeing also installs the type HelperKind, which leads to the
    // restart question.
    Dialogs.answer(mrYes);
    Dialogs.answer(mrNo); // no restart now
    Import(PackagePath(QStringLiteral("Disguised")));
    ASSERT_EQ(Dialogs.Calls.size(), 2) << Said.join(" | ").toStdString();
    TqvTreeObject* installed = Root()->FindObject(helper);
    ASSERT_NE(installed, nullptr);
    // Helper is a plain item by class but came in through the scripts entry, so it belongs in the
    // Plugins folder.
    EXPECT_EQ(installed->Parent(), Folder("Plugins"));
    // The template is updated through the pointer taken at the start, so the import changed the
    // existing object and did not replace it.
    EXPECT_EQ(Formula(existing, QStringLiteral("Note")), QStringLiteral("overwritten"));
}

// A property of the kind as the object XML writes it; with AExpression its
// text is a formula in expression mode. Built from a plain probe so that no
// formula runs while the package is written.
QString KindPropertyXML(TqvClass AKind, const QString& AName, const QString& AFormula, bool AExpression)
{
    std::unique_ptr<TqvTreeObject> probe(TqvTreeObject::CreateTemporary(TqvItem::StaticClass()));
    // The probe gets a harmless text. The real formula is put in only after saving, as XML, so the
    // object never holds it.
    probe->Properties()->New(AKind, AName, QStringLiteral("plain"));
    pugi::xml_document doc;
    probe->SaveToNXML(doc.append_child("Item"), false);
    std::ostringstream s;
    for (pugi::xml_node p : doc.document_element().child("Properties").children()) {
        if (QString::fromUtf8(p.attribute("Name").value()) != AName)
            continue;
        // This attribute makes the loaded text a formula to be evaluated instead of plain text.
        if (AExpression)
            p.append_attribute("Expression").set_value("True");
        // pugixml escapes markup characters when it prints, so a script may contain "<" or "&"
        // here, unlike the plain texts given to ItemXML.
        p.text().set(AFormula.toUtf8().constData());
        p.print(s, "", pugi::format_raw);
    }
    return QString::fromStdString(s.str());
}

// Pascal that leaves a file behind when it runs, then gives AResult.
QString MarkerScript(const QString& AMarker, const QString& AResult)
{
    // Both values go into one call of arg, so a percent sign in the path is not taken for a
    // placeholder. The path stands between single quotes in the Pascal source and must not contain
    // one itself.
    return QStringLiteral("var l: TStringList; begin l := TStringList.Create; l.Add('ran'); l.SaveToFile('%1'); "
                          "l.Free; Result := '%2'; end.")
        .arg(AMarker, AResult);
}

// Code outside script properties: a formula in expression mode (a plugin's
// "Type", a template's "Note") and text properties named as events (on a type
// that shares its name with a standard one; a deletion event, which the
// decline's deletion would reach). Each is asked about before anything of the
// package is evaluated; No leaves no marker and nothing of the package. Yes
// installs, and the formula runs when it is read.
TEST_F(PackageImportTest, ExpressionFormulasAndEventTextsAreAskedAboutAndNoRunsAndKeepsNothing)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    const QString marker = Sandbox.filePath(QStringLiteral("marker.txt"));
    // The script returns "Plugin", so a type computed by it would name a plugin. That cannot be
    // known without running it, which is why the expression itself has to be asked about.
    const QString script = MarkerScript(marker, QStringLiteral("Plugin"));
    // One row per place where code can hide. Entry and RootName place the object in the package,
    // while Folder is the path at which it would arrive and is searched after the No.
    const struct
    {
        const char* Name;
        const char* Entry;
        const char* RootName;
        const char* Folder;
        const char* Object;
        QString Properties;
        QStringList Asked; // the object's path, then each property named
    } cases[] = {
        {"expression type", "Scripts.XML", "Scripts", "Plugins", "Sly",
         KindPropertyXML(TqvTypeProperty::StaticClass(), QStringLiteral("Type"), script, true), {QStringLiteral("\\Plugins\\Sly: "), QStringLiteral("Type")}},
        {"expression note", "Templates.XML", "Templates", "Storages\\Local\\Templates", "Sly",
         KindPropertyXML(TqvTextProperty::StaticClass(), QStringLiteral("Note"), script, true),
         {QStringLiteral("\\Storages\\Local\\Templates\\Sly: "), QStringLiteral("Note")}},
        {"event texts", "Types.XML", "Types", "Types", "Area",
         TextProperty(QStringLiteral("OnNew"), script) + TextProperty(QStringLiteral("OnSelectedChanged"), script),
         {QStringLiteral("\\Types\\Area: "), QStringLiteral("OnNew"), QStringLiteral("OnSelectedChanged")}},
        // Declining deletes what the import made: its deletion event must
        // not run either.
        {"deletion event", "Templates.XML", "Templates", "Storages\\Local\\Templates", "Sly",
         TextProperty(QStringLiteral("OnDeleted"), script) + ImportScriptPropertyXML(QStringLiteral("OnNew"), QStringLiteral("begin end.")),
         {QStringLiteral("\\Storages\\Local\\Templates\\Sly: "), QStringLiteral("OnDeleted"), QStringLiteral("OnNew")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The marker and the messages are cleared for each row, so that a failure in one cannot
        // show up again in the next.
        QFile::remove(marker);
        Dialogs.Calls.clear();
        Said.clear();
        // A new GUID per row, so that no import can match an object of an earlier one.
        const QString guid = NewGUID();
        const QString rootName = QString::fromLatin1(c.RootName);
        WritePackage(PackagePath(QStringLiteral("Sly")),
                     Entries({{QString::fromLatin1(c.Entry),
                               "<" + rootName.toUtf8() + ">" +
                                   ItemXML(item, QString::fromLatin1(c.Object), guid, QStringLiteral("True"), c.Properties) +
                                   "</" + rootName.toUtf8() + ">"}}),
                     PackageComment(QStringLiteral("Sly")));
        Dialogs.answer(mrNo);
        Import(PackagePath(QStringLiteral("Sly")));
        // Without any question a placeholder takes its place, so the checks below fail with a
        // readable text and do not read from an empty list.
        const QString question = Dialogs.Calls.isEmpty() ? QStringLiteral("<not asked>") : Dialogs.Calls[0].Msg;
        for (const QString& asked : c.Asked)
            EXPECT_TRUE(question.contains(asked)) << asked.toStdString() << " in " << question.toStdString();
        // One message only: the declined row with a type must not go on to offer a restart.
        EXPECT_EQ(Dialogs.Calls.size(), 1) << "no restart offered: " << Said.join(" | ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << "the package's code ran before the answer";
        EXPECT_EQ(Root()->FindObject(guid), nullptr);
        TqvTreeObject* folder = Root()->FindObject(QStringLiteral("\\") + QString::fromLatin1(c.Folder));
        ASSERT_NE(folder, nullptr);
        // Searched by name as well as by GUID, in case the object was made under another identity.
        EXPECT_EQ(folder->Items()->ByName(QString::fromLatin1(c.Object)), nullptr);
        // Checked a second time because the decline and the lookups since could have evaluated
        // something too.
        EXPECT_FALSE(QFileInfo::exists(marker)) << "the package's code ran after the answer";
    }

    // Yes installs the template; its note runs when it is read.
    QFile::remove(marker);
    Dialogs.Calls.clear();
    const QString guid = NewGUID();
    WritePackage(PackagePath(QStringLiteral("Agreed")),
                 Entries({{QStringLiteral("Templates.XML"),
                           "<Templates>" +
                               ItemXML(item, QStringLiteral("Agreed"), guid, QStringLiteral("True"),
                                       KindPropertyXML(TqvTextProperty::StaticClass(), QStringLiteral("Note"),
                                                       MarkerScript(marker, QStringLiteral("noted")), true)) +
                               "</Templates>"}}),
                 PackageComment(QStringLiteral("Agreed")));
    Dialogs.answer(mrYes);
    // One answer is enough here, since the package brings no types and so raises no restart
    // question.
    Import(PackagePath(QStringLiteral("Agreed")));
    TqvTreeObject* agreed = Root()->FindObject(guid);
    ASSERT_NE(agreed, nullptr) << Said.join(" | ").toStdString();
    // Reading the result runs the script, which returns "noted" and writes the marker checked
    // next.
    EXPECT_EQ(agreed->Properties()->ByName(QStringLiteral("Note"))->ResultAsString(), QStringLiteral("noted"));
    EXPECT_TRUE(QFileInfo::exists(marker));
}

// A "GUID" property in a package names no object: a declined package leaves
// the template it matched byte-identical on disk and in memory, and an
// agreed one keeps every object's identity.
TEST_F(PackageImportTest, AGUIDPropertySetsNoIdentityAndADeclinedPackageLeavesItsTemplateByteIdentical)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    TqvTreeObject* door = New(Templates, QStringLiteral("Entry Door"));
    Set(door, QStringLiteral("Note"), QStringLiteral("before"));
    const QString doorGUID = door->GetGUID();
    // The file in which the storage keeps this template. Its bytes are compared after every
    // declined import.
    const QString record = QDir(FolderOf(door)).filePath(QStringLiteral("Data.xml"));
    const QByteArray bytes = Bytes(record);
    // Makes sure that the right file was read. Without this a wrong path would give "<missing>"
    // both times, and the comparisons would pass.
    ASSERT_TRUE(bytes.contains("before"));
    // The first is the identity given in the attribute, the second is put into a property named
    // "guid" and must never become one.
    const QString fresh = NewGUID(), freshProperty = NewGUID();
    // Writes the package anew to the same file. Its first element matches the door by the GUID
    // attribute and carries the property under test, a new note and a script that makes the import
    // ask. Its second element is an object that does not exist yet.
    auto package = [&](const QString& AGUIDProperty) {
        WritePackage(PackagePath(QStringLiteral("Ident")),
                     Entries({{QStringLiteral("Templates.XML"),
                               "<Templates>" +
                                   ItemXML(item, QStringLiteral("Entry Door"), doorGUID, QStringLiteral("True"),
                                           AGUIDProperty + TextProperty(QStringLiteral("Note"), QStringLiteral("after")) +
                                               ImportScriptPropertyXML(QStringLiteral("OnNew"), QStringLiteral("begin end."))) +
                                   ItemXML(item, QStringLiteral("Fresh"), fresh, QStringLiteral("True"),
                                           TextProperty(QStringLiteral("guid"), freshProperty)) +
                                   "</Templates>"}}),
                     PackageComment(QStringLiteral("Ident")));
    };
    // The property is tried as "GUID", in lower case, with a space inside and as an expression.
    // All four have to be kept away from the object's identity.
    const struct
    {
        const char* Name;
        QString Property;
    } spellings[] = {
        {"GUID", TextProperty(QStringLiteral("GUID"), QStringLiteral("Door"))},
        {"lower case", TextProperty(QStringLiteral("guid"), QStringLiteral("Door"))},
        {"spaced", TextProperty(QStringLiteral("G UID"), QStringLiteral("Door"))},
        {"expression", KindPropertyXML(TqvTextProperty::StaticClass(), QStringLiteral("GUID"), QStringLiteral("Result := 'Door';"), true)},
    };
    // Each round starts from the state that the one before left. This works only because a
    // declined import changes nothing, so the same bytes are expected every time.
    for (const auto& g : spellings) {
        SCOPED_TRACE(g.Name);
        package(g.Property);
        Dialogs.Calls.clear();
        Dialogs.answer(mrNo);
        Import(PackagePath(QStringLiteral("Ident")));
        EXPECT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
        EXPECT_EQ(door->GetGUID(), doorGUID);
        // Compares the pointers: the lookup by GUID still leads to the very same object, not to an
        // equal one made in its place.
        EXPECT_EQ(Root()->FindObject(doorGUID), door);
        // The property "GUID" of an object shows its identity, so it would reveal a value taken
        // from the package.
        EXPECT_EQ(Formula(door, QStringLiteral("GUID")), doorGUID);
        EXPECT_EQ(Formula(door, QStringLiteral("Note")), QStringLiteral("before"));
        EXPECT_EQ(Formula(door, QStringLiteral("OnNew")), QStringLiteral("<none>"));
        EXPECT_EQ(Root()->FindObject(fresh), nullptr);
        // Compared as std::string, which gtest prints as readable text when they differ.
        EXPECT_EQ(Bytes(record).toStdString(), bytes.toStdString());
    }

    package(TextProperty(QStringLiteral("GUID"), QStringLiteral("Door")));
    Dialogs.Calls.clear();
    Dialogs.answer(mrYes);
    Import(PackagePath(QStringLiteral("Ident")));
    EXPECT_EQ(door->GetGUID(), doorGUID);
    EXPECT_EQ(Formula(door, QStringLiteral("GUID")), doorGUID);
    // The other properties of the same element are taken over, so the GUID property is passed by
    // without refusing the element.
    EXPECT_EQ(Formula(door, QStringLiteral("Note")), QStringLiteral("after"));
    TqvTreeObject* made = Root()->FindObject(fresh);
    ASSERT_NE(made, nullptr) << Said.join(" | ").toStdString();
    EXPECT_EQ(made->GetGUID(), fresh);
    EXPECT_EQ(Formula(made, QStringLiteral("GUID")), fresh);
    // Nothing can be found under the value of the property, although it has the form of a proper
    // GUID.
    EXPECT_EQ(Root()->FindObject(freshProperty), nullptr);
    EXPECT_TRUE(Bytes(record).contains("after"));
    // Looks for "Door" as a whole attribute value or element text. The template's name "Entry
    // Door" does not match, because its word Door follows a space and not a quote or bracket.
    EXPECT_FALSE(Bytes(record).contains("\"Door\"") || Bytes(record).contains(">Door<")) << Bytes(record).toStdString();
}

// An entry the import refuses says so in a message, and the dialog does not
// call the import complete.
TEST_F(PackageImportTest, ARefusedEntrySaysSoAndTheImportIsNotCalledComplete)
{
    QByteArray deep = "<Scripts>";
    // Opens 50000 elements inside one another and closes them all below. The XML is well formed,
    // so only the depth can be the reason for the refusal.
    for (int i = 0; i < 50000; ++i)
        deep += "<Item>";
    for (int i = 0; i < 50000; ++i)
        deep += "</Item>";
    deep += "</Scripts>";
    QString status;
    WritePackage(PackagePath(QStringLiteral("Deep")), Entries({{QStringLiteral("Scripts.XML"), deep}}),
                 PackageComment(QStringLiteral("Deep")));
    // The form's label can be read only while the form exists, so the status is copied when the
    // Next button is clicked. With several clicks the last one counts.
    Import(PackagePath(QStringLiteral("Deep")), [&status](TImportPluginPackageForm* f) {
        QObject::connect(f->btnNext, &QPushButton::clicked, f, [f, &status] { status = f->lblStatus->text(); });
    });
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("\"Scripts.XML\" was not imported")))
        << Dialogs.Calls[0].Msg.toStdString();
    // The message gives the limit, which the 50000 levels exceed by far.
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("256 levels"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_NE(status, QStringLiteral("Import complete."));
    // An empty status would also differ from "Import complete.", and it would be the result if
    // Next had never been clicked.
    EXPECT_FALSE(status.isEmpty());
}

// A package of some kilobytes whose templates expand to 40 MB of XML is
// refused before the dialog opens, with a message naming the entry, and
// nothing of it is imported.
TEST_F(PackageImportTest, ASectionThatExpandsFarPastItsPackedSizeIsRefusedBeforeTheDialog)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    // The blanks make up 40 * 1024 * 1024 = 41943040 bytes and pack extremely well. The one item
    // in front gives the import something it could have brought in.
    const QByteArray bomb = "<Templates>" + ItemXML(item, QStringLiteral("Bomb"), NewGUID(), QStringLiteral("True")) +
                            QByteArray(40 * 1024 * 1024, ' ') + "</Templates>";
    WritePackage(PackagePath(QStringLiteral("Bomb")), Entries({{QStringLiteral("Templates.XML"), bomb}}),
                 PackageComment(QStringLiteral("Bomb")));
    // Makes sure the file really is small. To pass 500 times its packed size the entry must take
    // less than 41943040 / 500, about 83900 bytes, which is well below the 200 KB allowed here.
    ASSERT_LT(QFileInfo(PackagePath(QStringLiteral("Bomb"))).size(), 200 * 1024);
    Import(PackagePath(QStringLiteral("Bomb")));
    // The sizes are judged before a form is made, so the refusal comes as a message of its own.
    EXPECT_EQ(Shown, nullptr) << "the dialog opened";
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("\"Templates.XML\""))) << Said.join(" | ").toStdString();
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("more than 500 times its packed size")))
        << Said.join(" | ").toStdString();
    EXPECT_EQ(CountNamed(Templates, QStringLiteral("Bomb")), 0);
}

TEST_F(PackageImportTest, WithoutTheLocalStorageTheTemplatesAreSkippedWithAMessageAndMissingFoldersAreMade)
{
    const QString item = QString::fromLatin1(TqvItem::StaticClass()->DefaultClassIdentifier().toLatin1());
    NewChangeGroup(QStringLiteral("Remove"));
    // Takes the fixture's Templates folder away with the storage, so it must not be used for the
    // rest of this case.
    Local->Delete();
    Folder("Reports")->Delete();
    // Both deletions are posted before the import, so that it finds a tree in which the storage
    // and the reports folder are really gone.
    PostChanges();
    WritePackage(PackagePath(QStringLiteral("NoLocal")),
                 Entries({{QStringLiteral("Templates.XML"),
                           "<Templates>" + ItemXML(item, QStringLiteral("Lost"), NewGUID(), QStringLiteral("True")) +
                               "</Templates>"},
                          {QStringLiteral("Report Layouts.XML"),
                           "<ReportLayouts>" + ItemXML(item, QStringLiteral("Totals"), NewGUID(), QStringLiteral("True")) +
                               "</ReportLayouts>"}}),
                 PackageComment(QStringLiteral("No Local")));
    Import(PackagePath(QStringLiteral("NoLocal")));
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    // The only message: the skipped section is named together with the path it needed, and the
    // import goes on to the next section.
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("\"Templates.XML\" was not imported: there is no \"\\Storages\\Local\\Templates\"."));
    // A missing folder for a section is made again, whereas a missing storage is not. The report
    // layout therefore arrives although the templates were skipped.
    ASSERT_NE(Folder("Reports"), nullptr);
    EXPECT_NE(Folder("Reports")->Items()->ByName(QStringLiteral("Totals")), nullptr);
}

TEST_F(PackageImportTest, AFileThatIsNoPackageSaysSo)
{
    // The file has the extension of a package, so only its content can be the reason for the
    // refusal.
    const QString bad = Sandbox.writeFile(QStringLiteral("bad.VornePluginPackage"), "not a zip");
    // Called directly and without a queued answer, since the file cannot be opened and no question
    // is reached.
    PluginPackages()->ExecuteImport(bad);
    ASSERT_EQ(Dialogs.Calls.size(), 1) << Said.join(" | ").toStdString();
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Error opening VornePluginPackage file."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
}

} // namespace
