// What an estimator reads after measuring with the standard types: an area, a
// run and a count drawn from the ribbon on a scaled page show their
// quantities with units in the hover hint, the Takeoff Summary, the Inputs
// panel and the page legend.
#include "model/qvProperties.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvTextProperty.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvPageLegend.h"
#include "pages/qvSections.h"
#include "pages/qvStandardTypes.h"
#include "qvTakeoffTestSupport.h"
#include "shell/forms/qvNavBar.h"
#include "workspace/sidebars/InputsForm.h"
#include "workspace/sidebars/SummaryForm.h"
#include "workspace/tools/qvFloatingHint.h"

#include <QLabel>

namespace {

class TakeoffFiguresTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        // As the program's start-up does on a new data folder.
        ASSERT_TRUE(EnsureStandardTypes());
        House->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Job")),
                                      TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
        OpenJob();
        // 10 pixels per foot.
        Page = ShowPage(1000, 1000, 10);
        Enter();
    }
    // Draws with the command: clicks at the points, then a double click on
    // the last one ends the recording (the double click's own point is not
    // kept).
    TqvTakeoffItem* Draw(QAction* ACommand, const TArrayOfFloatPoint& APoints)
    {
        const int before = TakeoffFolder() ? TakeoffFolder()->Items()->Count() : 0;
        ClickButton(ACommand);
        EXPECT_NE(Recording(), nullptr);
        Enter();
        MoveTo({5, 5});
        for (const TFloatPoint& p : APoints)
            Click(p);
        DoubleClickAt(APoints.back());
        EXPECT_EQ(Recording(), nullptr);
        EXPECT_EQ(TakeoffFolder()->Items()->Count(), before + 1);
        return TqvTakeoffItem::From(TakeoffFolder()->Items()->GetItem(before));
    }
    QStringList HintRows(TqvTakeoffItem* AItem)
    {
        TqvSection* s = AItem->GetFirstSection();
        return FloatingHintRows(s, FloatingHintNames(s));
    }
    QString LegendValue(TqvTakeoffItem* AItem)
    {
        WithoutUndo([&] { Page->SetLegendVisible(true); });
        auto* legend = dynamic_cast<TqvPageLegend*>(Page->Items()->ByName(QStringLiteral("Legend")));
        QList<TqvTakeoffItem*> rows;
        if (!legend || !legend->LegendItems(rows))
            return QString();
        QImage buffer(500, 500, QImage::Format_ARGB32);
        WithoutUndo([&] { legend->GetPoints()->UpdateAs8PointBox(FloatRect(0, 0, 1000, 1000)); });
        const TqvLegendLayout layout = legend->ComputeLayout(buffer, FloatRect(0, 0, 1000, 1000), rows);
        for (const auto& row : layout.Rows)
            if (row.Item == AItem)
                return row.ValueText;
        return QString();
    }
    QString InputsValue(TqvTakeoffItem* AItem, const QString& AName)
    {
        QWidget host;
        auto* bar = new TqvNavBar(&host);
        auto* inputs = TqvDockForm::Create<TInputsSidebarForm>(bar);
        inputs->LoadItem(AItem);
        const int row = int(inputs->LoadedPropertyNames().indexOf(AName));
        return row >= 0 ? inputs->ValueText(inputs->PropertyOf(row)) : QString();
    }

    TqvPage* Page = nullptr;
};

TEST_F(TakeoffFiguresTest, AreaRunAndCountShowTheirQuantitiesInEveryPanel)
{
    const struct
    {
        QAction* TTakeoffForm::*Command;
        TArrayOfFloatPoint Points;
        const char* Qty;
        const char* Hint;
        const char* Legend;
    } cases[] = {
        // A 10 x 20 foot room.
        {&TTakeoffForm::btnNewArea, {{100, 100}, {200, 100}, {200, 300}, {100, 300}}, "200.00 sq ft",
         "200.00 sq ft", "200.0 sq ft"},
        // 30 and 20 feet.
        {&TTakeoffForm::btnNewLinear, {{400, 100}, {700, 100}, {700, 300}}, "50.00 LF", "50.00 LF", "50.0 LF"},
        {&TTakeoffForm::btnNewCount, {{500, 500}, {550, 500}, {600, 500}, {650, 500}}, "4 EA", "4 EA", "4.0 EA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Qty);
        TqvTakeoffItem* item = Draw(Form->*c.Command, c.Points);
        ASSERT_TRUE(item);
        TqvProperty* qty = item->Properties()->ByName(QStringLiteral("Qty"));
        ASSERT_TRUE(qty);
        EXPECT_EQ(qty->GetResultText() + QLatin1Char(' ') + qty->GetUnits(), QString::fromUtf8(c.Qty));
        EXPECT_EQ(TSummaryForm::QuantityText(item), QString::fromUtf8(c.Qty));
        EXPECT_TRUE(HintRows(item).contains(QString::fromUtf8(c.Hint))) << HintRows(item).join('|').toStdString();
        EXPECT_EQ(InputsValue(item, QStringLiteral("Qty")), QString::fromUtf8(c.Qty));
        EXPECT_EQ(LegendValue(item), QString::fromUtf8(c.Legend));
        // Each item has a colour of its own that the plan draws.
        EXPECT_NE(item->GetColor(), clNone);
    }
}

TEST_F(TakeoffFiguresTest, TheStatusBarShowsTheRunningQuantityWhileRecording)
{
    Form->ToolStatus->setText(QString());
    ClickButton(Form->btnNewArea);
    Enter();
    MoveTo({5, 5});
    Click({100, 100});
    Click({200, 100});
    // The rubber point at the pointer counts: the area grows with it.
    MoveTo({200, 300});
    const QString running = Form->ToolStatus->text();
    EXPECT_TRUE(running.contains(QStringLiteral("Area: 100.00 sq ft"))) << running.toStdString();
    EXPECT_TRUE(running.contains(QStringLiteral("Click"))) << running.toStdString();
    Click({200, 300});
    Click({100, 300});
    DoubleClickAt({100, 300});
    EXPECT_EQ(Form->ToolStatus->text(), QString());

    // Another command's message is left alone once no recording runs.
    Form->ToolStatus->setText(QStringLiteral("Loading Job..."));
    MoveTo({300, 300});
    EXPECT_EQ(Form->ToolStatus->text(), QStringLiteral("Loading Job..."));
}

} // namespace
