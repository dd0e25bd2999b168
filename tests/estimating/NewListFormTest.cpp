// The new list wizard: the kind pages, Next on the query page only with
// name, connection and SQL, the objects made under \Lists (made once) in
// one undoable group "New List", and Cancel making nothing.
#include "ListsTestSupport.h"

#include "editing/editors/qvcxConnectionStringEdit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Drives the wizard from inside its own modal loop, then checks the object tree and the undo list.
// A step is queued on a polling timer before the wizard opens, fills in the visible wizard and
// presses its buttons, and the caller goes on once the wizard has closed. RunWizard must therefore
// queue the step before it calls Execute, and hands back what Execute returned. Checks inside a
// step see the open wizard, those after RunWizard see the finished tree. The test of the query
// fields shows a wizard of its own and needs no step.
class NewListFormTest : public ListsFixture
{
protected:
    // Runs the wizard as the New command does; AStep acts on it once shown.
    TqvTreeObject* RunWizard(const std::function<void(TNewListForm*)>& AStep)
    {
        WhenShown(AStep);
        return TNewListForm::Execute();
    }
    // Runs AStep on the wizard once it shows; a wizard the step left open
    // is cancelled, so that a failing step cannot hang the test.
    static void WhenShown(const std::function<void(TNewListForm*)>& AStep)
    {
        auto* timer = new QTimer();
        timer->setInterval(10);
        // The lambda holds its own copy of the step, because WhenShown returns long before the
        // wizard appears.
        QObject::connect(timer, &QTimer::timeout, [timer, AStep] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* wizard = qobject_cast<TNewListForm*>(w);
                if (!wizard || !wizard->isVisible())
                    continue;
                // Stopped before the step runs: a step that lets events through would otherwise be
                // started again by the next tick.
                timer->stop();
                // The timer is inside its own timeout signal here, so it is deleted later rather
                // than at once.
                timer->deleteLater();
                AStep(wizard);
                if (wizard->isVisible())
                    wizard->reject();
                // The step may have closed windows, so the list of top-level widgets is not walked
                // any further.
                return;
            }
        });
        timer->start();
    }
    static void Next(TNewListForm* AWizard)
    {
        // A nextId of -1 means that no page follows, so the last page is left with Finish and the
        // others with Next. A disabled button fails the assertion and leaves the page as it is;
        // WhenShown then rejects the wizard.
        QAbstractButton* b = AWizard->button(AWizard->nextId() == -1 ? QWizard::FinishButton : QWizard::NextButton);
        ASSERT_TRUE(b->isEnabled());
        b->click();
    }
};

TEST_F(NewListFormTest, TheQueryPageAllowsNextOnlyWithNameConnectionAndSql)
{
    TNewListForm w;
    w.show();
    EXPECT_TRUE(w.btnSimple->isChecked());
    w.btnQuery->setChecked(true);
    w.next();
    ASSERT_EQ(w.currentId(), int(TNewListForm::wpDatabase));
    // The query page is the last one, so Finish stands where Next would be and shows whether the
    // page is complete.
    QAbstractButton* finish = w.button(QWizard::FinishButton);
    struct Case
    {
        const char* Name;
        const char* Connection;
        const char* SQL;
        bool Enabled;
    };
    // The two rows after the complete one take a single field away again, so the button must also
    // go back to disabled, not just become enabled once.
    const Case cases[] = {
        {"", "", "", false},        {"Walls", "", "", false},     {"Walls", "Data Source=a.db", "", false},
        {"Walls", "Data Source=a.db", "SELECT 1", true},         {"", "Data Source=a.db", "SELECT 1", false},
        {"Walls", "", "SELECT 1", false},
    };
    for (const Case& c : cases) {
        w.txtName->setText(QString::fromLatin1(c.Name));
        w.txtConnectionString->setText(QString::fromLatin1(c.Connection));
        w.txtSQL->setPlainText(QString::fromLatin1(c.SQL));
        EXPECT_EQ(finish->isEnabled(), c.Enabled) << c.Name << "|" << c.Connection << "|" << c.SQL;
    }
}

TEST_F(NewListFormTest, EachKindMakesItsObjectUnderOneListsFolderInAGroupOfItsOwn)
{
    const QString file = MakeDatabase();
    TqvTreeObject* query = RunWizard([](TNewListForm* w) {
        w->btnQuery->setChecked(true);
        Next(w);
        w->txtName->setText(QStringLiteral("People"));
        w->txtConnectionString->setText(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.db"));
        w->txtSQL->setPlainText(QStringLiteral("SELECT Name FROM People"));
        Next(w);
    });
    ASSERT_TRUE(query);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New List"));
    EXPECT_TRUE(dynamic_cast<TqvADOList*>(query));
    EXPECT_EQ(query->ItemType(), QStringLiteral("ADO List"));
    EXPECT_EQ(query->Parent(), Lists());
    TqvProperty* conn = query->Properties()->ByName(QStringLiteral("ConnectionString"));
    ASSERT_TRUE(conn);
    EXPECT_TRUE(conn->InheritsFrom(TqvConnectionStringProperty::StaticClass()));
    EXPECT_EQ(conn->GetFormula(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.db"));
    EXPECT_EQ(query->Properties()->GetFormula(QStringLiteral("SQL")), QStringLiteral("SELECT Name FROM People"));

    TqvTreeObject* storage = RunWizard([file](TNewListForm* w) {
        w->btnAccess->setChecked(true);
        Next(w);
        w->MSAccessFileName->setText(file);
        Next(w);
    });
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->GetName(), QStringLiteral("Prices"));
    EXPECT_EQ(storage->ItemType(), QStringLiteral("MDB List Storage"));
    EXPECT_EQ(static_cast<TqvMSAccessListStorage*>(storage)->GetFileName(), file);
    EXPECT_TRUE(storage->HasChildren());
    // HasChildren was already true above, before the children are asked for here; the lookup by
    // name needs them loaded.
    storage->ChildListNeeded();
    EXPECT_TRUE(storage->Items()->ByName(QStringLiteral("People")));

    TqvTreeObject* simple = RunWizard([](TNewListForm* w) {
        // The simple list is the kind checked from the start, so the first Next opens its page and
        // the second finishes with the proposed name.
        Next(w);
        Next(w);
    });
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->ItemType(), QStringLiteral("Simple List"));
    EXPECT_TRUE(simple->GetName().startsWith(QStringLiteral("New "))) << simple->GetName().toStdString();

    // One \Lists holds all three; one undo removes the last list only.
    int folders = 0;
    // Each match adds 1, so a wizard run that made a folder of its own would bring the sum to 2 or
    // 3.
    for (int i = 0; i < Root()->Items()->Count(); ++i)
        folders += Root()->Items()->GetItem(i)->GetName() == QStringLiteral("Lists");
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(TqvObjectList::Count(Lists()->Items()), 3);
    // The name is copied before the undo, as the object is no longer in the tree afterwards.
    const QString simpleName = simple->GetName();
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(TqvObjectList::Count(Lists()->Items()), 2);
    EXPECT_FALSE(Lists()->Items()->ByName(simpleName));
    EXPECT_TRUE(Lists()->Items()->ByName(QStringLiteral("Prices")));
}

TEST_F(NewListFormTest, CancelOnAnyPageReturnsNilAndMakesNothing)
{
    for (int page : {int(TNewListForm::wpSelect), int(TNewListForm::wpSimple), int(TNewListForm::wpDatabase)}) {
        TqvTreeObject* made = RunWizard([page](TNewListForm* w) {
            if (page == TNewListForm::wpDatabase)
                w->btnQuery->setChecked(true);
            if (page != TNewListForm::wpSelect)
                Next(w);
            EXPECT_EQ(w->currentId(), page);
            w->button(QWizard::CancelButton)->click();
        });
        EXPECT_EQ(made, nullptr);
    }
    // The folder itself must be missing too, so it may not be made before the wizard is finished.
    EXPECT_FALSE(Lists());
    EXPECT_TRUE(UndoGroupName().isEmpty()) << UndoGroupName().toStdString();
}

TEST_F(NewListFormTest, TheNewCommandFocusesTheNewListInTheTree)
{
    ShowForm();
    // The command opens the wizard itself, so the step is queued directly and the result is looked
    // up in the tree by name.
    WhenShown([](TNewListForm* w) {
        w->next();
        w->cxTextEdit1->setText(QStringLiteral("Colours"));
        w->button(QWizard::FinishButton)->click();
    });
    Form->btnNew->trigger();
    TqvTreeObject* colours = Lists()->Items()->ByName(QStringLiteral("Colours"));
    ASSERT_TRUE(colours);
    EXPECT_EQ(Form->tlLists->GetFocusedTreeObject(), colours);
    EXPECT_EQ(Form->PageControl->currentWidget(), Form->tsSimpleList);
}

} // namespace
