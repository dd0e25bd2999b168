// The base form and the form broadcaster: locks, walk orders, forms freed
// during a broadcast, modal and focus tracking, localization and the ribbon's
// colour scheme.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvLocalize.h"
#include "model/qvObjects.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvRibbon.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Writes every notification it receives as "name:tag".
class RecordingForm : public TqvForm
{
    Q_OBJECT
public:
    // ALog is borrowed, not owned, and may be null, in which case the form records nothing but
    // still runs OnCall.
    explicit RecordingForm(QString ATag, QStringList* ALog, QWidget* AParent = nullptr)
        : TqvForm(AParent), Tag(std::move(ATag)), Log(ALog) {}
    QString Tag;
    QStringList* Log;
    // Runs inside the notification itself, so a test can free forms, create forms, start a nested
    // broadcast or throw while the broadcaster is still walking its list.
    std::function<void(const QString&)> OnCall;
    TqvTreeObject* Selection = nullptr;
    // Decides the return value of GetSelectedObject. While it is false, Selection is ignored and
    // the caller's variable is left untouched, which is how a form declines to answer.
    bool SuppliesSelection = false;
    int Messages = 0;

    // The entry is written before OnCall runs, so a handler that throws or frees forms still
    // leaves its own notification in the log.
    void note(const char* AName)
    {
        const QString name = QString::fromLatin1(AName);
        if (Log)
            Log->append(name + QLatin1Char(':') + Tag);
        // Calling an empty std::function throws std::bad_function_call, so a form without a
        // handler has to be skipped here.
        if (OnCall)
            OnCall(name);
    }
    void ObjectDeleting(TqvObject*) override { note("ObjectDeleting"); }
    void ObjectSelectedChanged(TqvObject*) override { note("ObjectSelectedChanged"); }
    void ObjectUnloaded(TqvTreeObject*) override { note("ObjectUnloaded"); }
    void ObjectChanged(TqvObject*) override { note("ObjectChanged"); }
    void MouseActionStarted(TMouseAction*) override { note("MouseActionStarted"); }
    void MouseActionEnded(TMouseAction*) override { note("MouseActionEnded"); }
    void ActiveImageFormChanged(TImageForm*) override { note("ActiveImageFormChanged"); }
    void ActivePageChanged(TqvPage*) override { note("ActivePageChanged"); }
    void AliasLinked(TqvAlias*) override { note("AliasLinked"); }
    void AliasUnLinked(TqvAlias*) override { note("AliasUnLinked"); }
    void ObjectAdded(TqvObject*) override { note("ObjectAdded"); }
    void ObjectRemoved(TqvObject*) override { note("ObjectRemoved"); }
    void SettingChanged(TqvProperty*) override { note("SettingChanged"); }
    void DoBeginUpdate() override { note("DoBeginUpdate"); }
    void DoEndUpdate() override { note("DoEndUpdate"); }
    void ObjectOrderChanged(TqvObject*) override { note("ObjectOrderChanged"); }
    void Localize() override
    {
        // The base class sets the common button texts first. The entry is therefore written once
        // that work is done.
        TqvForm::Localize();
        note("Localize");
    }
    void ProcessKeyDown(int, TShiftState, bool&) override { note("ProcessKeyDown"); }
    void ProcessKeyUp(int, TShiftState, bool&) override { note("ProcessKeyUp"); }
    void RecordingModeChanged(TqvRecordMode) override { note("RecordingModeChanged"); }
    void AppClosing() override { note("AppClosing"); }
    void FormClosing(TqvForm*) override { note("FormClosing"); }
    void DrawOnBuffer(QImage*, const TConvertPointsFunc&) override { note("DrawOnBuffer"); }
    void RefreshForm() override { note("RefreshForm"); }
    bool GetSelectedObject(TqvTreeObject*& AObject) override
    {
        if (SuppliesSelection)
            AObject = Selection;
        return SuppliesSelection;
    }
    bool event(QEvent* AEvent) override
    {
        // Posted form messages are counted and consumed here. Other events must still go to the
        // base class, because Qt's show, close and focus handling of a widget runs through
        // event().
        if (AEvent->type() == TqvFormMessageEvent::EventType()) {
            ++Messages;
            note("PostMessage");
            return true;
        }
        return TqvForm::event(AEvent);
    }
};

// Q_OBJECT gives this class a meta object of its own, which the lookups by class need to tell it
// from TqvForm and RecordingForm.
class OtherForm : public TqvForm
{
    Q_OBJECT
public:
    using TqvForm::TqvForm;
};

// Gives each test a newly installed broadcaster and one shared log. Forms made through form() are
// deleted at the end, whether or not the test has already freed some of them.
class FormListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A broadcaster may be left from an earlier test in the same process, so it is freed
        // before a new one is installed.
        FreeFormList();
        Forms = InstallFormList();
    }
    void TearDown() override
    {
        // Forms go before the broadcaster they are registered with. Entries that have become null
        // are harmless, since deleting a null pointer does nothing; this also covers a child form
        // that its parent has just deleted.
        qDeleteAll(Owned);
        FreeFormList();
    }
    RecordingForm* form(const QString& ATag)
    {
        // Create localizes the form as part of making it, which logs a Localize entry. That entry
        // is removed below, so tests can compare the whole log with the notifications they sent.
        auto* f = TqvForm::Create<RecordingForm>(ATag, &Log);
        Log.removeAll(QStringLiteral("Localize:") + ATag); // from its own construction
        Owned.append(f);
        return f;
    }
    TqvFormList* Forms = nullptr;
    QStringList Log;
    // QPointer turns null when a form is deleted elsewhere. Tests may therefore delete a form
    // directly without TearDown deleting it a second time.
    QList<QPointer<TqvForm>> Owned;
};

// Every notification of the broadcaster, with whether it still arrives while
// the messages are locked.
struct TBroadcast
{
    // Must match the text RecordingForm passes to note() for this notification, because the test
    // finds the log entry by this name.
    const char* Name;
    bool IgnoresLock;
    // The object is passed to every row but used only by the notifications that carry one; the
    // others send null or fixed arguments.
    std::function<void(TqvFormList*, TqvObject&)> Send;
};

const std::vector<TBroadcast>& broadcasts()
{
    // Rows are sent in this order, so BeginUpdate has to stay ahead of EndUpdate. Each pass over
    // the table then leaves the updates balanced for the next pass.
    static const std::vector<TBroadcast> list{
        {"ObjectAdded", false, [](TqvFormList* l, TqvObject& object) { l->ObjectAdded(&object); }},
        {"ObjectChanged", false, [](TqvFormList* l, TqvObject& object) { l->ObjectChanged(&object); }},
        {"ObjectRemoved", false, [](TqvFormList* l, TqvObject& object) { l->ObjectRemoved(&object); }},
        {"ObjectOrderChanged", false, [](TqvFormList* l, TqvObject& object) { l->ObjectOrderChanged(&object); }},
        {"ObjectDeleting", false, [](TqvFormList* l, TqvObject& object) { l->ObjectDeleting(&object); }},
        {"ObjectUnloaded", false, [](TqvFormList* l, TqvObject& object) { l->ObjectUnloaded(&object); }},
        {"ObjectSelectedChanged", false, [](TqvFormList* l, TqvObject& object) { l->ObjectSelectedChanged(&object); }},
        {"AliasLinked", false, [](TqvFormList* l, TqvObject&) { l->AliasLinked(nullptr); }},
        {"AliasUnLinked", false, [](TqvFormList* l, TqvObject&) { l->AliasUnLinked(nullptr); }},
        {"SettingChanged", false, [](TqvFormList* l, TqvObject&) { l->SettingChanged(nullptr); }},
        {"ActiveImageFormChanged", false, [](TqvFormList* l, TqvObject&) { l->ActiveImageFormChanged(nullptr); }},
        {"ActivePageChanged", false, [](TqvFormList* l, TqvObject&) { l->ActivePageChanged(nullptr); }},
        {"MouseActionStarted", false, [](TqvFormList* l, TqvObject&) { l->MouseActionStarted(nullptr); }},
        {"MouseActionEnded", false, [](TqvFormList* l, TqvObject&) { l->MouseActionEnded(nullptr); }},
        {"ProcessKeyDown", false, [](TqvFormList* l, TqvObject&) { bool h = false; l->ProcessKeyDown(0x74, 0, h); }},
        {"ProcessKeyUp", false, [](TqvFormList* l, TqvObject&) { bool h = false; l->ProcessKeyUp(0x74, 0, h); }},
        {"RefreshForm", false, [](TqvFormList* l, TqvObject&) { l->RefreshForms(); }},
        {"RecordingModeChanged", true, [](TqvFormList* l, TqvObject&) { l->RecordingModeChanged(qvrmBox); }},
        {"DrawOnBuffer", true, [](TqvFormList* l, TqvObject&) { l->DrawOnBuffer(nullptr, {}); }},
        {"Localize", true, [](TqvFormList* l, TqvObject&) { l->Localize(); }},
        {"DoBeginUpdate", true, [](TqvFormList* l, TqvObject&) { l->BeginUpdate(); }},
        {"DoEndUpdate", true, [](TqvFormList* l, TqvObject&) { l->EndUpdate(); }},
        {"FormClosing", true, [](TqvFormList* l, TqvObject&) { l->FormClosing(nullptr); }},
        {"AppClosing", true, [](TqvFormList* l, TqvObject&) { l->AppClosing(); }},
        {"PostMessage", true, [](TqvFormList* l, TqvObject&) {
             // The message is only queued here. Without delivering posted events at once, the
             // entry would arrive after the test had already looked at the log.
             l->PostMessage(QVFM_FORMMESSAGEBASE, 1, 2);
             QCoreApplication::sendPostedEvents();
         }},
    };
    return list;
}
}

TEST_F(FormListTest, LocksNestAndOnlyTheLockIgnoringNotificationsPassWhileLocked)
{
    form(QStringLiteral("a"));
    Forms->LockMessages(false); // unmatched: stays at 0
    EXPECT_FALSE(Forms->MessagesLocked());
    // The count now goes 0, 1, 2, 1. Had the unmatched unlock above taken it to -1, the same calls
    // would end at 0 and the assertion below would fail.
    Forms->LockMessages(true);
    Forms->LockMessages(true);
    Forms->LockMessages(false);
    ASSERT_TRUE(Forms->MessagesLocked()) << "two locks need two unlocks";
    TqvObject object;
    for (const TBroadcast& b : broadcasts()) {
        Log.clear();
        b.Send(Forms, object);
        const QString expected = QString::fromLatin1(b.Name) + QStringLiteral(":a");
        // The test looks for the entry instead of comparing the whole log, so both outcomes,
        // arrived and held back, are checked by the same line against the row's flag.
        EXPECT_EQ(Log.contains(expected), b.IgnoresLock) << b.Name << " while locked";
    }
    Forms->LockMessages(false);
    ASSERT_FALSE(Forms->MessagesLocked());
    // The second pass is the control: every row must arrive once unlocked, which shows that a
    // missing entry in the first pass came from the lock and not from a row that sends nothing.
    for (const TBroadcast& b : broadcasts()) {
        Log.clear();
        b.Send(Forms, object);
        EXPECT_TRUE(Log.contains(QString::fromLatin1(b.Name) + QStringLiteral(":a"))) << b.Name << " unlocked";
    }
}

TEST_F(FormListTest, WalkOrdersFollowCreationOrder)
{
    form(QStringLiteral("1"));
    form(QStringLiteral("2"));
    form(QStringLiteral("3"));
    TqvObject object;
    Forms->ObjectChanged(&object);
    EXPECT_EQ(Log, QStringList({"ObjectChanged:1", "ObjectChanged:2", "ObjectChanged:3"}));
    Log.clear();
    // A change is told from the oldest form to the newest, a removal from the newest to the
    // oldest. Three forms are enough to tell the reversed walk from any other order.
    Forms->ObjectRemoved(&object);
    EXPECT_EQ(Log, QStringList({"ObjectRemoved:3", "ObjectRemoved:2", "ObjectRemoved:1"}));
}

TEST_F(FormListTest, SkipFlagsOfTheProcess)
{
    form(QStringLiteral("a"));
    TqvObject object;
    // StartingUp and FinalizingRoot are globals that outlive the test, so each is set back to
    // false before the test ends; otherwise later tests would lose notifications.
    StartingUp = true;
    Forms->ObjectAdded(&object);
    Forms->RefreshForms();
    Forms->ObjectSelectedChanged(&object); // not held back by starting up
    StartingUp = false;
    FinalizingRoot = true;
    Forms->ObjectChanged(&object);
    Forms->ObjectDeleting(&object);
    Forms->ObjectAdded(&object); // not held back by finalizing
    FinalizingRoot = false;
    // Of the six calls only two arrive. Starting up holds back ObjectAdded and RefreshForms, and
    // finalizing holds back ObjectChanged and ObjectDeleting.
    EXPECT_EQ(Log, QStringList({"ObjectSelectedChanged:a", "ObjectAdded:a"}));
}

TEST_F(FormListTest, NestedRefreshIsDroppedAndAnExceptionClearsTheGuard)
{
    RecordingForm* a = form(QStringLiteral("a"));
    form(QStringLiteral("b"));
    // The first form asks for another refresh from within the refresh. If that nested call were
    // not dropped, it would reach this handler again and recurse without end.
    a->OnCall = [this](const QString& AName) {
        if (AName == QLatin1String("RefreshForm")) {
            EXPECT_TRUE(Forms->RefreshingForms());
            Forms->RefreshForms();
        }
    };
    Forms->RefreshForms();
    // One entry for each form shows that the nested call added nothing and that the outer walk
    // still went on to the second form.
    EXPECT_EQ(Log, QStringList({"RefreshForm:a", "RefreshForm:b"}));
    EXPECT_FALSE(Forms->RefreshingForms());

    // The guard must be released while the exception unwinds. If it stayed set, later refreshes
    // would be dropped as nested ones.
    a->OnCall = [](const QString&) { throw std::runtime_error("refresh failed"); };
    EXPECT_THROW(Forms->RefreshForms(), std::runtime_error);
    EXPECT_FALSE(Forms->RefreshingForms());
    a->OnCall = nullptr;
    // The failed refresh had already logged the first form before its handler threw, so the log is
    // emptied before the final count.
    Log.clear();
    Forms->RefreshForms();
    EXPECT_EQ(Log.size(), 2);
}

TEST_F(FormListTest, FormsFreedDuringABroadcastAreSkippedAndNewOnesWait)
{
    // Both walk directions are tried, since removing an entry shifts the rest of a list
    // differently for a forward and a backward walk.
    for (bool lastToFirst : {false, true}) {
        SCOPED_TRACE(lastToFirst ? "last to first" : "first to last");
        // Frees what the previous round left, including the forms its handlers created, so that
        // each round starts with exactly three.
        qDeleteAll(Owned);
        Owned.clear();
        Log.clear();
        RecordingForm* a = form(QStringLiteral("a"));
        QPointer<RecordingForm> b = form(QStringLiteral("b"));
        RecordingForm* c = form(QStringLiteral("c"));
        // The outer forms free the middle one and themselves, and create a
        // form, while they are being told.
        auto act = [&, b](const QString& AName) mutable {
            // Reacts only to the two broadcasts under test, so whatever else the form is told does
            // not run the action again.
            if (AName != QLatin1String("ObjectChanged") && AName != QLatin1String("ObjectRemoved"))
                return;
            // The handler holds its own QPointer to the middle form. The first outer form to be
            // told deletes it; for the other outer form the pointer is null and the delete does
            // nothing.
            delete b.data();
            form(QStringLiteral("new"));
        };
        a->OnCall = act;
        // This form is freed through deleteLater because a direct delete would destroy the very
        // OnCall that is running.
        c->OnCall = [&, act](const QString& AName) mutable {
            act(AName);
            if (AName == QLatin1String("ObjectChanged") || AName == QLatin1String("ObjectRemoved"))
                c->deleteLater();
        };
        TqvObject object;
        if (lastToFirst)
            Forms->ObjectRemoved(&object);
        else
            Forms->ObjectChanged(&object);
        // Whichever end the walk starts from, an outer form is told first and frees the middle one
        // before its turn, so no entry of b may appear.
        EXPECT_FALSE(Log.join(',').contains(QStringLiteral(":b"))) << Log.join(',').toStdString();
        // A form created during the broadcast is not part of that walk, even though it was created
        // before the walk ended.
        EXPECT_FALSE(Log.join(',').contains(QStringLiteral(":new"))) << Log.join(',').toStdString();
        EXPECT_TRUE(b.isNull());
        // The handler is dropped before the remaining form can be told anything else, so it
        // creates no further forms.
        a->OnCall = nullptr;
        // No event loop runs here, so the deferred delete is delivered by asking for its event
        // type. The form has to go in this round because its handler refers to variables of the
        // loop body.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FormListTest, AFormFreedByAnotherFormsHandlerIsNotCalled)
{
    RecordingForm* a = form(QStringLiteral("a"));
    auto* b = new RecordingForm(QStringLiteral("b"), &Log);
    // b is captured by reference and set to null, so a second notification would delete nothing.
    a->OnCall = [&b](const QString&) {
        delete b;
        b = nullptr;
    };
    TqvObject object;
    Forms->ObjectAdded(&object);
    EXPECT_EQ(Log, QStringList({"ObjectAdded:a"}));
    // The count falls to one because a deleted form takes itself off the broadcaster's list, in
    // this case while the list is being walked.
    EXPECT_EQ(Forms->Count(), 1);
}

TEST_F(FormListTest, DeletedObjectsLeaveMonitoredListsWhileLockedButNotWhileFinalizing)
{
    form(QStringLiteral("a"));
    TqvSimpleObjectList watched;
    TqvFormList::BeginMonitorList(&watched);
    auto* kept = new TqvObject;
    auto* gone = new TqvObject;
    watched.Add(kept);
    watched.Add(gone);
    // The lock silences the forms but must not stop the cleaning of monitored lists, or a list
    // would keep a pointer to a deleted object.
    Forms->LockMessages(true);
    gone->Delete();
    Forms->LockMessages(false);
    // Two objects were added and one was deleted under the lock, which leaves one.
    EXPECT_EQ(watched.Count(), 1);
    EXPECT_FALSE(Log.contains(QStringLiteral("ObjectDeleting:a")));

    FinalizingRoot = true;
    // Keeps the address for the lookup after the object has been deleted.
    TqvObject* stays = kept;
    kept->Delete();
    FinalizingRoot = false;
    EXPECT_EQ(watched.Count(), 1) << "no cleaning while the root is finalized";
    EXPECT_EQ(watched.IndexOf(stays), 0);
    // The list is a local variable, so its registration must end before it goes out of scope; the
    // broadcaster would otherwise hold the address of a destroyed list.
    TqvFormList::EndMonitorList(&watched);

    // The control case: with neither the lock nor finalizing in effect, a deletion does reach the
    // form.
    auto* told = new TqvObject;
    told->Delete();
    EXPECT_TRUE(Log.contains(QStringLiteral("ObjectDeleting:a")));
}

TEST_F(FormListTest, NestedModalFormsGiveTheInnerThenTheOuter)
{
    RecordingForm* outer = form(QStringLiteral("outer"));
    RecordingForm* inner = form(QStringLiteral("inner"));
    EXPECT_EQ(TqvFormList::GetModalForm(), nullptr);
    // Modality is set before show(), because Qt does not apply a change of modality to a window
    // that is already visible.
    outer->setWindowModality(Qt::ApplicationModal);
    outer->show();
    EXPECT_EQ(TqvFormList::GetModalForm(), outer);
    inner->setWindowModality(Qt::ApplicationModal);
    inner->show();
    EXPECT_EQ(TqvFormList::GetModalForm(), inner);
    inner->hide();
    // Hiding the inner form makes the outer one the modal form again, so the tracking has to
    // remember more than the latest form.
    EXPECT_EQ(TqvFormList::GetModalForm(), outer);
    outer->hide();
    EXPECT_EQ(TqvFormList::GetModalForm(), nullptr);

    // ShowModal returns the result set while it was shown.
    QTimer::singleShot(0, inner, [inner] { inner->SetModalResult(mrOk); });
    // ShowModal does not return until a result is set. The zero timer started above fires inside
    // its event loop and sets it; without the timer the test would hang.
    EXPECT_EQ(inner->ShowModal(), int(mrOk));
    EXPECT_FALSE(inner->isVisible());
    EXPECT_EQ(TqvFormList::GetModalForm(), nullptr);
}

// Enter in a one-line box of a modal form presses its default button; Esc
// presses Cancel; Enter in a form with no default button ends nothing.
TEST_F(FormListTest, EnterPressesTheModalFormsDefaultButtonAndEscItsCancel)
{
    // Each case opens a fresh modal form, sends one key to its edit box and compares the result.
    // In the last case no button is the default, so mrCancel comes from the fallback in the timer;
    // an OK pressed by mistake would give mrOk.
    struct Case
    {
        const char* Name;
        Qt::Key Key;
        bool HasDefault;
        int Result;
    } cases[] = {
        {"Enter", Qt::Key_Return, true, mrOk},
        {"keypad Enter", Qt::Key_Enter, true, mrOk},
        {"Esc", Qt::Key_Escape, true, mrCancel},
        {"Enter without a default", Qt::Key_Return, false, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RecordingForm* f = form(QStringLiteral("keys"));
        auto* edit = new QLineEdit(f);
        auto* ok = new QPushButton(QStringLiteral("OK"), f);
        ok->move(0, 30);
        ok->setDefault(c.HasDefault);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), f);
        // Only the object name and the caption mark this as the Cancel button; no Qt property
        // links it to Esc.
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->move(0, 60);
        QObject::connect(ok, &QPushButton::clicked, f, [f] { f->SetModalResult(mrOk); });
        QObject::connect(cancel, &QPushButton::clicked, f, [f] { f->SetModalResult(mrCancel); });
        // The key has to be sent from inside ShowModal's event loop, since the edit box can take
        // the focus only once the form is showing.
        QTimer::singleShot(0, f, [&c, f, edit] {
            edit->setFocus();
            // Qt reports the keypad's Enter as Key_Enter with the keypad modifier, and the main
            // one as Key_Return, so the two are separate cases.
            QTest::keyClick(edit, c.Key, c.Key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // A key that ended nothing leaves the form to Cancel.
            if (f->isVisible())
                QTimer::singleShot(0, f, [f] { f->SetModalResult(mrCancel); });
        });
        EXPECT_EQ(f->ShowModal(), c.Result);
        // Freed now so that the next case does not share the broadcaster with this form. Its entry
        // in Owned turns null.
        delete f;
    }
}

TEST_F(FormListTest, SelectedObjectComesFromTheFormFocusedLast)
{
    // Made-up addresses serve as identities. The test only compares them and never reads through
    // them.
    TqvTreeObject* first = reinterpret_cast<TqvTreeObject*>(quintptr(0x1000));
    TqvTreeObject* second = reinterpret_cast<TqvTreeObject*>(quintptr(0x2000));
    EXPECT_EQ(Forms->SelectedObject(), nullptr);
    RecordingForm* a = form(QStringLiteral("a"));
    RecordingForm* b = form(QStringLiteral("b"));
    a->Selection = first;
    b->Selection = second;
    a->SuppliesSelection = b->SuppliesSelection = true;
    auto* editA = new QLineEdit(a);
    auto* editB = new QLineEdit(b);
    a->show();
    b->show();
    // Each window must be active before its edit box is given the focus, because keyboard focus
    // takes effect only in the active window. The second form is done last and so counts as
    // focused last.
    for (auto [form, edit] : {std::pair{a, editA}, std::pair{b, editB}}) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        edit->setFocus();
    }
    ASSERT_EQ(FocusFormStack().size(), 2);
    // The stack runs from the form focused longest ago to the one focused last.
    EXPECT_EQ(FocusFormStack().last(), b);
    EXPECT_EQ(Forms->SelectedObject(), second);
    a->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(a));
    editA->setFocus();
    EXPECT_EQ(Forms->SelectedObject(), first);
    // The form focused last now declines by returning false, so the question passes to the form
    // that had the focus before it.
    a->SuppliesSelection = false;
    EXPECT_EQ(Forms->SelectedObject(), second) << "the walk goes on to the form focused before";
}

TEST_F(FormListTest, KeysGoToTheActiveFormFirstAndNeverToDisabledForms)
{
    RecordingForm* a = form(QStringLiteral("a"));
    RecordingForm* b = form(QStringLiteral("b"));
    RecordingForm* c = form(QStringLiteral("c"));
    auto* edit = new QLineEdit(b);
    b->show();
    b->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    edit->setFocus();
    ASSERT_EQ(TqvFormList::ActiveForm(), b);
    // Disabled so that its absence from the log below can be checked.
    c->setEnabled(false);
    bool handled = false;
    Forms->ProcessKeyDown(0x74, 0, handled);
    // The active form comes first although it was created second; then the remaining enabled form
    // follows. In plain creation order a would have been first.
    EXPECT_EQ(Log, QStringList({"ProcessKeyDown:b", "ProcessKeyDown:a"}));
    Log.clear();
    b->OnCall = [](const QString&) {};
    a->OnCall = nullptr;
    // A handled key goes no further.
    struct THandles : RecordingForm
    {
        using RecordingForm::RecordingForm;
        // Logs like the base version but also marks the key as handled, which must end the walk at
        // this form.
        void ProcessKeyDown(int, TShiftState, bool& Handled) override
        {
            note("ProcessKeyDown");
            Handled = true;
        }
    };
    // Giving it b as parent makes it a child widget inside that form's window, not a window of its
    // own. It is made without Create, so AfterConstruction is called by hand below.
    auto* d = new THandles(QStringLiteral("d"), &Log, b);
    Owned.append(d);
    d->AfterConstruction();
    d->show();
    auto* inD = new QLineEdit(d);
    inD->show();
    inD->setFocus();
    ASSERT_EQ(TqvFormList::ActiveForm(), d) << "a docked form counts as itself";
    handled = false;
    // Clears whatever the construction and showing of d may have logged, so that only the key
    // remains.
    Log.clear();
    Forms->ProcessKeyDown(0x74, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Log, QStringList({"ProcessKeyDown:d"}));
}

TEST_F(FormListTest, FindByClassAndName)
{
    RecordingForm* a = form(QStringLiteral("a"));
    a->setObjectName(QStringLiteral("TakeoffForm"));
    // Made with plain new, yet the lookups below must find it: being known to the broadcaster does
    // not depend on Create.
    auto* other = new OtherForm;
    Owned.append(other);
    // Equals the other form's name except for case, so a search by name alone matches both and has
    // to choose one.
    other->setObjectName(QStringLiteral("takeoffform"));
    EXPECT_EQ(Forms->FindByClass(OtherForm::staticMetaObject), other);
    EXPECT_EQ(Forms->FindByClass(TqvForm::staticMetaObject), nullptr) << "exact class only";
    // Case is ignored, and of the two matches the form created first is returned.
    EXPECT_EQ(Forms->FindByName(QStringLiteral("TAKEOFFFORM")), a);
    EXPECT_EQ(Forms->FindByName(QStringLiteral("TakeoffForm"), &OtherForm::staticMetaObject), other);
    // Here the class also accepts derived classes, since the form found is a RecordingForm.
    // FindByClass above is stricter and finds nothing for the same class.
    EXPECT_EQ(Forms->FindByName(QStringLiteral("TakeoffForm"), &TqvForm::staticMetaObject), a);
    EXPECT_EQ(Forms->FindByName(QStringLiteral("Nothing")), nullptr);
}

TEST_F(FormListTest, UpdateDepthAndHeldShowing)
{
    RecordingForm* a = form(QStringLiteral("a"));
    a->EndUpdate(); // unmatched: no DoEndUpdate, no negative depth
    a->BeginUpdate();
    // The depth goes 1, 2, 1, 0. Only the steps from 0 to 1 and from 1 to 0 notify, hence one
    // entry of each kind.
    a->BeginUpdate();
    EXPECT_TRUE(a->IsUpdating());
    a->EndUpdate();
    a->EndUpdate();
    EXPECT_FALSE(a->IsUpdating());
    EXPECT_EQ(Log, QStringList({"DoBeginUpdate:a", "DoEndUpdate:a"}));

    a->SetDisableShowingChanged(true);
    a->SetDisableShowingChanged(true);
    // The request to show is remembered while showing is held. With a count of 2 the first release
    // leaves 1 and the form stays hidden; the second reaches 0 and shows it.
    a->show();
    EXPECT_FALSE(a->isVisible());
    a->SetDisableShowingChanged(false);
    EXPECT_FALSE(a->isVisible());
    a->SetDisableShowingChanged(false);
    EXPECT_TRUE(a->isVisible()) << "shown once the count is back at 0";
    // One release too many must leave the count at 0; a negative count would swallow the next
    // hold.
    a->SetDisableShowingChanged(false);
    EXPECT_FALSE(a->DisableShowingChanged());
}

TEST_F(FormListTest, ClosingTellsEveryFormAndTheClosingOne)
{
    RecordingForm* a = form(QStringLiteral("a"));
    form(QStringLiteral("b"));
    a->show();
    a->close();
    // The closing form is told about its own closing as well, in its normal place in the walk, and
    // each form hears of it once.
    EXPECT_EQ(Log, QStringList({"FormClosing:a", "FormClosing:b"}));
}

TEST_F(FormListTest, TheFirstFormInstallsTheBroadcasterForTheModel)
{
    // Undoes the installation made by SetUp and clears the model's pointer, so the form created
    // next has to install both by itself.
    FreeFormList();
    SetFormBroadcaster(nullptr);
    RecordingForm* a = form(QStringLiteral("a"));
    ASSERT_NE(FormList(), nullptr);
    // The model and the shell each reach the broadcaster through their own function, and both must
    // give the same object.
    EXPECT_EQ(qvFormList(), FormList());
    EXPECT_EQ(FormList()->IndexOf(a), 0);
    // Forms still points at the list freed above, so it is replaced with the new one.
    Forms = FormList();
}

// ---- Localization and the ribbon's colour scheme -------------------------------

namespace {
// Adds a temporary language folder with one German file to the fixture, so that switching the
// language can be tested on real forms.
class FormLocalizeTest : public FormListTest
{
protected:
    void SetUp() override
    {
        FormListTest::SetUp();
        ResetLocalization();
        SetLanguageFolder(Dir.path());
        // Each line holds a text number, a tab and the text. The literal is split after the bytes
        // of the umlaut because the following c is a hexadecimal digit and would be read as part
        // of the escape.
        Dir.writeFile(QStringLiteral("Deutsch.qvl"), "1\tDeutsch\n2\tDE\n10\tJa\n11\tAbbrechen\n13\tZur\xc3\xbc"
                                                     "ck\n14\tWeiter\n15\tFertig\n");
    }
    void TearDown() override
    {
        // The forms are deleted first, so none is left to follow the reset of the language.
        FormListTest::TearDown();
        ResetLocalization();
        SetLanguageFolder(QString());
    }
    TempDataDir Dir;
};

class ButtonForm : public TqvForm
{
public:
    ButtonForm()
    {
        // The OK button and the wizard sit inside a panel while Cancel is a direct child, so
        // localization has to search nested widgets too.
        auto* panel = new QWidget(this);
        Ok = new QPushButton(QStringLiteral("OK?"), panel);
        // The common buttons are recognised by object name. The caption starts as a text that
        // localization would not produce, so a test can see whether it was replaced.
        Ok->setObjectName(QStringLiteral("BtnOK"));
        Cancel = new QPushButton(this);
        Cancel->setObjectName(QStringLiteral("btnCancel"));
        Wizard = new QWizard(panel);
    }
    QPushButton* Ok;
    QPushButton* Cancel;
    QWizard* Wizard;
};
}

TEST_F(FormLocalizeTest, BaseLocalizeSetsTheCommonButtonsAndFollowsTheLanguage)
{
    auto* f = TqvForm::Create<ButtonForm>();
    Owned.append(f);
    EXPECT_EQ(f->Ok->text(), QStringLiteral("Ok"));
    EXPECT_EQ(f->Cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(f->Wizard->buttonText(QWizard::NextButton), QStringLiteral("Next"));
    // Nothing is called on the form itself; changing the language has to reach forms that already
    // exist.
    SetLanguage(QStringLiteral("Deutsch"));
    // Text number 10 is the OK caption, so the button changes from Ok to Ja.
    EXPECT_EQ(f->Ok->text(), QStringLiteral("Ja"));
    EXPECT_EQ(f->Cancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(f->Wizard->buttonText(QWizard::BackButton), QString::fromUtf8("Zur\xc3\xbc" "ck"));
    EXPECT_EQ(f->Wizard->buttonText(QWizard::NextButton), QStringLiteral("Weiter"));
    EXPECT_EQ(f->Wizard->buttonText(QWizard::FinishButton), QStringLiteral("Fertig"));
    // The wizard's Cancel and the form's own Cancel button share text number 11.
    EXPECT_EQ(f->Wizard->buttonText(QWizard::CancelButton), QStringLiteral("Abbrechen"));
}

TEST_F(FormLocalizeTest, AFormShownWithoutCreateIsLocalizedBeforeItShows)
{
    auto* f = new ButtonForm;
    Owned.append(f);
    // Plain new does not localize: the placeholder caption is still there until show() replaces
    // it.
    EXPECT_EQ(f->Ok->text(), QStringLiteral("OK?"));
    f->show();
    EXPECT_EQ(f->Ok->text(), QStringLiteral("Ok"));
}

namespace {
class RibbonForm : public TqvForm
{
public:
    RibbonForm()
    {
        Ribbon = new TqvRibbon(this);
        // The only tab that gets a group. The group does not fill the ribbon, which leaves free
        // background at the lower right for the colour check.
        Ribbon->AddTab(QStringLiteral("Takeoff"))->AddGroup(QStringLiteral("Pages"));
        Ribbon->AddTab(QStringLiteral("Estimating"));
        Ribbon->resize(500, 110);
    }
    TqvRibbon* Ribbon;
};

// Starts a root in a temporary data folder, so that the colour scheme can be changed through the
// program's settings.
class RibbonSchemeTest : public FormListTest
{
protected:
    void SetUp() override
    {
        FormListTest::SetUp();
        InitializeRoot(Data.path());
        EndProgramStartup();
    }
    void TearDown() override
    {
        // The forms are deleted while the root still exists, and the root is finalized only
        // afterwards.
        FormListTest::TearDown();
        FinalizeRoot();
    }
    TempDataDir Data;
};

// A point of the ribbon's page that no group covers.
QColor backgroundAt(TqvRibbon* ARibbon)
{
    const QImage image = ARibbon->grab().toImage();
    // Samples 10 pixels in from the right and bottom edges; for an image of 500 by 110 that is the
    // point 490, 100.
    return image.pixelColor(image.width() - 10, image.height() - 10);
}
}

TEST_F(RibbonSchemeTest, RibbonFollowsTheColourSchemeSetting)
{
    auto* f = TqvForm::Create<RibbonForm>();
    Owned.append(f);
    EXPECT_EQ(f->GetRibbon(), f->Ribbon);
    EXPECT_EQ(f->Ribbon->ColorSchemeName(), QStringLiteral("Black"));
    EXPECT_EQ(backgroundAt(f->Ribbon), TqvRibbon::SchemeBackground(QStringLiteral("Black")));

    // No call is made on the form. The ribbon must pick up the new scheme from the change of the
    // setting alone.
    Settings()->SetSetting(QStringLiteral("Color Scheme"), Value(QStringLiteral("Silver")), false);
    EXPECT_EQ(f->Ribbon->ColorSchemeName(), QStringLiteral("Silver"));
    EXPECT_EQ(backgroundAt(f->Ribbon), TqvRibbon::SchemeBackground(QStringLiteral("Silver")));
    // Makes sure the two schemes have different colours; if they were equal, the background checks
    // above would prove nothing.
    EXPECT_NE(TqvRibbon::SchemeBackground(QStringLiteral("Silver")), TqvRibbon::SchemeBackground(QStringLiteral("Black")));

    // A new form starts from the current scheme.
    auto* g = TqvForm::Create<RibbonForm>();
    Owned.append(g);
    EXPECT_EQ(g->Ribbon->ColorSchemeName(), QStringLiteral("Silver"));
}

TEST_F(RibbonSchemeTest, ActiveRibbonTabIsChosenByExactCaption)
{
    auto* f = TqvForm::Create<RibbonForm>();
    Owned.append(f);
    f->SetActiveRibbonTab(QStringLiteral("Estimating"));
    // Tabs are numbered from 0 in the order they were added, so Estimating is 1.
    EXPECT_EQ(f->Ribbon->ActiveTabIndex(), 1);
    // The second tab is active at this point, so a match that ignored case would show up as a
    // change from 1 to 0.
    f->SetActiveRibbonTab(QStringLiteral("takeoff"));
    EXPECT_EQ(f->Ribbon->ActiveTabIndex(), 1) << "a caption differing in case selects nothing";
    f->SetActiveRibbonTab(QStringLiteral("Takeoff"));
    EXPECT_EQ(f->Ribbon->ActiveTabIndex(), 0);
}

#include "qvFormTest.moc"
