// Where the program's own changes go: those it makes on its own (not as a
// user's command) happen, leave the Undo entry naming the user's last command
// and stay when that command is undone; a new page's picture is part of the
// command that made the page.
#include "qvTakeoffTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvProperties.h"
#include "workspace/sidebars/JobNotesForm.h"

#include <QAction>

namespace {

class OutsideUndoTest : public TakeoffFixture
{
protected:
    static QString UndoCaption()
    {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
};

TEST_F(OutsideUndoTest, ChangesTheProgramMakesLeaveNoUndoStep)
{
    OpenJob();
    TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(120, 80));
    NewChangeGroup(QStringLiteral("Add Page"));
    TqvPage* page = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic);
    PostChanges();
    // A page of an older job has not recorded its picture's size yet; a new
    // page records it when made.
    WithoutUndo([page] {
        page->ImageSizeChanged(0, 0);
        page->Properties()->Delete(QStringLiteral("PageWidth"));
        page->Properties()->Delete(QStringLiteral("PageHeight"));
    });
    struct Case
    {
        const char* name;
        std::function<void()> run;
        // True once the change is there.
        std::function<bool()> done;
    };
    const Case cases[] = {
        // The first view of a page records the size of its picture.
        {"page size read by a view",
         [this, page] {
             View->SetPage(page);
             QApplication::processEvents();
         },
         [page] { return page->Properties()->ByName(QStringLiteral("PageWidth")) != nullptr; }},
        // The notes panel keeps its columns in a settings folder.
        {"notes layout folder", [] { TJobNotesForm::NotesSettingsFolder(); },
         [] { return Settings()->Items()->ByName(QStringLiteral("Notes")) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewChangeGroup(QStringLiteral("Rename Job"));
        House->SetName(House->GetName() + QLatin1Char('1'));
        PostChanges();
        const QString name = House->GetName();
        ASSERT_FALSE(c.done());
        c.run();
        EXPECT_TRUE(c.done());
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Rename Job"));
        CancelChanges();
        EXPECT_NE(House->GetName(), name);
        EXPECT_TRUE(c.done());
    }
}

TEST_F(OutsideUndoTest, ANewPageAndItsPictureAreOneUndoStep)
{
    OpenJob();
    TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(120, 80));
    const int groups = ChangeGroupList()->Count();
    NewChangeGroup(QStringLiteral("Add Page"));
    TqvPage* page = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic);
    PostChanges();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->Properties()->ByNameFlat(QStringLiteral("IMAGE")));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Add Page"));
    CancelChanges();
    EXPECT_FALSE(House->Items()->ByName(QStringLiteral("Sheet")));
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
}

} // namespace
