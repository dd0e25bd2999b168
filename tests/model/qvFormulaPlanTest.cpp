// Formulas evaluated through their analysed form (cached tag references and
// number templates) against the textual replacement of their tags: every
// result is the same, also after the referenced properties were renamed,
// moved, deleted, changed kind or reloaded.
#include "qvTreeTestSupport.h"

#include "base/qvNumberFormat.h"
#include "model/StExpression/StExpr.h"
#include "model/qvCopyMove.h"
#include "model/qvFormulaTags.h"
#include "model/qvNumberKinds.h"

#include <functional>

namespace {
// Replaces tags as text only: the reference of every comparison.
class TTextualEngine : public IqvFormulaEngine
{
public:
    bool ReplaceFormulaTags(TqvProperty* AProperty, QString& AText, TqvSimplePropertyList* AList) override
    {
        return TagFormulaEngine()->ReplaceFormulaTags(AProperty, AText, AList);
    }
    QString ReplaceUnitsTags(TqvProperty* AProperty, const QString& AUnits, bool AInputUnits) override
    {
        return TagFormulaEngine()->ReplaceUnitsTags(AProperty, AUnits, AInputUnits);
    }
};

// Counts the invalidations and result changes its properties report.
class TqvCountingItem : public TqvTestItem
{
    QV_CLASS(TqvCountingItem)
public:
    void PropertyInvalidated(TqvProperty* AProperty) override
    {
        ++Invalidated;
        TqvTestItem::PropertyInvalidated(AProperty);
    }
    void PropertyResultChanged(TqvProperty* AProperty) override
    {
        ++ResultsChanged;
        TqvTestItem::PropertyResultChanged(AProperty);
    }
    int Invalidated = 0;
    int ResultsChanged = 0;
};
}
QV_IMPLEMENT_CLASS(TqvCountingItem, TqvTestItem)
void TqvCountingItem::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"Item"}; }

namespace {
QString Describe(const Value& V)
{
    return QStringLiteral("type %1: %2").arg(V.VType()).arg(VarToStringDef(V, QStringLiteral("<none>")));
}

class FormulaPlanTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        SetNumberFormat(TqvNumberFormat());
        ResetStExpression();
        Rate = Num(Root, "Rate", "1.5");
        Group = NewItem(Root, "G");
        Item = NewItem(Group, "I");
        Length = Num(Item, "Length", "12");
    }
    void TearDown() override
    {
        SetFormulaEngine(nullptr);
        SetNumberFormat(TqvNumberFormat());
        ResetStExpression();
        TreeFixture::TearDown();
    }
    static TqvProperty* Num(TqvTreeObject* AObject, const char* AName, const QString& AFormula)
    {
        return AObject->Properties()->New(TqvNumberProperty::StaticClass(), QString::fromLatin1(AName), AFormula);
    }
    static TqvProperty* Text(TqvTreeObject* AObject, const char* AName, const QString& AFormula)
    {
        return AObject->Properties()->New(TqvTextProperty::StaticClass(), QString::fromLatin1(AName), AFormula);
    }
    // Every property under AObject, depth first.
    static void AllProperties(TqvTreeObject* AObject, QList<TqvProperty*>& AList)
    {
        for (TqvObject* p : AObject->Properties()->List())
            AList << static_cast<TqvProperty*>(p);
        if (AObject->Items())
            for (TqvObject* c : AObject->Items()->List())
                AllProperties(static_cast<TqvTreeObject*>(c), AList);
    }
    static void ForgetResults(const QList<TqvProperty*>& AList)
    {
        for (TqvProperty* p : AList)
            p->QuietInvalidate();
    }
    // Every result of the tree through the analysed formulas, then afresh
    // through textual tags: both the same.
    void ExpectSameAsTextual(const QString& AWhere)
    {
        QList<TqvProperty*> all;
        AllProperties(Root, all);
        ForgetResults(all);
        QStringList planned;
        for (TqvProperty* p : all)
            planned << Describe(p->GetResultValue());
        TTextualEngine textual;
        SetFormulaEngine(&textual);
        ForgetResults(all);
        for (qsizetype i = 0; i < all.size(); ++i)
            EXPECT_EQ(planned[i], Describe(all[i]->GetResultValue()))
                << AWhere.toStdString() << ": " << all[i]->FullPath().toStdString() << " = "
                << all[i]->GetFormula().toStdString();
        SetFormulaEngine(nullptr);
    }

    TqvProperty* Rate = nullptr;
    TqvTreeObject* Group = nullptr;
    TqvTreeObject* Item = nullptr;
    TqvProperty* Length = nullptr;
};

// Formulas of every shape that the analysis takes or leaves to the text, with
// values that are plain numbers, fractions, negatives, tiny and huge numbers
// and texts.
TEST_F(FormulaPlanTest, EveryShapeComputesAsItsText)
{
    const char* const formulas[] = {
        "[Length]*[..\\..\\Rate]*1.05+2",
        "[Length]^2",
        "-[Length]^2",
        "2^[Length]",
        "[Length]^-[..\\..\\Rate]",
        "([Length])",
        "[Length] * ( [Length] - 1 )",
        "sqrt(-[Length])*1",
        "[Length]/0",
        "[Length]*(1",
        "max([Length],2)*1",
        "[Length]+[..\\..\\Rate]",
        "[Length]+[Length]*[..\\..\\Rate]-[Length]/[..\\..\\Rate]",
        "[Length]",
        "[Length][Length]*1",
        "1[Length]*2",
        "[Length]e2*1",
        "[Length].5*1",
        "[Missing]*2+1",
        "[..\\Nope\\X]*2",
        "[..\\..\\Rate]*[Note]",
        "[[Length]]*2",
        "x]y[Length]*2",
        "[Length]*2]",
        "[Length]*2[",
        "[Qty]*2",
        "[Inherited]*2",
        "[!sum(Length)]*2",
        "a=[Length]*2",
        "[Shown]*3",
    };
    const char* const lengths[] = {"12", "12.5", "-3", "0", "0.0000001", "1E20", "2.345678901234567", "abc"};
    TqvProperty* note = Text(Item, "Note", "7");
    TqvProperty* shown = Text(Item, "Shown", "[Length]");
    TqvProperty* qty = Num(Item, "Qty", QString());
    TqvProperty* adjusted = Num(Item, "Adjusted", QStringLiteral("[Length]*[..\\..\\Rate]"));
    adjusted->SetAdjust(QStringLiteral("10%"));
    for (const char* f : formulas) {
        qty->SetFormula(QString::fromLatin1(f));
        for (const char* l : lengths) {
            Length->SetFormula(QString::fromLatin1(l));
            ExpectSameAsTextual(QStringLiteral("%1 with Length %2").arg(QLatin1String(f), QLatin1String(l)));
        }
    }
    (void)note;
    (void)shown;
}

// The kinds that enter or show numbers their own way compute arithmetic on
// tags as the number kind does, their own settings applied once to the
// result: every result and shown text as through textual tags, also once a
// dimension's kind changes under a formula already computed, and the saved
// element is the same before and after computing.
TEST_F(FormulaPlanTest, NumberKindsComputeAsTheirText)
{
    struct Kind
    {
        const char* Name;
        TqvClass Class;
        int DimensionKind; // -1: not a dimension
    };
    const Kind kinds[] = {
        {"colour", TqvColorProperty::StaticClass(), -1},
        {"slider", TqvSliderProperty::StaticClass(), -1},
        {"English dimension", TqvDimensionProperty::StaticClass(), dpkEnglish},
        {"FIS dimension", TqvDimensionProperty::StaticClass(), dpkFIS},
        {"metric dimension", TqvDimensionProperty::StaticClass(), dpkMetric},
    };
    const char* const formulas[] = {
        "[Length]*[..\\..\\Rate]*1.05+2", "[Length]/0",  "-[Length]^2",       "([Length])",
        "[Length]*2+1'",                    "2'*[Length]", "[Length]*12\"",     "[Length]+[Length]",
    };
    const char* const lengths[] = {"12", "12.5", "-3", "0", "1E20", "abc"};
    for (const Kind& k : kinds) {
        TqvProperty* qty = Item->Properties()->New(k.Class, QStringLiteral("Qty"), QString());
        qty->SetAdjust(QStringLiteral("10%"));
        qty->SetDecimalPlaces(QStringLiteral("2"));
        if (auto* slider = dynamic_cast<TqvSliderProperty*>(qty)) {
            slider->SetMin(5);
            slider->SetMax(50);
        }
        auto* dimension = dynamic_cast<TqvDimensionProperty*>(qty);
        if (dimension)
            dimension->SetDimensionKind(TqvDimensionPropertyKind(k.DimensionKind));
        for (const char* f : formulas) {
            qty->SetFormula(QString::fromLatin1(f));
            for (const char* l : lengths) {
                Length->SetFormula(QString::fromLatin1(l));
                const QString where = QStringLiteral("%1 %2 with Length %3")
                                          .arg(QLatin1String(k.Name), QLatin1String(f), QLatin1String(l));
                const QString saved = Item->GetAsXML();
                ExpectSameAsTextual(where);
                qty->QuietInvalidate();
                const QString planned = Describe(qty->GetResultValue()) + QStringLiteral(" shown ") + qty->GetResultText();
                TTextualEngine textual;
                SetFormulaEngine(&textual);
                qty->QuietInvalidate();
                const QString text = Describe(qty->GetResultValue()) + QStringLiteral(" shown ") + qty->GetResultText();
                SetFormulaEngine(nullptr);
                EXPECT_EQ(planned, text) << where.toStdString();
                EXPECT_EQ(saved, Item->GetAsXML()) << where.toStdString();
            }
        }
        // A kind changed after the formula was computed through its plan.
        if (dimension) {
            qty->SetFormula(QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2"));
            Length->SetFormula(QStringLiteral("12"));
            qty->GetResultValue();
            const int others[] = {dpkEnglish, dpkFIS, dpkMetric, k.DimensionKind};
            for (int other : others) {
                dimension->SetDimensionKind(TqvDimensionPropertyKind(other));
                ExpectSameAsTextual(QStringLiteral("%1 made kind %2").arg(QLatin1String(k.Name)).arg(other));
            }
        }
        qty->Delete();
    }
}

// A value that holds brackets is scanned again with the rest of the text, as
// TagReplace scans it; texts and numbers read each other as before.
TEST_F(FormulaPlanTest, ValuesHoldingTagsAndTextKinds)
{
    TqvProperty* source = Text(Item, "Source", QString());
    source->SetParseFormula(false);
    source->SetFormula(QStringLiteral("[Length]"));
    Num(Item, "Qty", QStringLiteral("[Source]*2+[Length]"));
    // Numbers met before a value holding brackets go into the text as well.
    Num(Item, "Scaled", QStringLiteral("[Length]*[..\\..\\Rate]+[Source]"));
    Text(Item, "Label", QStringLiteral("Length [Length] at [..\\..\\Rate]"));
    TqvProperty* decimals = Num(Item, "Decimals", QStringLiteral("[Length]/3"));
    decimals->SetDecimalPlaces(QStringLiteral("3"));
    Text(Item, "Shown", QStringLiteral("[Decimals] / [Source]"));
    ExpectSameAsTextual(QStringLiteral("brackets in values"));
    Length->SetFormula(QStringLiteral("2.5"));
    ExpectSameAsTextual(QStringLiteral("a fraction"));
}

// Where the user's decimal separator is a comma, numbers still pass between
// number properties with a point, and the template reads them alike.
TEST_F(FormulaPlanTest, CommaDecimalFormat)
{
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    comma.ListSeparator = QLatin1Char(';');
    SetNumberFormat(comma);
    ResetStExpression();
    Length->SetFormula(QStringLiteral("2,5"));
    Num(Item, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1,05+2"));
    Num(Item, "Top", QStringLiteral("max([Length];3)*2"));
    Text(Item, "Label", QStringLiteral("[Length]"));
    ExpectSameAsTextual(QStringLiteral("comma format"));
}

// Cached tag references after the properties and objects they point to were
// renamed, moved, deleted and reloaded: each formula reads what a fresh
// evaluation reads.
TEST_F(FormulaPlanTest, CachedReferencesFollowStructureChanges)
{
    TqvTreeObject* other = NewItem(Root, "H");
    Num(other, "Rate", "4");
    TqvTreeObject* second = NewItem(Group, "J");
    Num(second, "Length", "3");
    Num(second, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2"));
    Num(Item, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2"));
    Num(Item, "Near", QStringLiteral("[..\\J\\Length]*2"));
    Num(Group, "Rate", QStringLiteral("[..]*10"));
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"first reading", [] {}},
        {"rate renamed", [&] { Rate->SetName(QStringLiteral("Old Rate")); }},
        {"rate renamed back", [&] { Rate->SetName(QStringLiteral("Rate")); }},
        {"length renamed", [&] { Length->SetName(QStringLiteral("Len")); }},
        {"another length", [&] { Length = Num(Item, "Length", "7"); }},
        {"item moved", [&] { MoveObject(Item, other, maIntoBottom); }},
        {"sibling renamed", [&] { second->SetName(QStringLiteral("K")); }},
        {"length deleted", [&] { Length->Delete(); }},
        {"rate deleted", [&] { Root->Properties()->Delete(QStringLiteral("Rate")); }},
        {"rate anew", [&] { Rate = Num(Root, "Rate", "2.25"); }},
        {"group renamed", [&] { Group->SetName(QStringLiteral("G2")); }},
        {"tree reloaded", [&] { Root->SetAsXML(Root->GetAsXML()); }},
        {"rate changed after reload",
         [&] { Root->Properties()->ByName(QStringLiteral("Rate"))->SetFormula(QStringLiteral("3")); }},
    };
    for (const auto& [what, change] : steps) {
        change();
        ExpectSameAsTextual(QString::fromLatin1(what));
    }
}

// Many items hold one formula text: each reads its own item's values through
// the one analysis of the text, and a text whose tag ends in ".." reads the
// name of the property that holds it. The analysis is kept while a property
// holds its text and goes with the last one.
TEST_F(FormulaPlanTest, PropertiesHoldingOneTextShareItsAnalysisAndReadTheirOwnItems)
{
    const int before = FormulaShapesInUse();
    const QString qty = QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2");
    QList<TqvTreeObject*> items{Item};
    Num(Item, "Qty", qty);
    // Each item's Width doubles its group's; the group's Rate and Depth,
    // one text, read the root's property of their own names.
    Num(Group, "Width", QStringLiteral("4"));
    Num(Root, "Depth", QStringLiteral("3"));
    for (int i = 1; i < 6; ++i) {
        TqvTreeObject* o = NewItem(Group, QStringLiteral("I%1").arg(i));
        Num(o, "Length", QString::number(i * 0.5));
        Num(o, "Qty", qty);
        Num(o, "Width", QStringLiteral("[..]*2"));
        items << o;
    }
    Num(Group, "Rate", QStringLiteral("[..]*10"));
    Num(Group, "Depth", QStringLiteral("[..]*10"));
    ExpectSameAsTextual(QStringLiteral("shared texts"));
    for (int i = 0; i < items.size(); ++i) {
        const double length = i == 0 ? 12 : i * 0.5;
        EXPECT_DOUBLE_EQ(items[i]->Properties()->ByName(QStringLiteral("Qty"))->ResultAsFloat(), length * 1.5 * 1.05 + 2)
            << i;
        if (i > 0) {
            EXPECT_DOUBLE_EQ(items[i]->Properties()->ByName(QStringLiteral("Width"))->ResultAsFloat(), 8) << i;
        }
    }
    EXPECT_DOUBLE_EQ(Group->Properties()->ByName(QStringLiteral("Rate"))->ResultAsFloat(), 15);
    EXPECT_DOUBLE_EQ(Group->Properties()->ByName(QStringLiteral("Depth"))->ResultAsFloat(), 30);
    // The quantity's text, the widths' text, and the ".." text once per name.
    EXPECT_EQ(FormulaShapesInUse(), before + 4);

    // A property given another text leaves the shared one to the others.
    items[1]->Properties()->ByName(QStringLiteral("Qty"))->SetFormula(QStringLiteral("[Length]*3"));
    EXPECT_DOUBLE_EQ(items[1]->Properties()->ByName(QStringLiteral("Qty"))->ResultAsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(items[2]->Properties()->ByName(QStringLiteral("Qty"))->ResultAsFloat(), 1.0 * 1.5 * 1.05 + 2);
    ExpectSameAsTextual(QStringLiteral("one text changed"));

    EXPECT_EQ(FormulaShapesInUse(), before + 5);

    // The quantity's analysis stays while one item holds it; the widths'
    // and the changed text go with their items.
    for (int i = 1; i < items.size(); ++i)
        items[i]->Delete();
    EXPECT_EQ(FormulaShapesInUse(), before + 3);
    Item->Properties()->Delete(QStringLiteral("Qty"));
    Group->Properties()->Delete(QStringLiteral("Rate"));
    Group->Properties()->Delete(QStringLiteral("Depth"));
    EXPECT_EQ(FormulaShapesInUse(), before);
}

// A property of another kind made from the stored form of AProperty (same
// name, GUID, formula and settings) takes its place, as a change of a
// property's kind does.
TqvProperty* ChangeKind(TqvProperty* AProperty, TqvClass AClass)
{
    TqvPropertyList* list = AProperty->List();
    TqvProperty* p = TqvProperty::CreateOf(AClass);
    p->SetAsXML(AProperty->GetAsXML());
    list->Add(p); // deletes the namesake
    return p;
}

// The properties that cached tag references point to are moved to another
// object and within their list, change kind, are deleted and come back, and
// the tree is saved and read again: after every step each formula, read
// again through its kept analysis and tag references, gives what the same
// text calculated afresh gives. (Moves and deletions invalidate no
// dependants, so results are forgotten before reading, as in the other
// comparisons.)
TEST_F(FormulaPlanTest, CachedReferencesFollowPropertyMovesAndKinds)
{
    TqvTreeObject* other = NewItem(Group, "Other");
    TqvProperty* depth = Num(other, "Depth", "5");
    TqvProperty* width = Num(Item, "Width", "2.5");
    Num(Item, "First", "1");
    TqvProperty* qty = Num(Item, "Qty", QStringLiteral("[Length]*[Width]*[..\\..\\Rate]+1"));
    TqvProperty* near = Num(Item, "Near", QStringLiteral("[..\\Other\\Width]*2+[..\\Other\\Depth]"));
    TqvProperty* label = Text(Item, "Label", QStringLiteral("[Length] by [Width]"));
    // Each formula compared with the same text calculated afresh in its
    // owner's list, without any cached plan.
    const auto expectFresh = [&](const char* AWhere) {
        QList<TqvProperty*> all;
        AllProperties(Root, all);
        ForgetResults(all);
        TTextualEngine textual;
        for (TqvProperty* p : all) {
            if (!p->GetFormula().contains(QLatin1Char('[')))
                continue;
            const QString cached = Describe(p->GetResultValue());
            // The owner a formula went by is its list's, also once it moved.
            EXPECT_EQ(p->Owner(), p->List()->Owner()) << AWhere << ": " << p->FullPath().toStdString();
            SetFormulaEngine(&textual);
            const QString fresh = Describe(p->List()->CalculateAs(p->ClassType(), p->GetFormula()));
            SetFormulaEngine(nullptr);
            EXPECT_EQ(cached, fresh) << AWhere << ": " << p->FullPath().toStdString() << " = "
                                     << p->GetFormula().toStdString();
        }
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"first reading", [] {}},
        {"width moved to the other item", [&] { width->MoveTo(depth, mpaBelow); }},
        {"width moved back", [&] { width->MoveTo(qty, mpaAbove); }},
        {"formula moved to the other item", [&] { qty->MoveTo(depth, mpaBelow); }},
        {"formula moved back", [&] { qty->MoveTo(width, mpaBelow); }},
        {"length moved within its list", [&] { Length->MoveTo(Item->Properties()->ByName("First"), mpaAbove); }},
        {"length changed", [&] { Length->SetFormula(QStringLiteral("4.75")); }},
        {"length made a text", [&] { Length = ChangeKind(Length, TqvTextProperty::StaticClass()); }},
        {"length text changed", [&] { Length->SetFormula(QStringLiteral("8")); }},
        {"length made a number", [&] { Length = ChangeKind(Length, TqvNumberProperty::StaticClass()); }},
        {"rate made a text", [&] { Rate = ChangeKind(Rate, TqvTextProperty::StaticClass()); }},
        {"rate made a number", [&] { Rate = ChangeKind(Rate, TqvNumberProperty::StaticClass()); }},
        {"depth deleted", [&] { depth->Delete(); }},
        {"depth anew", [&] { depth = Num(other, "Depth", "9"); }},
        {"width deleted", [&] { width->Delete(); }},
        {"tree saved and read again", [&] { Root->SetAsXML(Root->GetAsXML()); }},
        {"rate changed after reading",
         [&] { Root->Properties()->ByName(QStringLiteral("Rate"))->SetFormula(QStringLiteral("0.5")); }},
        {"length changed after reading",
         [&] {
             TqvTreeObject* item = Root->FindObject(QStringLiteral("G\\I"));
             ASSERT_NE(item, nullptr);
             item->Properties()->ByName(QStringLiteral("Length"))->SetFormula(QStringLiteral("3"));
         }},
    };
    for (const auto& [what, change] : steps) {
        change();
        expectFresh(what);
    }
    (void)near;
    (void)label;
}

// Formulas read again while every property their tags name is valid, or
// while one of those waits for its refresh, and their twins read through the
// textual replacement of the same tags in the same steps: the results and
// the order of every link list are the same.
TEST_F(FormulaPlanTest, ReadAgainAsTheirTextWithTheSameLinks)
{
    const char* const formulas[] = {
        "[Length]*[Width]*1.05+2", "[Length]-[Width]",        "[Width]/[Length]",
        "[Length]^[Width]",        "[Width]+[Length]*[..\\..\\Rate]", "[Length]*[Note]",
        "[Length]*[Missing]+1",    "[Width]*[Width]-[Length]", "([Length]+[Width])/2",
    };
    const char* const values[] = {"12", "12.5", "-3", "0", "0.0000001", "1E20", "2.345678901234567", "abc", "0.5"};
    struct Side
    {
        TqvProperty* Length;
        TqvProperty* Width;
        TqvProperty* Qty;
        TqvProperty* Other;
    };
    const auto make = [](TqvTreeObject* AItem, TqvProperty* ALength) {
        Side s{ALength, Num(AItem, "Width", "2"), nullptr, nullptr};
        Text(AItem, "Note", "7");
        s.Qty = Num(AItem, "Qty", QString());
        s.Other = Num(AItem, "Other", QStringLiteral("[Width]*2+[Length]"));
        return s;
    };
    TqvTreeObject* twin = NewItem(Group, "Twin");
    const Side sides[] = {make(Item, Length), make(twin, Num(twin, "Length", "12"))};
    const auto names = [](const auto* AList) {
        QStringList r;
        for (auto* o : AList->List())
            r << static_cast<TqvProperty*>(o)->GetName();
        return r.join(QLatin1Char(','));
    };
    TTextualEngine textual;
    for (const char* f : formulas) {
        for (const Side& s : sides)
            s.Qty->SetFormula(QString::fromLatin1(f));
        for (int step = 0; step < 2 * int(std::size(values)); ++step) {
            const bool widthValid = step % 2 == 0;
            const QString length = QString::fromLatin1(values[step / 2]);
            const QString width = QString::fromLatin1(values[(step * 5 + 3) % std::size(values)]);
            QString seen[2];
            for (int k = 0; k < 2; ++k) {
                const Side& s = sides[k];
                SetFormulaEngine(k == 1 ? &textual : nullptr);
                s.Length->SetFormula(length);
                s.Width->SetFormula(width);
                s.Length->GetResultValue();
                s.Width->GetResultValue();
                if (!widthValid)
                    s.Width->QuietInvalidate();
                seen[k] = QStringLiteral("Qty %1; Other %2; ").arg(Describe(s.Qty->GetResultValue()),
                                                                   Describe(s.Other->GetResultValue()));
                seen[k] += QStringLiteral("Length to %1; Width to %2; Qty from %3; Other from %4")
                               .arg(names(s.Length->DependantList()), names(s.Width->DependantList()),
                                    names(s.Qty->DependsOnList()), names(s.Other->DependsOnList()));
            }
            SetFormulaEngine(nullptr);
            EXPECT_EQ(seen[0], seen[1]) << f << " with Length " << length.toStdString() << ", Width "
                                        << width.toStdString() << (widthValid ? "" : ", Width to refresh");
        }
    }
}

// A whole-number formula tells whether its result differs from it without
// the number being written out, exactly as the written number would.
TEST_F(FormulaPlanTest, WholeNumberFormulasAgainstTheirResults)
{
    struct Case
    {
        const char* Formula;
        const char* Adjust;
        bool HasFormula;
    };
    const Case cases[] = {
        {"500", "", false},      {"0", "", false},       {"007", "", true},
        {"12", "1", true},       {"12", "0", false},     {"999999999999999", "", false},
        {"100000000000000", "", false}, {"1000000000000000", "", true}, {"12.5", "", false},
        {"-4", "", false},       {"4", "-8", true},      {"2", "50%", true},
    };
    for (const Case& c : cases) {
        TqvProperty* p = Num(Item, "Whole", QString::fromLatin1(c.Formula));
        p->SetAdjust(QString::fromLatin1(c.Adjust));
        p->GetResultValue();
        EXPECT_EQ(p->HasFormula(), c.HasFormula) << c.Formula << " adjusted by " << c.Adjust;
        EXPECT_EQ(p->HasFormula(), VarToStringDef(p->GetResultValue(), QString()) != p->GetFormula())
            << c.Formula << " adjusted by " << c.Adjust;
        p->Delete();
    }
}

// Changing an input that one formula reads invalidates and recomputes that
// formula alone; changing the input every formula reads recomputes them all.
TEST_F(FormulaPlanTest, ChangeRecomputesOnlyItsDependants)
{
    constexpr int N = 200;
    QList<TqvCountingItem*> items;
    QList<TqvProperty*> lengths;
    QList<TqvProperty*> formulas;
    for (int i = 0; i < N; ++i) {
        auto* item = static_cast<TqvCountingItem*>(
            TqvTreeObject::New(TqvCountingItem::StaticClass(), Group, false, QString(), QStringLiteral("C%1").arg(i)));
        items << item;
        lengths << Num(item, "Length", QString::number(i + 1));
        formulas << Num(item, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2"));
    }
    const auto readAll = [&] {
        for (TqvProperty* f : formulas)
            f->GetResultValue();
    };
    const auto resetCounts = [&] {
        for (TqvCountingItem* item : items)
            item->Invalidated = item->ResultsChanged = 0;
    };
    readAll();
    EXPECT_EQ(Rate->DependantList()->Count(), N);

    resetCounts();
    lengths[57]->SetFormula(QStringLiteral("1000"));
    readAll();
    for (int i = 0; i < N; ++i) {
        // The length itself (recomputed at once) and its one formula.
        EXPECT_EQ(items[i]->Invalidated, i == 57 ? 2 : 0) << i;
        EXPECT_EQ(items[i]->ResultsChanged, i == 57 ? 2 : 0) << i;
    }
    EXPECT_DOUBLE_EQ(formulas[57]->ResultAsFloat(), 1000 * 1.5 * 1.05 + 2);

    resetCounts();
    Rate->SetFormula(QStringLiteral("2"));
    readAll();
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(items[i]->Invalidated, 1) << i;
        EXPECT_EQ(items[i]->ResultsChanged, 1) << i;
    }
    EXPECT_EQ(Rate->DependantList()->Count(), N);
    EXPECT_DOUBLE_EQ(formulas[3]->ResultAsFloat(), 4 * 2 * 1.05 + 2);
}

// A change that many formulas read leaves them stale in the order of its
// list, and their reads in that order fetch ahead what later ones read. Any
// change made before the reads, and any order of reading, leaves every result
// as a fresh evaluation gives it (under AddressSanitizer: nothing freed is
// read).
TEST_F(FormulaPlanTest, ReadsAfterWideChangeWhateverHappensBetween)
{
    constexpr int N = 150;
    struct TCase
    {
        const char* Name;
        // Made between the change and the reads; the items deleted are
        // taken out of the list.
        std::function<void(QList<TqvTreeObject*>&, QList<TqvProperty*>&)> Between;
        // The index of the formula read at position i of n.
        std::function<qsizetype(qsizetype, qsizetype)> ReadOrder;
    };
    const auto forwards = [](qsizetype i, qsizetype) { return i; };
    const TCase cases[] = {
        {"nothing", [](auto&, auto&) {}, forwards},
        {"read backwards", [](auto&, auto&) {}, [](qsizetype i, qsizetype n) { return n - 1 - i; }},
        // Each read passes over one of the order, then the rest are read.
        {"every second one first", [](auto&, auto&) {},
         [](qsizetype i, qsizetype n) { return i < (n + 1) / 2 ? 2 * i : 2 * (i - (n + 1) / 2) + 1; }},
        // The reads of the first ones reach ahead to the deleted ones.
        {"items deleted",
         [](QList<TqvTreeObject*>& AItems, QList<TqvProperty*>& AFormulas) {
             for (int i = N - 1; i >= 2 * N / 3; --i) {
                 delete AItems[i];
                 AItems.removeAt(i);
                 AFormulas.removeAt(i);
             }
         },
         forwards},
        {"formulas replaced",
         [](auto&, QList<TqvProperty*>& AFormulas) {
             for (int i = 0; i < N; i += 2)
                 AFormulas[i]->SetFormula(QStringLiteral("[Length]*[..\\..\\Rate]*2+1"));
         },
         forwards},
        {"lengths deleted",
         [](QList<TqvTreeObject*>& AItems, auto&) {
             for (int i = 5; i < N; i += 7)
                 delete AItems[i]->Properties()->ByName(QStringLiteral("Length"));
         },
         forwards},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvTreeObject* group = NewItem(Root, "Wide");
        QList<TqvTreeObject*> items;
        QList<TqvProperty*> formulas;
        for (int i = 0; i < N; ++i) {
            TqvTreeObject* item = NewItem(group, QStringLiteral("W%1").arg(i));
            items << item;
            Num(item, "Length", QString::number(i + 1));
            formulas << Num(item, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2"));
        }
        for (TqvProperty* f : formulas)
            f->GetResultValue();
        Rate->SetFormula(QStringLiteral("2.5"));
        c.Between(items, formulas);
        QStringList read;
        for (qsizetype i = 0; i < formulas.size(); ++i) {
            TqvProperty* f = formulas[c.ReadOrder(i, formulas.size())];
            read << Describe(f->GetResultValue());
        }
        // The same results computed afresh, as text.
        TTextualEngine textual;
        SetFormulaEngine(&textual);
        for (qsizetype i = 0; i < formulas.size(); ++i) {
            TqvProperty* f = formulas[c.ReadOrder(i, formulas.size())];
            f->QuietInvalidate();
            EXPECT_EQ(read[i], Describe(f->GetResultValue())) << f->FullPath().toStdString();
        }
        SetFormulaEngine(nullptr);
        delete group;
        Rate->SetFormula(QStringLiteral("1.5"));
    }
}
} // namespace
