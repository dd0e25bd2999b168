// The "New Template Tab" dialog over a real root: which storages it lists,
// what OK makes and what Cancel or an empty list give.
#include "EstimatingTestSupport.h"
#include "WhenModal.h"
#include "estimating/templates/NewTemplateTabForm.h"

#include <QComboBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

namespace {

class NewTemplateTabFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChangeGroups();
        NewChangeGroup(QStringLiteral("Fixture"));
        Storages = RootObject()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        PostChanges();
    }
    void TearDown() override { ResetChangeGroups(); }
    TqvTreeObject* Storage(const QString& AName, bool ATemplates)
    {
        NewChangeGroup(QStringLiteral("Fixture"));
        TqvTreeObject* s = TqvTreeObject::New<TqvFolder>(Storages, false, QStringLiteral("Folder"), AName);
        if (ATemplates)
            TqvTreeObject::New<TqvFolder>(s, false, QStringLiteral("Folder"), QStringLiteral("templates"));
        PostChanges();
        return s;
    }
    // Runs the dialog, answering it with the storage entry, the name and
    // OK or Cancel; records the listed storages.
    TqvTreeObject* Run(int AEntry, const QString& AName, bool AOk)
    {
        whenModal([this, AEntry, AName, AOk](QWidget* AModal) {
            auto* combo = AModal->findChild<QComboBox*>(QStringLiteral("cboStorage"));
            Listed.clear();
            for (int i = 0; i < combo->count(); ++i)
                Listed << combo->itemText(i);
            combo->setCurrentIndex(AEntry);
            AModal->findChild<QLineEdit*>(QStringLiteral("edtName"))->setText(AName);
            AModal->findChild<QPushButton*>(AOk ? QStringLiteral("btnOK") : QStringLiteral("btnCancel"))->click();
        });
        NewChangeGroup(QStringLiteral("New Template Tab"));
        TqvTreeObject* made = TNewTemplateTabForm::Execute();
        PostChanges();
        return made;
    }

    TqvTreeObject* Storages = nullptr;
    QStringList Listed;
    ScriptedDialogService Dialogs;
    ShellTestScope Scope;
};

TEST_F(NewTemplateTabFormTest, ListsStoragesWithTemplatesAndMakesAnUntypedItemThere)
{
    Storage(QStringLiteral("Plain"), false);
    TqvTreeObject* company = Storage(QStringLiteral("Company"), true);
    TqvTreeObject* local = Storage(QStringLiteral("Local"), true);
    TqvTreeObject* made = Run(1, QStringLiteral("Roofs"), true);
    EXPECT_EQ(Listed, QStringList({"Company", "Local"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Parent(), local->Items()->ByName(QStringLiteral("Templates")));
    EXPECT_EQ(made->GetName(), QStringLiteral("Roofs"));
    EXPECT_TRUE(made->ItemType().isEmpty());
    EXPECT_TRUE(made->InheritsFrom(TqvItem::StaticClass()));
    // No place among the tabs yet: the work area gives one.
    EXPECT_FALSE(made->Properties()->ByName(QStringLiteral("TabOrderIndex")));

    // A name taken gives a second tab of that name; an empty one the default.
    TqvTreeObject* again = Run(1, QStringLiteral("Roofs"), true);
    ASSERT_TRUE(again);
    EXPECT_NE(again, made);
    EXPECT_EQ(again->GetName(), QStringLiteral("Roofs"));
    TqvTreeObject* unnamed = Run(0, QString(), true);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->GetName(), QStringLiteral("New Item"));
    EXPECT_EQ(unnamed->Parent()->Parent(), company);
}

TEST_F(NewTemplateTabFormTest, CancelOrNoStorageGivesNothing)
{
    // With nowhere to put a tab the user is told how to add a storage; the
    // dialog does not show.
    Storage(QStringLiteral("Plain"), false);
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        }
    });
    closer.start(10);
    NewChangeGroup(QStringLiteral("New Template Tab"));
    EXPECT_FALSE(TNewTemplateTabForm::Execute());
    PostChanges();
    closer.stop();
    EXPECT_FALSE(shown);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, TNewTemplateTabForm::cNoTemplateStorage);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("Store Templates")));

    TqvTreeObject* local = Storage(QStringLiteral("Local"), true);
    EXPECT_FALSE(Run(0, QStringLiteral("Roofs"), false));
    EXPECT_EQ(local->Items()->ByName(QStringLiteral("templates"))->Items()->Count(), 0);
}

} // namespace
