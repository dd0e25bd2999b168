// The method buttons of a plan view: one button per script method of the
// focused object, its takeoff item's first, named "FocusToolButton<n>" from
// the last property to the first; events get none; a point stands for its
// object; the panel goes with the object.
#include "model/qvProperties.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvScriptProperty.h"
#include "pages/qvArea.h"
#include "qvPlanViewTestSupport.h"
#include "workspace/qvMethodsPanel.h"

#include <QToolButton>

namespace {

class MethodsPanelTest : public PlanViewFixture
{
protected:
    static void Script(TqvTreeObject* AObject, const QString& AName, TScriptType AType)
    {
        auto* p = static_cast<TqvScriptProperty*>(
            AObject->Properties()->FindOrNew(AName, TqvScriptProperty::StaticClass(), QString()));
        p->SetScriptType(AType);
    }
    QStringList Buttons() const
    {
        QStringList r;
        if (TMethodsPanel* panel = View->MethodsPanel())
            for (QToolButton* b : panel->Buttons())
                r << b->objectName() + QLatin1Char('=') + b->text();
        return r;
    }
};

TEST_F(MethodsPanelTest, TheFocusedObjectsMethodsBecomeButtonsItemFirstLastToFirst)
{
    TqvPage* page = RasterPage(Filled(400, 300));
    View->SetPage(page);
    TqvArea* item = nullptr;
    TqvAreaSection* section = nullptr;
    WithoutUndo([&] {
        item = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Floors"));
        section = TqvDrawObject::NewOnPage<TqvAreaSection>(item, page, QStringLiteral("Room"));
        section->GetPoints()->New()->SetPoint({10, 10});
        Script(item, QStringLiteral("Estimate"), sptMethod);
        Script(item, QStringLiteral("OnNew"), sptEvent);
        Script(section, QStringLiteral("Paint"), sptMethod);
        Script(section, QStringLiteral("Measure"), sptMethod);
    });

    View->SetMethodsButtons(section->GetPoints()->Items(0));
    EXPECT_EQ(View->MethodsButtonsLoadedObject.Get(), section);
    EXPECT_EQ(Buttons(), (QStringList{QStringLiteral("FocusToolButton1=Measure"),
                                      QStringLiteral("FocusToolButton2=Paint"),
                                      QStringLiteral("FocusToolButton3=Estimate")}));
    TMethodsPanel* panel = View->MethodsPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    for (QToolButton* b : panel->Buttons())
        EXPECT_EQ(b->height(), 25);

    // The same object again: the same panel.
    View->SetMethodsButtons(section);
    EXPECT_EQ(View->MethodsPanel(), panel);
    // None: no panel; an object without methods: none either.
    View->SetMethodsButtons(nullptr);
    EXPECT_EQ(View->MethodsPanel(), nullptr);
    TqvAreaSection* plain = nullptr;
    WithoutUndo([&] { plain = TqvDrawObject::NewOnPage<TqvAreaSection>(item, page, QStringLiteral("Plain")); });
    View->SetMethodsButtons(plain);
    EXPECT_EQ(Buttons().size(), 1) << "only the item's method";

    // The object goes: so does its panel.
    WithoutUndo([&] { plain->Delete(); });
    EXPECT_EQ(View->MethodsPanel(), nullptr);
}

}
