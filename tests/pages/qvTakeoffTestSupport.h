/*
 * Lets takeoff tests run against a page without a live pointer tool. The fixture installs its own
 * tools object, so questions the tested code asks about the active page, the scale or a running
 * recording are answered from fields that a test sets, and calls leave traces it can read back.
 * Drawn sections hang under one area item; results come out as formula text or as the list of
 * change group events. Number format, change groups and pointer tools outlive a single test, so
 * they are reset both before and after it.
 */
#pragma once
// Shared pieces of the takeoff tests: pointer tools that record change groups
// and recordings and answer the scale query, and a fixture with an area item
// and helpers that draw sections and cut-outs.
#include "app/qvStartup.h"
#include "model/qvChangeGroups.h"
#include "base/qvNumberFormat.h"
#include "model/qvNumberProperty.h"
#include "pages/qvArea.h"
#include "pages/qvPageObjectKinds.h"
#include "qvDrawTestSupport.h"

class TakeoffTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Active; }
    bool QueryPageScale(TqvObject* APage) override
    {
        // Counted before the answer is chosen, so a refused query counts as well.
        ++ScaleQueries;
        // Zero, the default, plays a declined query: the page keeps its scale and the caller gets
        // false. With 48, the page's X scale becomes 48 and the caller gets true; the Y scale is
        // not set here.
        if (ScaleOnQuery > 0)
            static_cast<TqvPage*>(APage)->SetScaleX(ScaleOnQuery);
        return ScaleOnQuery > 0;
    }
    bool IsRecordingWithPointerInView(TqvObject* AObject) override { return AObject == Recording && PointerInView; }
    bool IsModifyingObject(TqvObject* AObject) override { return AObject == Modifying; }
    // Nothing here clears Recording again; a test that needs the recording to end sets it to
    // nullptr itself.
    void BeginRecord(TqvObject* AObject) override { Recording = AObject; }

    TqvObject* Active = nullptr;
    double ScaleOnQuery = 0;
    int ScaleQueries = 0;
    TqvObject* Recording = nullptr;
    TqvObject* Modifying = nullptr;
    bool PointerInView = false;
};

class TakeoffFixture : public DrawFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because Page and Root are used below.
        DrawFixture::SetUp();
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        SetPointerTools(&Tools);
        Tools.Active = Page;
        Item = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Floor"));
    }
    void TearDown() override
    {
        // Tools is a member of this fixture, so the installed pointer has to go before the fixture
        // is destroyed.
        SetPointerTools(nullptr);
        ResetChangeGroups();
        SetNumberFormat(TqvNumberFormat());
        DrawFixture::TearDown();
    }
    // The change groups opened (event 14) and posted (event 15), in order.
    QStringList Groups() const
    {
        QStringList r;
        for (const auto& e : Events.Events)
            if (e.first == 14 || e.first == 15)
                r << QString::number(e.first) + QLatin1Char(':') + e.second;
        return r;
    }
    template <class T = TqvAreaSection>
    T* NewSection(TqvTreeObject* AParent, const TArrayOfFloatPoint& APoints, TqvPage* APage = nullptr)
    {
        auto* s = TqvDrawObject::NewOnPage<T>(AParent, APage ? APage : Page, QStringLiteral("Section"));
        for (const auto& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
        return s;
    }
    TqvSubtractSection* NewCutOut(TqvSection* ASection, const TArrayOfFloatPoint& APoints)
    {
        TqvSubtractSection* c = ASection->NewSubtractSection();
        for (const auto& p : APoints)
            c->GetPoints()->New()->SetPoint(p);
        return c;
    }
    static TArrayOfFloatPoint Square(double ALeft, double ATop, double ASize)
    {
        // Corners run along the top edge first: Square(10, 20, 5) gives (10,20), (15,20), (15,25),
        // (10,25).
        return {{ALeft, ATop}, {ALeft + ASize, ATop}, {ALeft + ASize, ATop + ASize}, {ALeft, ATop + ASize}};
    }
    // The text of an object's formula function.
    static QString Function(TqvTreeObject* AObject, const QString& AName, const QString& AParams = QString())
    {
        Value v;
        bool error = false;
        // An unknown function and a failed one stay distinguishable: the first gives the unhandled
        // mark alone, the second the error mark followed by any value text.
        if (!AObject->CalculateFormulaFunction(AName, AParams, false, v, error))
            return QStringLiteral("<unhandled>");
        return (error ? QStringLiteral("<error>") : QString()) + VarToStringDef(v, QString());
    }
    static void SetNumber(TqvTreeObject* AObject, const QString& AName, const QString& AFormula)
    {
        TqvProperty* p = AObject->Properties()->FindOrNew(AName, TqvNumberProperty::StaticClass(), QString());
        p->SetFormula(AFormula);
    }

    TakeoffTools Tools;
    TqvArea* Item = nullptr;
};
