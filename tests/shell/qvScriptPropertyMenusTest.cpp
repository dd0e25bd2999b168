// Menu items and tool buttons of script properties: caption, picture from
// the "<name>_Icon" sibling, and a click that runs the script only once the
// idle queue drains.
#include "ScriptedDialogService.h"
#include "model/gui/qvScriptPropertyMenus.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvScriptProperty.h"
#include "pages/qvRasterGraphic.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvShellServices.h"

#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh tool item with one script property, Run, whose script shows the message
// "ran". A menu item or tool button is made from that property and clicked, ExecuteIdleEvents then
// drains the queue, and Dialogs.Messages tells whether the script ran. TearDown empties the queue
// before it takes the shell services away, so a click that is still pending can't reach the next
// test.
class ScriptMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetShellServices(&Shell);
        Run = static_cast<TqvScriptProperty*>(Item->Properties()->New(
            TqvScriptProperty::StaticClass(), QStringLiteral("Run"), QStringLiteral("ShowMessage('ran');")));
    }
    void TearDown() override
    {
        ClearEventList();
        SetShellServices(nullptr);
    }
    TqvShellServices Shell;
    ScriptedDialogService Dialogs;
    std::unique_ptr<TqvTreeObject> Item{TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Tool"))};
    TqvScriptProperty* Run = nullptr;
};

TEST_F(ScriptMenus, ClickRunsWhenTheIdleQueueDrains)
{
    QMenu menu;
    TqvScriptMenuItem* item = CreateMenuItem(Run, &menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(item->text(), QStringLiteral("Run"));
    EXPECT_TRUE(item->icon().isNull()); // no "Run_Icon"
    item->trigger();
    // At this point the click has merely queued the script; the message comes with the drain
    // below.
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    ExecuteIdleEvents();
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("ran")});
}

TEST_F(ScriptMenus, ButtonShowsTheIconAndForgetsADeletedProperty)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto* icon = static_cast<TqvImageProperty*>(
        Item->Properties()->New(TqvImageProperty::StaticClass(), QStringLiteral("Run_Icon"), QString()));
    icon->SetImage(NewBitmapGraphic(picture).get());
    QWidget owner;
    QToolButton* button = CreateToolButton(Run, &owner);
    EXPECT_EQ(button->parent(), &owner);
    EXPECT_EQ(button->text(), QStringLiteral("Run"));
    EXPECT_FALSE(button->icon().isNull());
    button->click();
    // Extract takes Run out of the property list and delete frees it while its click is still
    // queued. The drain has to drop that click without using the dead pointer.
    delete Item->Properties()->Extract(Run);
    ExecuteIdleEvents();
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

} // namespace
