// The Takeoff tab's Send Data panel and the plan view's "Send Data" menu,
// offscreen: the captions come from the focused takeoff item, and without a
// way to type into other programs a click or a drag puts the value on the
// clipboard and says so in the status bar.
#include "model/qvProperties.h"
#include "pages/qvCount.h"
#include "pages/qvDrawList.h"
#include "pages/qvSections.h"
#include "qvTakeoffTestSupport.h"
#include "workspace/gui/SendDataPanel.h"

#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>

namespace {

class SendDataTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        OpenJob();
        Page = ShowPage(400, 300, 10);
        TqvTreeObject* takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
        Item = TqvTreeObject::New<TqvCount>(takeoff, false, QStringLiteral("Count"), QStringLiteral("Outlets"));
        Item->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("42")), nullptr, QString(), false);
        Section = Item->NewSection(Page, QString(), false);
        Page->GetDrawList()->SetFocusedObject(Section);
        QGuiApplication::clipboard()->clear();
    }
    TSendDataPanel* OpenPanel()
    {
        Form->btnSendDataClick();
        QApplication::processEvents();
        return Form->SendDataPanel();
    }

    TqvPage* Page = nullptr;
    TqvCount* Item = nullptr;
    TqvSection* Section = nullptr;
    ScriptedDialogService Dialogs;
};

TEST_F(SendDataTest, PanelShowsTheFocusedItemsQuantities)
{
    TSendDataPanel* panel = OpenPanel();
    ASSERT_TRUE(Form->SendDataPopup());
    EXPECT_TRUE(Form->SendDataPopup()->isVisible());
    EXPECT_EQ(panel->parentWidget(), Form->SendDataPopup());
    EXPECT_EQ(panel->QtyBtn->text(), QStringLiteral("42"));
    EXPECT_EQ(panel->CountBtn->text(), Item->Properties()->GetValueStringFlat(QStringLiteral("POINTCOUNT"), QString()));
    EXPECT_TRUE(panel->CountBtn->isChecked());
    EXPECT_FALSE(panel->AreaBtn->isChecked());
    EXPECT_FALSE(panel->OtherBtn->isVisibleTo(panel));
    Form->SendDataPopup()->close();
    QApplication::processEvents();

    // Nothing focused: the message, and the panel opens as it was.
    Page->GetDrawList()->SetFocusedObject(nullptr);
    SelectedObjects()->SetSelectedObject(nullptr);
    Form->PagesPanelFocusedObject = [] { return static_cast<TqvTreeObject*>(nullptr); };
    panel = OpenPanel();
    EXPECT_EQ(Dialogs.Messages, QStringList({"No item is selected!"}));
    EXPECT_EQ(panel->QtyBtn->text(), QStringLiteral("42"));
}

TEST_F(SendDataTest, ClickOrDragWithoutX11CopiesTheValue)
{
    for (const bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "dragged" : "clicked");
        QGuiApplication::clipboard()->clear();
        Form->ToolStatus->clear();
        TSendDataPanel* panel = OpenPanel();
        QToolButton* button = panel->QtyBtn;
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(panel->HighlightForm());
        const QPoint release = drag ? QPoint(button->width() + 30, -30) : QPoint(4, 4);
        if (drag) {
            QMouseEvent move(QEvent::MouseMove, release, button->mapToGlobal(release), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(button, &move);
        }
        QTest::mouseRelease(button, Qt::LeftButton, {}, release);
        QApplication::processEvents();
        EXPECT_FALSE(panel->HighlightForm());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("42"));
        EXPECT_EQ(Form->ToolStatus->text(), SendDataCopiedText());
        // The popup closed and gave the panel back.
        EXPECT_FALSE(Form->SendDataPopup() && Form->SendDataPopup()->isVisible());
        EXPECT_EQ(panel->parentWidget(), Form);
    }
}
}
