#pragma once
// What the workspace dialog tests share: the Takeoff tab over a root in a
// temporary folder storage with the job "House" open, a "Pages" folder
// under it, raster pages made from pictures the test draws, and scripted
// message boxes.
#include "../qvEntryDialogTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "../qvTakeoffTestSupport.h"
#include "model/qvProperties.h"
#include "pages/qvDrawList.h"
#include "pages/qvNote.h"

class DialogsFixture : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        OpenJob();
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            Pages = TqvTreeObject::New<TqvFolder>(House, false, QString(), QStringLiteral("Pages"));
        });
    }

    // A white raster page under AParent (the job's "Pages" when nil).
    TqvPage* NewPage(const QString& AName, int AWidth, int AHeight, TqvTreeObject* AParent = nullptr)
    {
        TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(AWidth, AHeight));
        TqvPage* page = nullptr;
        WithoutUndo([&] { page = AddPage(AParent ? AParent : Pages, maIntoBottom, AName, &graphic); });
        return page;
    }
    // Shows the page in the tab's plan view, which becomes the active view.
    void Show(TqvPage* APage)
    {
        View->SetPage(APage);
        SetFActiveImageForm(View);
        QApplication::processEvents();
        ASSERT_EQ(ActivePage(), APage);
    }
    // A type object under \_Types with the given properties.
    TqvTreeObject* DefaultType(const QString& AName, const QList<std::pair<QString, Value>>& AValues)
    {
        TqvTreeObject* types = Root()->Items()->ByName(QStringLiteral("_Types"));
        EXPECT_TRUE(types);
        TqvTreeObject* t = TqvTreeObject::New<TqvItem>(types, false, QString(), AName);
        for (const auto& [name, value] : AValues)
            t->Properties()->SetValue(name, value);
        return t;
    }
    // A note on the page of the given type with its text height and
    // transparency.
    TqvNote* NewNote(TqvPage* APage, const QString& AType, double AHeight, int ATransparency)
    {
        TqvNote* n = nullptr;
        WithoutUndo([&] {
            n = TqvDrawObject::NewOnPage<TqvNote>(APage, APage, AType, AType);
            n->Properties()->SetValue(QStringLiteral("Text Height"), Value(AHeight));
            n->Properties()->SetValue(QStringLiteral("Transparency"), Value(int32_t(ATransparency)));
        });
        return n;
    }
    static double Height(TqvTreeObject* AObject)
    {
        return AObject->Properties()->GetValueFloat(QStringLiteral("Text Height"), -1);
    }

    TqvTreeObject* Pages = nullptr;
    ScriptedDialogService Dialogs;
};
