// The attachments panel offscreen over a real root folder storage: files
// added by the toolbar and dropped from the desktop, the refill by search,
// opening with the desktop's handler, and deleting.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "base/qvLocalize.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvNavBar.h"
#include "storage/qvRoot.h"
#include "workspace/sidebars/AttachmentsForm.h"
#include "workspace/sidebars/qvSidebarRefill.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's handler of "file:" addresses.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls this through the meta-object system by the name "open" given to
    // setUrlHandler, so the slot's name and its QUrl argument must stay in step with that string.
    void open(const QUrl& AUrl) { Opened.append(AUrl); }
};

// The scripted dialogs with an answer for the folder name box.
class Dialogs : public ScriptedDialogService
{
public:
    // Caption and prompt are recorded as one string joined by '|', before the answer is decided.
    // An empty FolderName plays the cancelled box: false is returned and AValue stays as the
    // caller passed it.
    bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) override
    {
        Queries << ACaption + QLatin1Char('|') + APrompt;
        if (FolderName.isEmpty())
            return false;
        AValue = FolderName;
        return true;
    }
    QStringList Queries;
    QString FolderName;
};

// Puts the missing file in place while the question is shown.
class RestoringDialogs : public ScriptedDialogService
{
public:
    explicit RestoringDialogs(const QString& AFile) : FFile(AFile) {}
    // The file is written before the base class gives the scripted answer, and f closes when this
    // method returns. By the time the caller acts on mrRetry the content is on disk.
    int MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons, const QString& ACheckText,
                   bool* AChecked) override
    {
        QFile f(FFile);
        if (f.open(QIODevice::WriteOnly))
            f.write("back");
        return ScriptedDialogService::MessageDlg(AMsg, AType, AButtons, ACheckText, AChecked);
    }

private:
    QString FFile;
};

// Runs the event loop in slices of up to 20 ms until the condition holds or 5 seconds have passed.
// The condition is asked once more at the end, so the result reflects the state after the last
// slice of events.
bool WaitFor(const std::function<bool()>& ACondition)
{
    QElapsedTimer t;
    t.start();
    while (!ACondition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ACondition();
}

class AttachmentsFormTest : public ::testing::Test
{
protected:
    // The order matters: the form list and the root come first, then the job is built and opened,
    // and only then is the form created and docked, so the panel finds an open job when it
    // appears.
    void SetUp() override
    {
        InstallFormList();
        InitializeRoot(Data.path());
        // The job tree is made outside the undo record, so the undo checks in the tests meet only
        // the groups made by the actions under test.
        WithoutUndo([this] {
            auto* jobs = TqvTreeObject::New<TqvFolder>(Root(), false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
            House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        });
        Job()->Open(House);
        Host = new QWidget;
        Host->resize(300, 500);
        // The bar is a child of Host, so deleting Host in TearDown takes it along; neither raw
        // pointer may be deleted separately.
        Bar = new TqvNavBar(Host);
        Bar->setGeometry(0, 0, 300, 500);
        Form = TqvDockForm::Create<TAttachmentsSidebarForm>(Bar);
        Form->Dock();
        Host->show();
        Form->resize(300, 480);
        Form->show();
        // Delivers the pending show and layout events, because Drop works from the list's viewport
        // height and row rectangles.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Done here as well as at the end of the test that sets the handler, since a failed ASSERT
        // leaves that test before its own call.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The widgets go before the root, because the rows refer to objects that FinalizeRoot
        // takes down.
        delete Host;
        FinalizeRoot();
        FreeFormList();
    }

    // Looked up again on each call instead of being kept, so a folder that appears during a test
    // is found. Names takes a null result as an empty list.
    TqvTreeObject* Attachments() { return House->FindChild(QStringLiteral("Attachments")); }
    QStringList Names(TqvTreeObject* AObject)
    {
        QStringList r;
        for (int i = 0; AObject && i < AObject->Items()->Count(); ++i)
            r << AObject->Items()->GetItem(i)->GetName();
        return r;
    }
    // The list's rows as indented names, in tree order.
    QStringList Rows()
    {
        QStringList r;
        // Two blanks per level make the nesting visible in a flat list: a folder at level 0 gives
        // "Docs", its subfolder "  Sub" and the file in that one "    c.txt". A node without an
        // object shows as "?" instead of being skipped.
        for (TqvcxTreeListNode* n = Form->TreeList()->Root()->GetNext(); n; n = n->GetNext())
            r << QString(2 * n->Level(), QLatin1Char(' ')) +
                     (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QStringLiteral("?"));
        return r;
    }
    QString Formula(TqvTreeObject* AItem, const QString& AName)
    {
        TqvProperty* p = AItem ? AItem->Properties()->ByName(AName) : nullptr;
        return p ? p->GetFormula() : QStringLiteral("<none>");
    }
    // Drops local files on the list's empty space (or on the row of ATarget).
    void Drop(const QStringList& AFiles, TqvTreeObject* ATarget = nullptr)
    {
        // The events hold just a pointer to this object. That works because sendEvent delivers
        // them before it returns, while mime is still in scope.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : AFiles)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        TqvcxTreeList* list = Form->TreeList();
        // Five pixels above the viewport's lower edge is empty space only while the rows don't
        // reach that far down, so tests that drop there must keep the list short.
        QPoint at(20, list->viewport()->height() - 5);
        if (ATarget)
            at = list->NodeRowRect(list->Model()->FindTreeObject(ATarget)).center();
        QWidget* v = list->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        // A failed ASSERT leaves this helper but not the calling test: the drop is then not sent,
        // and the test goes on to its own checks.
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &drop);
    }
    // Must be called before the action that opens the dialog. The dialog is modal and blocks its
    // caller, so the answer has to be arranged beforehand.
    static void ChooseFile(const QString& AFile)
    {
        whenModal([AFile](QWidget* w) { AnswerFileDialog(qobject_cast<QFileDialog*>(w), {AFile}); });
    }

    // The storage and the files to attach live in separate folders, so a stored copy can't be
    // mistaken for its source.
    TempDataDir Data;
    TempDataDir Files;
    TqvTreeObject* House = nullptr;
    QWidget* Host = nullptr;
    TqvNavBar* Bar = nullptr;
    TAttachmentsSidebarForm* Form = nullptr;
};

} // namespace

TEST_F(AttachmentsFormTest, TheToolbarAttachesWithoutExtensionAndADropKeepsIt)
{
    Dialogs dialogs;
    const QString specs = Files.writeFile(QStringLiteral("Specs.pdf"), "%PDF specs");
    ChooseFile(specs);
    Form->tbAddFiles->trigger();
    ASSERT_EQ(Names(Attachments()), QStringList{QStringLiteral("Specs")});
    TqvTreeObject* added = Attachments()->Items()->GetItem(0);
    EXPECT_EQ(added->ItemType(), QStringLiteral("Attachment"));
    // The File formula refers to another property of the same item by name: "[Specs]" points at
    // the property "Specs", which is fetched next and holds the file itself.
    EXPECT_EQ(Formula(added, QStringLiteral("File")), QStringLiteral("[Specs]"));
    auto* stored = dynamic_cast<TqvLargeFileProperty*>(added->Properties()->ByName(QStringLiteral("Specs")));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->UseNameForFileName());
    const QString location = AttachedFilename(added);
    ASSERT_FALSE(location.isEmpty());
    QFile copy(location);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF specs"));
    EXPECT_NE(dynamic_cast<TqvImageProperty*>(added->Properties()->ByName(QStringLiteral("Icon"))), nullptr);
    EXPECT_EQ(Form->TreeList()->GetFocusedTreeObject(), added);

    // The same source file is attached a second time. The drop keeps ".pdf" in the item's name, so
    // the two items differ, while the property holding the file is again called "Specs" without
    // the extension.
    Drop({specs});
    EXPECT_EQ(Names(Attachments()), (QStringList{QStringLiteral("Specs"), QStringLiteral("Specs.pdf")}));
    TqvTreeObject* dropped = Attachments()->Items()->GetItem(1);
    EXPECT_EQ(Formula(dropped, QStringLiteral("File")), QStringLiteral("[Specs]"));
    EXPECT_FALSE(AttachedFilename(dropped).isEmpty());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Specs"), QStringLiteral("Specs.pdf")}));
    EXPECT_TRUE(dialogs.Calls.isEmpty());
}

TEST_F(AttachmentsFormTest, ADroppedFolderTreeIsMirroredInListingOrder)
{
    ScriptedDialogService dialogs;
    // b.txt is written before a.txt, so the expected order a, b, Sub can't come from the order of
    // creation. Files are listed ahead of the subfolder.
    Files.writeFile(QStringLiteral("Docs/b.txt"), "b");
    Files.writeFile(QStringLiteral("Docs/a.txt"), "a");
    Files.writeFile(QStringLiteral("Docs/Sub/c.txt"), "c");
    Drop({Files.filePath(QStringLiteral("Docs"))});
    ASSERT_EQ(Names(Attachments()), QStringList{QStringLiteral("Docs")});
    TqvTreeObject* docs = Attachments()->Items()->GetItem(0);
    EXPECT_EQ(docs->ItemType(), QStringLiteral("Folder"));
    EXPECT_EQ(Names(docs), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Sub")}));
    EXPECT_EQ(Names(docs->FindChild(QStringLiteral("Sub"))), QStringList{QStringLiteral("c.txt")});
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Docs"), QStringLiteral("  a.txt"), QStringLiteral("  b.txt"),
                                   QStringLiteral("  Sub"), QStringLiteral("    c.txt")}));
    EXPECT_TRUE(dialogs.Calls.isEmpty());
}

// The second name is gone by the time it is stored (removed after the drag
// began): the user is asked, and each answer touches that name only.
TEST_F(AttachmentsFormTest, AStoreErrorIsAskedAndIgnoreOrAbortTouchOnlyThatName)
{
    const QString a = Files.writeFile(QStringLiteral("a.pdf"), "a");
    const QString gone = Files.filePath(QStringLiteral("gone.pdf"));
    const QString c = Files.writeFile(QStringLiteral("c.pdf"), "c");
    {
        ScriptedDialogService dialogs;
        // The answer is queued before the drop because the question is asked, and answered, while
        // Drop is still running.
        dialogs.answer(mrIgnore);
        Drop({a, gone, c});
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Buttons, mbAbort | mbRetry | mbIgnore);
        EXPECT_TRUE(dialogs.Calls[0].Msg.contains(gone)) << qPrintable(dialogs.Calls[0].Msg);
        EXPECT_EQ(Names(Attachments()), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("c.pdf")}));
    }
    // Empties the folder so that the Abort round starts from nothing; otherwise the two names left
    // by the Ignore round would satisfy its check.
    WithoutUndo([&] { Attachments()->Items()->DeleteAll(); });
    PostChanges();
    {
        ScriptedDialogService dialogs;
        dialogs.answer(mrAbort);
        Drop({a, gone, c});
        EXPECT_EQ(dialogs.Calls.size(), 1);
        // Abort gives the same result as Ignore here: a.pdf, stored before the question, stays,
        // and c.pdf, which comes after the missing file, is still stored.
        EXPECT_EQ(Names(Attachments()), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("c.pdf")}));
        EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("c.pdf")}));
    }
    {
        // The file is back when the user answers Retry: it is stored then.
        RestoringDialogs dialogs(gone);
        dialogs.answer(mrRetry);
        // This drop lands on the row of a.pdf instead of on empty space. The checks look at the
        // count and at the name but leave the position open.
        Drop({gone}, Attachments()->Items()->GetItem(0));
        EXPECT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(Names(Attachments()).size(), 3);
        EXPECT_TRUE(Names(Attachments()).contains(QStringLiteral("gone.pdf")));
    }
}

TEST_F(AttachmentsFormTest, DoubleClickOpensWithTheDesktopAndAProgramOnlyAfterAsking)
{
    FileOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    // The second argument decides the ending of the item's name: an empty string gives "Cost" for
    // Cost.XLSX, and ".sh" gives "setup.sh" for the script.
    TqvTreeObject* sheet = AttachFileToJob(Files.writeFile(QStringLiteral("Cost.XLSX"), "PK"), QString(), nullptr,
                                           maIntoBottom);
    TqvTreeObject* script = AttachFileToJob(Files.writeFile(QStringLiteral("setup.sh"), "#!/bin/sh\n"),
                                            QStringLiteral(".sh"), nullptr, maIntoBottom);
    TqvcxTreeList* list = Form->TreeList();
    ASSERT_EQ(Rows(), (QStringList{QStringLiteral("Cost"), QStringLiteral("setup.sh")}));

    list->SetFocusedTreeObject(sheet);
    Form->OpenFocused();
    ASSERT_TRUE(WaitFor([&] { return opener.Opened.size() == 1; }));
    EXPECT_EQ(opener.Opened[0], QUrl::fromLocalFile(AttachedFilename(sheet)));

    ScriptedDialogService dialogs;
    dialogs.answer(mrNo);
    list->SetFocusedTreeObject(script);
    // The signal is emitted directly, so this goes through the form's connection to the list,
    // whereas the other openings call OpenFocused themselves.
    emit list->doubleClicked(list->IndexOfNode(list->FocusedNode()));
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_TRUE(dialogs.Calls[0].Msg.contains(QStringLiteral("setup.sh")));
    dialogs.answer(mrYes);
    Form->OpenFocused();
    ASSERT_TRUE(WaitFor([&] { return opener.Opened.size() == 2; }));
    EXPECT_EQ(opener.Opened[1], QUrl::fromLocalFile(QFileInfo(AttachedFilename(script)).absolutePath()))
        << "the folder is shown; the script is never handed over";
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(AttachmentsFormTest, OneSelectedAttachmentAsksItsOwnQuestionSeveralTheListQuestion)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        AttachFileToJob(Files.writeFile(QString::fromLatin1(name), name), QString(), nullptr, maIntoBottom);
    TqvcxTreeList* list = Form->TreeList();
    ScriptedDialogService dialogs;
    dialogs.answer(mrYes);
    list->SetNodeSelected(list->Model()->FindTreeObject(Attachments()->Items()->GetItem(0)), true);
    Form->DeleteSelected();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    // Only the difference from the list question is checked, so the wording for a single
    // attachment may change without touching this test.
    EXPECT_NE(dialogs.Calls[0].Msg, gsDeleteSelectedObject);
    EXPECT_EQ(Names(Attachments()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));

    dialogs.answer(mrYes);
    list->selectAll();
    Form->DeleteSelected();
    ASSERT_EQ(dialogs.Calls.size(), 2);
    EXPECT_EQ(dialogs.Calls[1].Msg, gsDeleteSelectedObject);
    EXPECT_TRUE(Names(Attachments()).isEmpty());
    EXPECT_TRUE(Rows().isEmpty());
    // Undo brings both back in one step.
    CancelChanges();
    // "a" stays away: it was deleted by the earlier call, which is a separate undo step, so one
    // CancelChanges restores just the last deletion.
    EXPECT_EQ(Names(Attachments()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(AttachmentsFormTest, NewFolderIsItsOwnUndoableGroupAndSearchShowsMatchesWithTheirChildren)
{
    Dialogs dialogs;
    dialogs.FolderName = QStringLiteral("Specs Folder");
    AttachFileToJob(Files.writeFile(QStringLiteral("Plan.pdf"), "p"), QString(), nullptr, maIntoBottom);
    // With no row in focus the new folder is placed directly under Attachments, after Plan.
    Form->TreeList()->SetFocusedTreeObject(nullptr);
    Form->NewFolder();
    EXPECT_EQ(dialogs.Queries, QStringList{QStringLiteral("New Attachment Folder|Enter a name for the new folder:")});
    ASSERT_EQ(Names(Attachments()), (QStringList{QStringLiteral("Plan"), QStringLiteral("Specs Folder")}));
    TqvTreeObject* folder = Attachments()->Items()->GetItem(1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Folder"));
    AttachFileToJob(Files.writeFile(QStringLiteral("Wall.pdf"), "w"), QString(), folder, maIntoBottom);
    // Builds a chain below the match, Specs Folder > Wall > Deeper > Hidden, so the search has
    // grandchildren to leave out.
    WithoutUndo([folder] {
        auto* deeper = TqvTreeObject::New<TqvFolder>(folder->Items()->GetItem(0), false, QStringLiteral("Folder"),
                                                     QStringLiteral("Deeper"));
        TqvTreeObject::New<TqvItem>(deeper, false, QStringLiteral("Attachment"), QStringLiteral("Hidden"));
    });

    // The lower-case text finds "Specs Folder", so the match ignores case.
    Form->SearchEdit()->setText(QStringLiteral("specs"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Specs Folder"), QStringLiteral("  Wall")}))
        << "the match and its direct children, not its grandchildren";
    Form->SearchEdit()->clear();
    // The five rows are Plan, Specs Folder, Wall, Deeper and Hidden: clearing the search brings
    // back the whole tree.
    EXPECT_EQ(Rows().size(), 5);
    EXPECT_EQ(Form->SearchMarks().Mark(Attachments()->Items()->GetItem(0)), sfAdd);
}

#include "qvAttachmentsFormTest.moc"
