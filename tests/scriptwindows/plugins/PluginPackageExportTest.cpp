// The package file as the export writes it: the six entries in order with
// their roots, the comment's lines, the items of parents written only for a
// chosen child, whole template subtrees, the saved configurations and their
// next build, passwords left out of connection strings.
#include "PluginPackageTestSupport.h"

#include "base/qvStrings.h"
#include "model/qvSettings.h"

#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Each case builds a small object tree in the fixture, ticks nodes in the export wizard by section
// number, calls ExportTo and reads the archive back. Section numbers follow the order of the
// entries: 0 is templates, 1 is types, 2 is lists. An export leaves two results, the package file
// and a saved configuration in the settings under "Saved Plugin Exports", named after the plugin
// and its version, and several cases check both. Parse, Lines and Keys turn the entries and the
// archive comment into something that can be compared. The last case needs no fixture, because it
// calls the text functions directly.
class PackageExportTest : public PackageFixture
{
};

// A malformed entry is recorded as a failure but does not stop the test: the caller gets an empty
// document, and pugixml answers lookups in it with null nodes. load_buffer works on its own copy
// of the bytes, so callers may pass a temporary array.
pugi::xml_document Parse(const QByteArray& AText)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(AText.constData(), size_t(AText.size())));
    return doc;
}

// Splits at CR LF only. A line break inside a value is stored as %0D%0A, so "Description=a%0D%0Ab"
// stays one line here.
QStringList Lines(const QString& AComment) { return AComment.split(QStringLiteral("\r\n")); }

// Takes the text before the first "=" of each line and keeps order and duplicates. A line without
// "=" comes back whole, so a value that broke onto a line of its own would show up as an extra
// key.
QStringList Keys(const QString& AComment)
{
    QStringList r;
    for (const QString& l : Lines(AComment))
        r << l.section(QLatin1Char('='), 0, 0);
    return r;
}

TEST_F(PackageExportTest, AnEmptyPackageHoldsTheSixEntriesInOrderAndTheCommentsSevenLines)
{
    auto w = Wizard(QStringLiteral("Empty"));
    w->memDescription->setPlainText(QStringLiteral("a\nb"));
    w->edtBuild->setText(QStringLiteral("12"));
    ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Empty"))));
    const QString file = PackagePath(QStringLiteral("Empty"));
    EXPECT_EQ(EntryNames(file), (QStringList{"Templates.XML", "Types.XML", "Lists.XML", "Estimating Layouts.XML",
                                             "Report Layouts.XML", "Scripts.XML"}));
    // The root names differ from the entry names where those have a space: "Estimating
    // Layouts.XML" has the root EstimatingLayouts.
    const QStringList roots{"Templates", "Types", "Lists", "EstimatingLayouts", "ReportLayouts", "Scripts"};
    // Counts along with the entries in archive order, so the comparison of the roots builds on the
    // order checked above.
    int i = 0;
    for (const auto& [name, data] : ZipEntries(file)) {
        pugi::xml_document doc = Parse(data);
        EXPECT_EQ(QString::fromUtf8(doc.document_element().name()), roots[i++]);
        EXPECT_FALSE(doc.document_element().first_child()) << name.toStdString();
    }
    const QString comment = ArchiveComment(file);
    EXPECT_EQ(Keys(comment), (QStringList{"Name", "Timestamp", "MajVer", "MinVer", "Build", "Description", "FileVer"}));
    // FileVer closes the comment without a line end after it, so a reader that splits at CR LF
    // gets no empty last line.
    EXPECT_FALSE(comment.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(comment.endsWith(QStringLiteral("\r\nFileVer=1")));
    EXPECT_EQ(Lines(comment)[0], "Name=Empty");
    EXPECT_EQ(Lines(comment)[2], "MajVer=1");
    EXPECT_EQ(Lines(comment)[3], "MinVer=0");
    EXPECT_EQ(Lines(comment)[4], "Build=12");
    // The text box's single \n is widened to CR LF and both characters are then written as hex
    // escapes: "a\nb" becomes "a%0D%0Ab".
    EXPECT_EQ(Lines(comment)[5], "Description=a%0D%0Ab");
    // Day number from 1 January of the year 1 plus the milliseconds of the day.
    const qint64 stamp = Lines(comment)[1].mid(10).toLongLong();
    // The difference of the two Julian days is 0 for 1 January of the year 1, so the added 1 makes
    // that date day 1 and 2 January day 2.
    const qint64 today = QDate::currentDate().toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
    EXPECT_GE(stamp, today);
    // The milliseconds of a day end at 86399999, so a stamp of today stays below today + 86400000.
    // The further 1 is slack.
    EXPECT_LT(stamp, today + 1 + 86400000);
}

TEST_F(PackageExportTest, TermsAndARequiredVersionAddTheirLinesAndVersionsThatAreNoNumbersFallBack)
{
    auto w = Wizard(QStringLiteral("Full"));
    // Neither "x" nor "y" is a number. The two fields fall back to different values, 1 for the
    // major and 0 for the minor version, and the export still succeeds.
    w->edtMajVer->setText(QStringLiteral("x"));
    w->edtMinVer->setText(QStringLiteral("y"));
    w->chkRequireTerms->setChecked(true);
    w->memTerms->setPlainText(QStringLiteral("Be nice\nalways"));
    w->chkRequireVersion->setChecked(true);
    w->edtRequiredVersion->setText(QStringLiteral("9.1.2.3"));
    ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Full"))));
    const QString comment = ArchiveComment(PackagePath(QStringLiteral("Full")));
    // The optional lines have fixed places: the required version follows Build, and the terms
    // stand between Description and FileVer. Nothing is appended at the end, where FileVer stays
    // last.
    EXPECT_EQ(Keys(comment), (QStringList{"Name", "Timestamp", "MajVer", "MinVer", "Build", "Required Version",
                                          "Description", "Terms", "FileVer"}));
    EXPECT_TRUE(comment.contains(QStringLiteral("\r\nMajVer=1\r\nMinVer=0\r\n")));
    EXPECT_TRUE(comment.contains(QStringLiteral("\r\nRequired Version=9.1.2.3\r\n")));
    EXPECT_TRUE(comment.contains(QStringLiteral("\r\nTerms=Be nice%0D%0Aalways\r\n")));
}

TEST_F(PackageExportTest, ChildrenCheckedUnderAnUncheckedParentShareOneParentWrittenFalse)
{
    TqvTreeObject* walls = New<TqvFolder>(Folder("Types"), QStringLiteral("Walls"), QStringLiteral("Folder"));
    TqvTreeObject* stud = New(walls, QStringLiteral("Stud"));
    TqvTreeObject* plate = New(walls, QStringLiteral("Plate"));
    // A third child that is never checked. The list of written children below shows that an
    // unchecked sibling does not come along with the shared parent.
    New(walls, QStringLiteral("Left Out"));
    Set(stud, QStringLiteral("Width"), QStringLiteral("3.5"));
    auto w = Wizard(QStringLiteral("Kids"));
    Check(w.get(), 1, stud);
    Check(w.get(), 1, plate);
    ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Kids"))));
    pugi::xml_document doc = Parse(EntryOf(PackagePath(QStringLiteral("Kids")), QStringLiteral("Types.XML")));
    pugi::xml_node root = doc.document_element();
    // Two chosen children under one parent must not write the parent twice, so the root holds a
    // single Item.
    ASSERT_EQ(std::distance(root.children("Item").begin(), root.children("Item").end()), 1);
    pugi::xml_node parent = root.child("Item");
    EXPECT_STREQ(parent.attribute("Name").value(), "Walls");
    // "False" marks a parent that is there only to carry its children. On import such an object
    // keeps the properties it already has in the target tree.
    EXPECT_STREQ(parent.attribute("Overwrite").value(), "False");
    EXPECT_EQ(QString::fromUtf8(parent.attribute("OriginalGUID").value()), walls->GetGUID());
    EXPECT_EQ(QString::fromUtf8(parent.attribute("GUID").value()), walls->GetGUID());
    QStringList children;
    for (pugi::xml_node c : parent.children("Item"))
        children << QString::fromUtf8(c.attribute("Name").value()) + QLatin1Char('=') +
                        QString::fromUtf8(c.attribute("Overwrite").value());
    EXPECT_EQ(children, (QStringList{"Stud=True", "Plate=True"}));
    // The first Item below the parent is Stud, as the order checked above shows.
    pugi::xml_node studElement = parent.child("Item");
    EXPECT_EQ(QString::fromUtf8(studElement.attribute("Class").value()), stud->DefaultClassIdentifier());
    EXPECT_TRUE(studElement.child("Properties").find_child_by_attribute("Name", "Width"));
    // The configuration names each chosen child once.
    TqvTreeObject* saved = Settings()->FindObject(QStringLiteral("Saved Plugin Exports\\Kids 1.0"));
    ASSERT_NE(saved, nullptr);
    // One line per chosen object: "F-" and the full path, separated by CR LF. The parent Walls has
    // no line, since it was never checked itself.
    EXPECT_EQ(Formula(saved, QStringLiteral("Types")),
              QStringLiteral("F-\\Types\\Walls\\Stud\r\nF-\\Types\\Walls\\Plate"));
}

TEST_F(PackageExportTest, ACheckedTemplateWritesItsWholeSubtreeAndOneLineAndTheTabOrderSortsTheTree)
{
    // The templates are made in the order No Order, Wall, Door. Neither this order nor the
    // alphabetical one equals the expected Door, Wall, No Order, so only the tab order can produce
    // it.
    TqvTreeObject* last = New(Templates, QStringLiteral("No Order"));
    TqvTreeObject* wall = New(Templates, QStringLiteral("Wall"));
    TqvTreeObject* door = New(Templates, QStringLiteral("Door"));
    NewChangeGroup(QStringLiteral("Order"));
    // Wall gets 2 and Door gets 1, so Door sorts first. The template without an index goes behind
    // both.
    wall->Properties()->SetValue(QStringLiteral("TabOrderIndex"), Value(2));
    door->Properties()->SetValue(QStringLiteral("TabOrderIndex"), Value(1));
    PostChanges();
    TqvTreeObject* layer = New(wall, QStringLiteral("Layer"));
    New(layer, QStringLiteral("Board"));
    auto w = Wizard(QStringLiteral("Tpl"));
    QTreeWidget* tree = w->SectionTree(0);
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"Door", "Wall", "No Order"}));
    EXPECT_EQ(w->NodeOf(0, layer), nullptr) << "children come when a template is expanded or checked";
    // Checking the wall loads its descendants as well as ticking them, which is why the layer's
    // node can be found afterwards.
    Check(w.get(), 0, wall);
    ASSERT_NE(w->NodeOf(0, layer), nullptr);
    EXPECT_EQ(w->NodeOf(0, layer)->child(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(w->IsFullyChecked(w->NodeOf(0, wall)));
    // Unchecking takes the loaded descendants along.
    w->NodeOf(0, wall)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(w->NodeOf(0, layer)->checkState(0), Qt::Unchecked);
    // Checked again because the export below needs the wall, and the step before has just cleared
    // it.
    w->NodeOf(0, wall)->setCheckState(0, Qt::Checked);
    Q_UNUSED(last);
    ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Tpl"))));
    pugi::xml_document doc = Parse(EntryOf(PackagePath(QStringLiteral("Tpl")), QStringLiteral("Templates.XML")));
    pugi::xml_node t = doc.document_element().child("Item");
    EXPECT_STREQ(t.attribute("Name").value(), "Wall");
    EXPECT_STREQ(t.child("Item").attribute("Name").value(), "Layer");
    EXPECT_STREQ(t.child("Item").child("Item").attribute("Name").value(), "Board");
    EXPECT_STREQ(t.child("Item").child("Item").attribute("Overwrite").value(), "True");
    // Door and No Order were shown in the tree but not checked, so Wall is the only template
    // written.
    EXPECT_FALSE(t.next_sibling("Item"));
    TqvTreeObject* saved = Settings()->FindObject(QStringLiteral("Saved Plugin Exports\\Tpl 1.0"));
    ASSERT_NE(saved, nullptr);
    // Three nodes are ticked, yet the configuration holds one line, because a fully checked
    // template stands for its whole subtree.
    EXPECT_EQ(Formula(saved, QStringLiteral("Templates")), QStringLiteral("F-") + wall->FullPath());
}

// A template item that only shows its parent's picture through its formula
// adds no copy of it: the package holds the picture once, with its owner.
TEST_F(PackageExportTest, APictureShownFromAnotherItemIsPackedOnce)
{
    TqvTreeObject* wall = New(Templates, QStringLiteral("Wall"));
    TqvTreeObject* detail = New(wall, QStringLiteral("Detail"));
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 30));
    const QString png = Sandbox.filePath(QStringLiteral("wall.png"));
    ASSERT_TRUE(image.save(png));
    NewChangeGroup(QStringLiteral("Pictures"));
    auto* picture = static_cast<TqvLargeImageProperty*>(
        wall->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Picture"), QString()));
    picture->SetImageFromFile(png);
    auto* shown = static_cast<TqvLargeImageProperty*>(
        detail->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Shown"), QStringLiteral("..\\Picture")));
    PostChanges();
    // Evaluates the "..\Picture" formula before the export. The detail has to hold an image at
    // that moment, otherwise finding a single payload would prove nothing.
    shown->GetResultText();
    ASSERT_NE(shown->Image(), nullptr) << "the detail shows the wall's picture";

    auto w = Wizard(QStringLiteral("Pictures"));
    Check(w.get(), 0, wall);
    ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Pictures"))));
    QStringList payloads;
    // Whatever is not one of the XML entries is a payload file.
    for (const QString& name : EntryNames(PackagePath(QStringLiteral("Pictures"))))
        if (!name.endsWith(QStringLiteral(".XML")))
            payloads << name;
    ASSERT_EQ(payloads.size(), 1) << payloads.join(QStringLiteral(" | ")).toStdString();
    // The payload lies under its owner's folder, separated by a backslash, and is named after the
    // GUID of the picture property, not after wall.png.
    EXPECT_TRUE(payloads[0].endsWith(QStringLiteral("Wall\\") + picture->GetGUID() + QStringLiteral(".png")))
        << payloads[0].toStdString();
}

TEST_F(PackageExportTest, ALongTemplateLoadShowsItsWaitWindowWhoseCancelLeavesTheDescendantsAsTheyWere)
{
    TqvTreeObject* wall = New(Templates, QStringLiteral("Wall"));
    for (int i = 0; i < 5; ++i)
        New(New(wall, QStringLiteral("Layer %1").arg(i)), QStringLiteral("Board"));
    const int delay = gPluginPackageLoadingDelayMs;
    // With no delay the wait window comes up even for these ten nodes, which would otherwise load
    // too quickly to show it.
    gPluginPackageLoadingDelayMs = 0;
    auto w = Wizard(QStringLiteral("Slow"));
    w->show();
    QTreeWidgetItem* node = w->NodeOf(0, wall);
    ASSERT_NE(node, nullptr);
    bool shown = false;
    bool disabled = false;
    // The wait window's Cancel, pressed as soon as it is up.
    auto* press = new QTimer(w.get());
    // The handler writes to locals of the test by reference. It does its work while setCheckState
    // below is still running, so those locals are alive.
    QObject::connect(press, &QTimer::timeout, w.get(), [&] {
        if (QWidget* loading = w->LoadingWindow()) {
            shown = loading->isVisible() && loading->windowTitle() == QStringLiteral("Loading...");
            disabled = !w->isEnabled();
            // Stopped before the click, so that the timer cannot press a second time while the
            // cancel is being handled.
            press->stop();
            loading->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        }
    });
    // The interval 0 lets the timer fire as soon as events are processed. Loading has to process
    // events while it runs, or the Cancel button could never be pressed.
    press->start(0);
    node->setCheckState(0, Qt::Checked);
    gPluginPackageLoadingDelayMs = delay;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(disabled) << "the wizard waits while the window is up";
    EXPECT_EQ(w->LoadingWindow(), nullptr);
    EXPECT_TRUE(w->isEnabled());
    // Accepts any number of loaded children, none included. The rule is only that the cancelled
    // check ticks none of them.
    for (int i = 0; i < node->childCount(); ++i)
        EXPECT_EQ(node->child(i)->checkState(0), Qt::Unchecked) << i;
    // Without a cancel the whole subtree is loaded and checked.
    node->setCheckState(0, Qt::Unchecked);
    // The node was unchecked first so that this is a real change of state, whichever state the
    // cancel left it in; an unchanged state would not start the loading.
    node->setCheckState(0, Qt::Checked);
    ASSERT_EQ(node->childCount(), 5);
    EXPECT_EQ(node->child(4)->child(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(w->IsFullyChecked(node));
}

TEST_F(PackageExportTest, ASavedConfigurationProposesTheNextBuildAndRestoresTheChecks)
{
    TqvTreeObject* wall = New(Templates, QStringLiteral("Wall"));
    TqvTreeObject* layer = New(wall, QStringLiteral("Layer"));
    New(layer, QStringLiteral("Board"));
    TqvTreeObject* pine = New(Folder("Lists"), QStringLiteral("Pine"));
    struct Case
    {
        const char* Name;
        const char* Build;
        const char* Proposed;
    };
    // The next build is proposed only where the saved one can be counted: "7" gives "8", "7b" is
    // no number and stays "7b", and an empty build counts as 0 and gives "1".
    for (const Case& c : {Case{"Seven", "7", "8"}, Case{"Letter", "7b", "7b"}, Case{"Blank", "", "1"}}) {
        auto w = Wizard(QString::fromLatin1(c.Name));
        w->edtBuild->setText(QString::fromLatin1(c.Build));
        w->memDescription->setPlainText(QStringLiteral("two\nlines"));
        // Opening the wall loads the layer's node, and the open state is itself saved, as the last
        // checks show.
        w->NodeOf(0, wall)->setExpanded(true);
        Check(w.get(), 0, layer);
        Check(w.get(), 2, pine);
        ASSERT_TRUE(w->ExportTo(PackagePath(QString::fromLatin1(c.Name))));
    }
    // A form of its own, filled only from what the three exports saved in the settings.
    TExportPluginPackageForm again;
    QStringList listed;
    for (int i = 0; i < again.lstSavedExports->count(); ++i)
        listed << again.lstSavedExports->item(i)->text();
    // The list shows the build that was exported, not the proposed next one, and keeps the order
    // of saving. An empty build leaves nothing after "build:".
    EXPECT_EQ(listed, (QStringList{"Seven 1.0 build:7", "Letter 1.0 build:7b", "Blank 1.0 build:"}));
    for (const Case& c : {Case{"Seven", "7", "8"}, Case{"Letter", "7b", "7b"}, Case{"Blank", "", "1"}}) {
        // All three are loaded into the same form, one after the other, so each has to replace the
        // values of the one before. The checks after the loop see "Blank", the last loaded.
        again.LoadSavedPluginSetting(Settings()->FindObject(QStringLiteral("Saved Plugin Exports\\") +
                                                            QString::fromLatin1(c.Name) + QStringLiteral(" 1.0")));
        EXPECT_EQ(again.edtBuild->text(), QString::fromLatin1(c.Proposed)) << c.Name;
        EXPECT_EQ(again.edtPluginName->text(), QString::fromLatin1(c.Name));
    }
    EXPECT_EQ(again.memDescription->toPlainText(), QStringLiteral("two\nlines"));
    // The checks come back: the template's child alone, and the list.
    again.FillSectionTree(0);
    again.FillSectionTree(2);
    ASSERT_NE(again.NodeOf(0, layer), nullptr);
    EXPECT_EQ(again.NodeOf(0, layer)->checkState(0), Qt::Checked);
    // Ticking a child does not tick its parent, so the wall comes back open but unchecked.
    EXPECT_EQ(again.NodeOf(0, wall)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(again.NodeOf(0, wall)->isExpanded());
    EXPECT_EQ(again.NodeOf(0, layer)->child(0)->checkState(0), Qt::Checked) << "F- loads and checks the subtree";
    EXPECT_EQ(again.NodeOf(2, pine)->checkState(0), Qt::Checked);
}

TEST_F(PackageExportTest, PasswordsOfConnectionStringsAreLeftOutAndNamed)
{
    TqvTreeObject* db = New(Folder("Lists"), QStringLiteral("Suppliers"));
    Set(db, QStringLiteral("Connection"),
        QStringLiteral("Provider=SQLite;Data Source=parts.db;User ID=joe;Password=s3cret;Mode=Read"));
    // The password stands in braces and contains a semicolon. Cutting at the first semicolon would
    // leave "b}" behind.
    Set(db, QStringLiteral("Other"), QStringLiteral("Server=x;PWD={a;b};Database=y"));
    auto w = Wizard(QStringLiteral("Db"));
    Check(w.get(), 2, db);
    ASSERT_TRUE(w->ExportTo(PackagePath(QStringLiteral("Db"))));
    const QByteArray lists = EntryOf(PackagePath(QStringLiteral("Db")), QStringLiteral("Lists.XML"));
    EXPECT_FALSE(lists.contains("s3cret"));
    EXPECT_FALSE(lists.contains("a;b"));
    // The neighbours of the removed pair are joined by a single semicolon.
    EXPECT_TRUE(lists.contains("User ID=joe;Mode=Read"));
    EXPECT_TRUE(lists.contains("Server=x;Database=y"));
    // The object is named once, although two of its properties lost a password.
    EXPECT_EQ(w->PasswordsLeftOut(), QStringList{db->FullPath()});
    // The tree keeps its own.
    EXPECT_TRUE(Formula(db, QStringLiteral("Connection")).contains(QStringLiteral("Password=s3cret")));
}

TEST(PluginPackageText, PasswordsAreStrippedFromConnectionStrings)
{
    struct Case
    {
        QString In;
        QString Out;
    };
    // Keys are compared whole, without regard to case or surrounding spaces: " password " matches,
    // while MyPassword and OldPWD stay. A quoted value runs to its closing quote, so 'x;y' is
    // removed in one piece. A pair removed at the end leaves the semicolon before it, as in
    // "DSN=q;".
    const QList<Case> cases{
        {"Password=x", ""},
        {"a=1;Password=x;b=2", "a=1;b=2"},
        {"a=1; password = 'x;y' ;b=2", "a=1;b=2"},
        {"DSN=q;PWD=\"p\"", "DSN=q;"},
        {"MyPassword=keep;OldPWD=keep", "MyPassword=keep;OldPWD=keep"},
        {"no secrets here", "no secrets here"},
    };
    for (const Case& c : cases) {
        QString t = c.In;
        // The function changes its argument in place and returns whether it changed anything.
        EXPECT_EQ(StripConnectionPasswords(t), c.In != c.Out) << c.In.toStdString();
        EXPECT_EQ(t, c.Out) << c.In.toStdString();
    }
    // The hex digits are read in either case, and a lone %0D becomes a lone carriage return with
    // no line feed added.
    EXPECT_EQ(DecodeCharReturns(QStringLiteral("a%0d%0Ab%0D")), QStringLiteral("a\r\nb\r"));
}

} // namespace
