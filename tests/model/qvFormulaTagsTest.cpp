#include "qvTreeTestSupport.h"
#include "pages/qvRasterGraphic.h"

#include "model/StExpression/StExpr.h"
#include "model/qvFormulaTags.h"
#include "base/qvNumberFormat.h"

#include <QImage>
#include <QMap>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvFormulaTagsTestFile {

namespace {
// A number kind that computes its text with the shared evaluator, as the
// number kind does; a missing tag reads as 0.
class TqvEvalNumberProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvEvalNumberProperty)
public:
    void Calculate(const QString& AValue, Value& AResult) override
    {
        if (AValue.trimmed().isEmpty()) {
            AResult = Value(int32_t(0));
            return;
        }
        try {
            StExpression()->SetExpression(AValue);
            AResult = Value(double(StExpression()->AnalyzeExpression()));
        } catch (const EqvException& e) {
            AResult = Value(QStringLiteral("error - ") + e.Message());
        }
    }
    bool CalculateOnInvalid(QString& ATag) override
    {
        ATag = QStringLiteral("0");
        return true;
    }
};

// An item with formula functions of its own and a scale.
class TqvFunctionItem : public TqvTestItem
{
    QV_CLASS(TqvFunctionItem)
public:
    bool CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool, Value& AResult,
                                  bool& AError) override
    {
        if (AFunction.compare(QLatin1String("Double"), Qt::CaseInsensitive) == 0) {
            AResult = Value(AParams.toInt() * 2);
            return true;
        }
        if (AFunction == QLatin1String("Nothing")) {
            AResult = Value::Null();
            return true;
        }
        if (AFunction == QLatin1String("Fails")) {
            AResult = Value("bad");
            AError = true;
            return true;
        }
        return false;
    }
    QString AuditScaleUnits() override { return QStringLiteral("m"); }
    void PropertyInvalidated(TqvProperty* AProperty) override
    {
        Invalidated << AProperty->GetName();
        if (OnInvalidated)
            OnInvalidated(AProperty);
        TqvTestItem::PropertyInvalidated(AProperty);
    }
    QStringList Invalidated;
    std::function<void(TqvProperty*)> OnInvalidated;
};

// A kind whose result is a set value: Null, or a picture.
class TqvFixedProperty : public TqvProperty
{
    QV_PROPERTY_CLASS(TqvFixedProperty)
public:
    void Calculate(const QString&, Value& AResult) override { AResult = Fixed; }
    Value Fixed;
};
}
QV_IMPLEMENT_CLASS(TqvEvalNumberProperty, TqvNumberProperty)
void TqvEvalNumberProperty::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"EvalNumber"}; }
void TqvEvalNumberProperty::GetPropertyClassIdentifiers(QStringList& AList) { AList = QStringList{"EvalNumber"}; }
bool TqvEvalNumberProperty::UserSelectable() { return false; }
QV_IMPLEMENT_CLASS(TqvFixedProperty, TqvProperty)
void TqvFixedProperty::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"Fixed"}; }
void TqvFixedProperty::GetPropertyClassIdentifiers(QStringList& AList) { AList = QStringList{"Fixed"}; }
bool TqvFixedProperty::UserSelectable() { return false; }
QV_IMPLEMENT_CLASS(TqvFunctionItem, TqvTestItem)
void TqvFunctionItem::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"FunctionItem"}; }

namespace {
class Formulas : public TreeFixture
{
protected:
    void TearDown() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetStExpression();
        SetRandomColorSource(nullptr);
        SetMaxFormulaDepth(cMaxFormulaDepth);
        TreeFixture::TearDown();
    }
    TqvTreeObject* NewFunctionItem(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New(TqvFunctionItem::StaticClass(), AParent, false, QString(), AName);
    }
    static TqvProperty* Num(TqvTreeObject* AObject, const QString& AName, const QString& AFormula)
    {
        return TqvProperty::Make(TqvEvalNumberProperty::StaticClass(), AObject->Properties(), AName, AFormula);
    }
    static TqvProperty* Text(TqvTreeObject* AObject, const QString& AName, const QString& AFormula)
    {
        return TqvProperty::Make(TqvTextProperty::StaticClass(), AObject->Properties(), AName, AFormula);
    }
    // The formula text after its tags were replaced.
    static QString Inlined(TqvProperty* AProperty, const QString& AFormula)
    {
        Value r;
        AProperty->CalculateValue(AFormula, r, true);
        return VarToStringDef(r, QStringLiteral("<not text>"));
    }
};
}

// ---- Generic replacement routines --------------------------------------------------------------

TEST(TagReplace, Table)
{
    // Tags map by this table; "bad" fails with "ERR"; "again" reproduces itself.
    const QMap<QString, QString> values{{"x", "X"}, {"Xy", "XY"}, {"a", "1"}, {"b", "2"}};
    const auto method = [&](QString& ATag) {
        if (ATag == QLatin1String("bad")) {
            ATag = QStringLiteral("ERR");
            return false;
        }
        if (ATag == QLatin1String("again")) {
            ATag = QStringLiteral("[again]");
            return true;
        }
        ATag = values.value(ATag, QStringLiteral("?"));
        return true;
    };
    struct Case
    {
        const char* In;
        bool Ok;
        const char* Out;
    } cases[] = {
        {"plain", true, "plain"},
        {"a[x]b", true, "aXb"},
        {"[a]+[b]", true, "1+2"},
        {"[[x]y]", true, "XY"},          // innermost first, its value joins the outer tag
        {"[a]]x[b]", true, "1]x[b]"},    // a "]" with no "[" before it stops there
        {"[x", true, "[x"},              // never closed
        {"[a]+[bad]+[b]", false, "ERR"}, // a failing tag replaces the whole text
        {"1+[again]", false, "Error (Loopback)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In);
        QString s = QString::fromLatin1(c.In);
        EXPECT_EQ(TagReplace(s, QLatin1Char('['), QLatin1Char(']'), method), c.Ok);
        EXPECT_EQ(s, QString::fromLatin1(c.Out));
    }
}

TEST(TagReplace, MyTagReplaceIsOnePassWithoutRescan)
{
    const auto angle = [](const QString& ATag) { return QLatin1Char('<') + ATag + QLatin1Char('>'); };
    EXPECT_EQ(MyTagReplace(QStringLiteral("x[a]y[[b]]"), QLatin1Char('['), QLatin1Char(']'), angle),
              QStringLiteral("x<a>y<<b>>"));
    // A replacement holding a closing delimiter is not scanned again.
    const auto close = [](const QString&) { return QStringLiteral("]"); };
    EXPECT_EQ(MyTagReplace(QStringLiteral("[a]b]"), QLatin1Char('['), QLatin1Char(']'), close), QStringLiteral("]b]"));
    EXPECT_EQ(MyTagReplace(QStringLiteral("no tags]"), QLatin1Char('['), QLatin1Char(']'), close),
              QStringLiteral("no tags]"));
}

TEST(TagReplace, FastTagReplace)
{
    QList<quintptr> seen;
    const TFastTagReplaceProc proc = [&](QString& ATag, quintptr A, quintptr B) {
        seen << A << B;
        ATag = ATag.toUpper();
    };
    EXPECT_EQ(FastTagReplace(QStringLiteral("a{{g1}}b{{g2}}c"), "{{", "}}", proc, 7, 9), QStringLiteral("aG1bG2c"));
    EXPECT_EQ(seen, (QList<quintptr>{7, 9, 7, 9}));
    // Outer tags only: the inner opening delimiter is part of the tag text.
    EXPECT_EQ(FastTagReplace(QStringLiteral("{{a{{b}}c}}"), "{{", "}}", proc), QStringLiteral("A{{Bc}}"));
    EXPECT_EQ(FastTagReplace(QStringLiteral("x{{open"), "{{", "}}", proc), QStringLiteral("x{{open"));
    EXPECT_EQ(FastTagReplace(QStringLiteral("x{{a}}"), QString(), "}}", proc), QStringLiteral("x{{a}}"));
    EXPECT_EQ(FastTagReplace(QString(), "{{", "}}", proc), QString());
}

// Levels of the deep-chain tests. A debug build under the address sanitizer
// takes several times the stack per level of an optimised one, so there the
// stack check of the depth guard ends a chain of 5,000 within the main
// thread's 8 MB; it runs a shorter chain.
#ifdef __SANITIZE_ADDRESS__
constexpr int cDeepChain = 1000;
#else
constexpr int cDeepChain = 5000;
#endif

// ---- Loops -----------------------------------------------------------------------------------------

TEST_F(Formulas, SelfReferenceAndPairGiveLoopback)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    TqvProperty* self = Text(o, "Self", "x[Self]");
    EXPECT_EQ(self->ResultAsString(), cLoopbackError);
    for (int first = 0; first < 2; ++first) {
        SCOPED_TRACE(first);
        TqvProperty* a = Text(o, "A", "[B]");
        TqvProperty* b = Text(o, "B", "[A]");
        TqvProperty* p = first == 0 ? a : b;
        TqvProperty* q = first == 0 ? b : a;
        EXPECT_EQ(p->ResultAsString(), cLoopbackError);
        EXPECT_EQ(q->ResultAsString(), cLoopbackError);
        EXPECT_TRUE(p->Valid());
        EXPECT_TRUE(q->Valid());
    }
}

TEST_F(Formulas, CyclesOutsideTheLoopbackListEnd)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    // GetResult starts a new chain; the re-entered formula stops it.
    TqvProperty* g = Text(o, "G", "[!GetResult('..\\Wall\\G')]");
    EXPECT_EQ(g->ResultAsString(), cLoopbackError);
    // Two properties reading each other through GetResult.
    TqvProperty* a = Text(o, "A", "a[!GetResult('..\\Wall\\B')]");
    Text(o, "B", "b[!GetResult('..\\Wall\\A')]");
    EXPECT_EQ(a->ResultAsString(), QStringLiteral("ab") + cLoopbackError);
    // A text that keeps its tags (tag parsing off) reproduces the tag forever.
    TqvProperty* keeper = Text(o, "Keeper", "[Keeper]");
    keeper->SetParseFormula(false);
    TqvProperty* reader = Text(o, "Reader", "[Keeper]");
    EXPECT_EQ(reader->ResultAsString(), cLoopbackError);
    // Units texts naming themselves, directly and through a partner.
    TqvProperty* u = Text(o, "U", "1");
    u->SetUnits("[!u(U)]");
    EXPECT_EQ(u->GetUnits(), cLoopbackError);
    TqvProperty* v = Text(o, "V", "1");
    TqvProperty* w = Text(o, "W", "1");
    v->SetUnits("[!iu(W)]");
    w->SetInputUnits("[!u(V)]");
    EXPECT_EQ(v->GetUnits(), cLoopbackError);
}

// A chain of 5,000 number formulas, each [Pn-1]+1, on one item or across
// sibling items, read first to last, last first or middle first.
TEST_F(Formulas, DeepChainsEvaluateInAnyReadOrder)
{
    constexpr int n = cDeepChain;
    for (const bool across : {false, true}) {
        for (const char* order : {"first", "last", "middle"}) {
            SCOPED_TRACE(std::string(across ? "across items, " : "one item, ") + order + " first");
            TqvTreeObject* chain = NewItem(Root, "Chain");
            QList<TqvProperty*> p;
            for (int i = 0; i < n; ++i) {
                TqvTreeObject* o = across ? NewItem(chain, QStringLiteral("I%1").arg(i)) : chain;
                const QString name = across ? QStringLiteral("P") : QStringLiteral("P%1").arg(i);
                const QString formula = i == 0 ? QStringLiteral("1")
                                        : across ? QStringLiteral("[..\\I%1\\P]+1").arg(i - 1)
                                                 : QStringLiteral("[P%1]+1").arg(i - 1);
                p << TqvProperty::Make(TqvNumberProperty::StaticClass(), o->Properties(), name, formula);
            }
            QList<int> reads;
            if (QByteArray(order) == "last")
                reads << n - 1;
            else if (QByteArray(order) == "middle")
                reads << n / 2 << n - 1;
            for (int i = 0; i < n; ++i)
                reads << i;
            for (int i : reads)
                ASSERT_EQ(p[i]->ResultAsString(), QString::number(i + 1)) << i;
            // A change at the bottom reaches the top through the dependants.
            p[0]->SetFormula(QStringLiteral("2"));
            EXPECT_EQ(p[n - 1]->ResultAsString(), QString::number(n + 1));
            EXPECT_EQ(p[n / 2]->ResultAsString(), QString::number(n / 2 + 2));
            delete chain;
        }
    }
}

TEST_F(Formulas, DeepLoopGivesLoopback)
{
    constexpr int n = cDeepChain;
    TqvTreeObject* o = NewItem(Root, "Loop");
    QList<TqvProperty*> p;
    for (int i = 0; i < n; ++i)
        p << Text(o, QStringLiteral("L%1").arg(i), QStringLiteral("[L%1]").arg((i + n - 1) % n));
    for (int i : {n - 1, 0, n / 2})
        EXPECT_EQ(p[i]->ResultAsString(), cLoopbackError) << i;
}

// Past the depth guard a chain ends with its own error, and that result is
// never cached: a later read from a shallower start evaluates afresh.
TEST_F(Formulas, TooDeepIsNeitherALoopNorCached)
{
    SetMaxFormulaDepth(300);
    const int n = 310;
    TqvTreeObject* o = NewItem(Root, "Wall");
    QList<TqvProperty*> p;
    p << Text(o, "B0", "b");
    for (int i = 1; i < n; ++i)
        p << Text(o, QStringLiteral("B%1").arg(i), QStringLiteral("[B%1]").arg(i - 1));
    EXPECT_EQ(p[n - 1]->ResultAsString(), cTagErrorTooDeep);
    EXPECT_FALSE(p[n - 1]->Valid());
    EXPECT_FALSE(p[n - 2]->Valid());
    for (int i : {n - 20, n / 2, 1})
        EXPECT_EQ(p[i]->ResultAsString(), QStringLiteral("b")) << i;
    EXPECT_EQ(p[n - 1]->ResultAsString(), QStringLiteral("b"));
    EXPECT_TRUE(p[n - 1]->Valid());
}

TEST_F(Formulas, PullFromCycleEnds)
{
    TqvTreeObject* a = NewItem(Root, "A");
    TqvTreeObject* b = NewItem(Root, "B");
    TqvTreeObject* c = NewItem(Root, "C");
    TqvProperty* pa = Text(a, "Qty", "1");
    TqvProperty* pb = Text(b, "Qty", "2");
    TqvProperty* pc = Text(c, "Qty", "3");
    pa->SetPullFrom("\\B");
    pb->SetPullFrom("\\C");
    pc->SetPullFrom("\\A");
    for (TqvProperty* p : {pa, pb, pc}) {
        p->Invalidate();
        (void)p->GetResultValue();
        EXPECT_TRUE(p->Valid());
    }
    EXPECT_EQ(pa->ResultAsString(), cLoopbackError);
}

// ---- Property tags -----------------------------------------------------------------------------------

TEST_F(Formulas, NumberTagInlinesWithPointUnderCommaLocale)
{
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    ResetStExpression();
    TqvTreeObject* o = NewItem(Root, "Wall");
    TqvProperty* a = Num(o, "A", "5/2");
    TqvProperty* b = Num(o, "B", "[A]*2");
    TqvProperty* t = Text(o, "T", "is [A]");
    EXPECT_EQ(Inlined(b, "x[A]"), QStringLiteral("x2.5")); // the text the evaluator reads
    EXPECT_EQ(b->ResultAsFloat(), 5.0);
    EXPECT_EQ(t->ResultAsString(), QStringLiteral("is 2,50")); // the number kind's display text ("#,##0.00")
    EXPECT_EQ(Num(o, "C", "max([A];1)")->ResultAsFloat(), 2.5);
    EXPECT_EQ(a->DependantList()->Count(), 3);
}

TEST_F(Formulas, PathsInTags)
{
    TqvTreeObject* job = NewItem(Root, "Job");
    TqvTreeObject* wall = NewItem(job, "Wall");
    TqvTreeObject* door = NewItem(wall, "Door");
    Num(job, "Rate", "3");
    Num(wall, "Rate", "10");
    Num(door, "Width", "4");
    TqvProperty* p = Num(wall, "Total", "[Rate]*[Door\\Width]+[..\\Rate]");
    EXPECT_EQ(p->ResultAsFloat(), 43.0);
    Num(door, "Bob's", "6");
    EXPECT_EQ(Num(wall, "Quoted", "[Door\\Bob's]")->ResultAsFloat(), 6.0);
    TqvProperty* same = Num(door, "Rate", "[..]+1"); // the parent's same-named property
    EXPECT_EQ(same->ResultAsFloat(), 11.0);
    TqvProperty* guid = Num(job, "G", QStringLiteral("[Wall\\Door\\Width]+[%1\\Width]").arg(door->GetGUID()));
    EXPECT_EQ(guid->ResultAsFloat(), 8.0);
    // A missing object or property is empty, which numbers read as 0.
    EXPECT_EQ(Num(wall, "M", "1+[Nowhere\\Width]+[Missing]")->ResultAsFloat(), 1.0);
    EXPECT_EQ(Text(wall, "MT", "<[Nowhere\\Width][Missing]>")->ResultAsString(), QStringLiteral("<>"));
    // A free-standing property keeps the text of its innermost first tag.
    TqvProperty free;
    Value r;
    EXPECT_FALSE(free.CalculateValue("1+[[a]b]", r));
    EXPECT_EQ(VarToStringDef(r, {}), QStringLiteral("a"));
    // Tag parsing off: the tags reach the kind.
    TqvProperty* raw = Text(wall, "Raw", "[Rate]");
    raw->SetParseFormula(false);
    EXPECT_EQ(raw->ResultAsString(), QStringLiteral("[Rate]"));
}

TEST_F(Formulas, InheritedTags)
{
    TqvTreeObject* type = NewItem(Root, "Wall Type");
    Num(type, "Qty", "1");
    Num(type, "Total", "[Qty]*2");
    TqvTreeObject* wall = NewItem(Root, "Wall");
    Num(wall, "Qty", "4");
    TqvProperty* total = Num(wall, "Total", "[InheritedFormula]");
    wall->SetInheritsFrom(type);
    EXPECT_EQ(total->ResultAsFloat(), 8.0); // the type's formula, resolved against the wall
    total->SetFormula("[InheritedResult]+100");
    EXPECT_EQ(total->ResultAsFloat(), 102.0);
    total->SetFormula("[Inherited]");
    EXPECT_EQ(total->ResultAsFloat(), 8.0);
    type->Properties()->ByName("Total")->SetInheritAction(iaInheritResult);
    total->Invalidate();
    EXPECT_EQ(total->ResultAsFloat(), 2.0);
    TqvProperty* orphan = Num(NewItem(Root, "Loose"), "Total", "[InheritedFormula]+1");
    EXPECT_EQ(orphan->ResultAsFloat(), 1.0);
}

// ---- Dependencies and invalidation ---------------------------------------------------------------------

TEST_F(Formulas, ChangingOneInvalidatesExactlyItsDependants)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    TqvTreeObject* child = NewItem(o, "Door");
    TqvProperty* a = Num(o, "A", "2");
    TqvProperty* b = Num(o, "B", "[A]*2");
    TqvProperty* c = Num(o, "C", "[B]+1");
    TqvProperty* d = Num(child, "D", "[..\\A]+[E]");
    TqvProperty* e = Num(child, "E", "7");
    TqvProperty* f = Num(o, "F", "[Door\\E]");
    const QList<TqvProperty*> all{a, b, c, d, e, f};
    for (TqvProperty* p : all)
        (void)p->GetResultValue();
    for (TqvProperty* p : all)
        ASSERT_TRUE(p->Valid());
    a->SetFormula("3");
    EXPECT_TRUE(a->Valid()); // a formula without tags is recomputed at once
    EXPECT_FALSE(b->Valid());
    EXPECT_FALSE(c->Valid());
    EXPECT_FALSE(d->Valid());
    EXPECT_TRUE(e->Valid());
    EXPECT_TRUE(f->Valid());
    EXPECT_EQ(c->ResultAsFloat(), 7.0);
    EXPECT_EQ(d->ResultAsFloat(), 10.0);
    // The links are rebuilt by the evaluation.
    EXPECT_TRUE(a->DependantList()->Contains(b));
    EXPECT_TRUE(b->DependsOnList()->Contains(a));
    e->SetFormula("1");
    EXPECT_FALSE(d->Valid());
    EXPECT_FALSE(f->Valid());
    EXPECT_TRUE(b->Valid());
    EXPECT_TRUE(c->Valid());
}

// A formula reading more inputs than its links first hold: every input is
// linked both ways in the order read, a change to any one invalidates the
// formula, and freeing inputs from the middle or the formula itself leaves
// no link to a freed property.
TEST_F(Formulas, ManyInputsStayLinkedThroughChangesAndFrees)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    QList<TqvProperty*> inputs;
    for (int i = 0; i < 7; ++i)
        inputs << Num(o, QStringLiteral("In%1").arg(i), QString::number(i + 1));
    TqvProperty* sum = Num(o, "Sum", "[In0]+[In1]+[In2]+[In3]+[In4]+[In5]+[In6]");
    EXPECT_EQ(sum->ResultAsFloat(), 28.0);
    ASSERT_EQ(sum->DependsOnList()->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(sum->DependsOnList()->List()[size_t(i)], inputs[i]);
        EXPECT_TRUE(inputs[i]->DependantList()->Contains(sum));
    }
    double expected = 28;
    for (int i = 6; i >= 0; --i) {
        inputs[i]->SetFormula(QString::number(10 * (i + 1)));
        expected += 9 * (i + 1);
        EXPECT_FALSE(sum->Valid()) << i;
        EXPECT_EQ(sum->ResultAsFloat(), expected) << i;
        EXPECT_EQ(sum->DependsOnList()->Count(), 7) << i;
    }
    // Each change re-linked its input last: In6 first, In0 last. Freed from
    // the middle, then the first and the last, the links left are the other
    // inputs, in that order.
    for (int i : {3, 0, 6}) {
        inputs[i]->Delete();
        inputs[i] = nullptr;
        QList<TqvProperty*> left;
        for (TqvProperty* p : inputs)
            if (p)
                left.prepend(p);
        const auto links = sum->DependsOnList()->List();
        EXPECT_EQ(QList<TqvProperty*>(links.begin(), links.end()), left) << i;
    }
    // Deletions invalidate no dependants: the result is asked for afresh.
    // The missing tags read as 0: 20 + 30 + 50 + 60.
    sum->Invalidate();
    EXPECT_EQ(sum->ResultAsFloat(), 160.0);
    EXPECT_EQ(sum->DependsOnList()->Count(), 4);
    sum->Delete();
    for (TqvProperty* p : inputs)
        if (p) {
            EXPECT_EQ(p->DependantList()->Count(), 0);
        }
}

TEST_F(Formulas, InvalidateLockInvalidatesEachOnceAtTheEnd)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    TqvProperty* a = Num(o, "A", "[B]+[C]");
    TqvProperty* b = Num(o, "B", "1");
    TqvProperty* c = Num(o, "C", "2");
    EXPECT_EQ(a->ResultAsFloat(), 3.0);
    InvalidateLock();
    b->SetFormula("10");
    c->SetFormula("20");
    EXPECT_TRUE(a->Valid()); // queued until the lock ends
    EXPECT_EQ(a->CachedResult().AsRawFloat(), 3.0);
    InvalidateUnlock();
    EXPECT_FALSE(a->Valid());
    EXPECT_EQ(a->ResultAsFloat(), 30.0);
}

TEST_F(Formulas, InvalidationNotifiesTheOwner)
{
    auto* o = static_cast<TqvFunctionItem*>(NewFunctionItem(Root, "Wall"));
    TqvProperty* a = Num(o, "A", "1");
    TqvProperty* b = Num(o, "B", "[A]+1");
    TqvProperty* c = Num(o, "C", "[A]+2");
    EXPECT_EQ(b->ResultAsFloat() + c->ResultAsFloat(), 5.0);
    o->Invalidated.clear();
    a->Invalidate();
    EXPECT_EQ(o->Invalidated, (QStringList{"C", "B", "A"})); // dependants last first, notified after all of them
    // While updating, the notification waits for the end of the update.
    o->Invalidated.clear();
    a->BeginUpdate();
    a->Invalidate();
    EXPECT_FALSE(o->Invalidated.contains("A"));
    a->EndUpdate();
    EXPECT_TRUE(o->Invalidated.contains("A"));
    // Queued while locked: invalidated once each; a property freed meanwhile is skipped.
    EXPECT_EQ(b->ResultAsFloat() + c->ResultAsFloat(), 5.0);
    o->Invalidated.clear();
    InvalidateLock();
    a->Invalidate();
    a->Invalidate();
    c->Delete();
    InvalidateUnlock();
    EXPECT_EQ(o->Invalidated.count("B"), 1);
    EXPECT_EQ(o->Invalidated.count("C"), 0);
}

TEST_F(Formulas, DependantsAreAllInvalidBeforeAnyIsNotified)
{
    // A's dependants in the order of their links: B (which also reads C), C,
    // D and E. C has a dependant of its own; E's formula may have lost its
    // tags since it was linked, so that it is computed at once.
    struct Case
    {
        const char* Name;
        const char* FormulaE;
        double ResultE;
    };
    const Case cases[] = {{"tags", "[A]+4", 5}, {"no tags", "9", 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        auto* o = static_cast<TqvFunctionItem*>(NewFunctionItem(Root, QStringLiteral("W%1").arg(k.Name)));
        TqvProperty* a = Num(o, "A", "1");
        TqvProperty* b = Num(o, "B", "[A]+[C]");
        TqvProperty* c = Num(o, "C", "[A]+2");
        TqvProperty* d = Num(o, "D", "[A]+3");
        TqvProperty* e = Num(o, "E", "[A]+4");
        EXPECT_EQ(b->ResultAsFloat() + d->ResultAsFloat() + e->ResultAsFloat(), 4.0 + 4 + 5);
        e->SetFormula(k.FormulaE);
        ASSERT_EQ(a->DependantList()->Count(), 4);
        QStringList validAtNotice;
        o->OnInvalidated = [&](TqvProperty* AProperty) {
            validAtNotice << AProperty->GetName() + QString::number(b->Valid()) + QString::number(c->Valid()) +
                                 QString::number(d->Valid());
        };
        o->Invalidated.clear();
        a->Invalidate();
        o->OnInvalidated = nullptr;
        // Each once, the last linked first, the changed one last.
        EXPECT_EQ(o->Invalidated, (QStringList{"E", "D", "C", "B", "A"}));
        EXPECT_EQ(validAtNotice, (QStringList{"E000", "D000", "C000", "B000", "A000"}));
        EXPECT_EQ(e->Valid(), k.ResultE == 9);
        EXPECT_EQ(b->ResultAsFloat(), 4.0);
        EXPECT_EQ(c->ResultAsFloat(), 3.0);
        EXPECT_EQ(d->ResultAsFloat(), 4.0);
        EXPECT_EQ(e->ResultAsFloat(), k.ResultE);
    }
}

TEST_F(Formulas, NullAndPictureResults)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    auto* fixed = static_cast<TqvFixedProperty*>(
        TqvProperty::Make(TqvFixedProperty::StaticClass(), o->Properties(), "Fixed", "x"));
    TqvProperty* reader = Text(o, "Reader", "[Fixed]");
    fixed->Fixed = Value::Null();
    EXPECT_EQ(reader->ResultAsString(), QStringLiteral("Error in property result"));
    const auto picture = NewBitmapGraphic(QImage());
    fixed->Fixed = GraphicAsVariant(picture);
    fixed->Invalidate();
    EXPECT_EQ(reader->ResultAsString(), QStringLiteral("error in HandleValueToCalculate"));
}

TEST_F(Formulas, PassiveValidation)
{
    TqvTreeObject* o = NewItem(Root, "Wall");
    TqvProperty* src = Num(o, "Src", "[Other]*3");
    Num(o, "Other", "2");
    TqvProperty* p = Num(o, "P", "[Src]+1");
    EXPECT_TRUE(p->PassiveValidate(nullptr));
    EXPECT_TRUE(src->Valid());
    EXPECT_EQ(p->CachedResult().AsRawFloat(), 7.0);
    // A source that cannot be validated passively fails the referrer, which stays invalid.
    TqvProperty::Make(TqvImageProperty::StaticClass(), o->Properties(), "Pic", "[Other]");
    TqvProperty* q = Text(o, "Q", "[Pic]");
    EXPECT_FALSE(q->PassiveValidate(nullptr));
    EXPECT_FALSE(q->Valid());
}

// ---- Functions -----------------------------------------------------------------------------------------

TEST_F(Formulas, SumOverDirectChildren)
{
    TqvTreeObject* wall = NewItem(Root, "Wall");
    TqvTreeObject* c1 = NewItem(wall, "C1");
    TqvTreeObject* c2 = NewItem(wall, "C2");
    TqvTreeObject* grand = NewItem(c2, "G");
    Num(c1, "Qty", "1");
    TqvProperty* q2 = Num(c2, "Qty", "2");
    Num(grand, "Qty", "5");
    Num(wall, "Qty", "100");
    TqvProperty* sum = Num(wall, "Sum", "[!sum(Qty)]");
    EXPECT_EQ(sum->ResultAsFloat(), 3.0);
    q2->SetFormula("2.5");
    EXPECT_FALSE(sum->Valid());
    EXPECT_EQ(sum->ResultAsFloat(), 3.5);
    EXPECT_EQ(Text(wall, "None", "[!sum(Width)]")->ResultAsString(), QStringLiteral("0"));
    EXPECT_EQ(Text(wall, "Deeper", "[C2\\!sum(Qty)]")->ResultAsString(), QStringLiteral("5"));
    // A summed text makes the whole formula that text.
    Text(c1, "Label", "abc");
    Num(c2, "Label", "1");
    EXPECT_EQ(Num(wall, "Labels", "1+[!sum(Label)]")->ResultAsString(), QStringLiteral("abc"));
    // A summed child reading the sum comes back to it.
    TqvProperty* loop = Num(wall, "Loop", "[!sum(Loop)]");
    Num(c1, "Loop", "[..\\Loop]");
    EXPECT_EQ(loop->ResultAsString(), cLoopbackError);
}

TEST_F(Formulas, FunctionTags)
{
    TqvTreeObject* job = NewFunctionItem(Root, "Job");
    TqvTreeObject* wall = NewItem(job, "Wall");
    Num(job, "Rate", "3");
    Text(wall, "Name2", "it's");
    struct Case
    {
        const char* Formula;
        const char* Result;
    } cases[] = {
        {"[!GetResult()]", "Error (GetResult function requires parameter)"},
        {"[!GetResult(Rate)]", "Error (GetResult item not found)"},
        {"[!GetResult('Nowhere\\Rate')]", "Error (GetResult item not found)"},
        {"x[!GetResult('..\\Rate')]", "x3"},
        {"[!GetResult('..\\Missing','none')]", "none"},
        {"[!GetResult('..\\Wall\\Name2')]", "it's"},
        {"[..\\!Double(4)]+1", "8+1"},
        {"[..\\!Double(5)]", "10"},
        {"[!double(]", "Error (func missing ')')"},
        {"[!NoSuch(1)]", "Error (invalid function)"},
        {"[!Double(1)]", "Error (invalid function)"}, // the wall has no such function
        {"[..\\!Nothing]", "Error in function"},
        {"[..\\!Fails]", "bad"},
        {"[!sum]", "Error (sum function requires parameter)"},
        {"[Nowhere\\!sum(Qty)]", ""},
    };
    TqvProperty* p = Text(wall, "P", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        p->SetFormula(QString::fromLatin1(c.Formula));
        EXPECT_EQ(p->ResultAsString(), QString::fromLatin1(c.Result));
    }
    Value r;
    EXPECT_FALSE(p->CalculateValue("[..\\!Fails]", r));
    EXPECT_TRUE(p->CalculateValue("[..\\!Double(2)]", r));
}

TEST_F(Formulas, RandomColorAdvancesOnEachEvaluation)
{
    int32_t next = 100;
    SetRandomColorSource([&] { return next++; });
    TqvProperty* p = Text(NewItem(Root, "Wall"), "Color", "[!RandomColor]");
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("100"));
    p->Invalidate();
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("101"));
}

TEST_F(Formulas, DefinitionInFormulaGivesSameResultEachTime)
{
    TqvProperty* p = Num(NewItem(Root, "Wall"), "Qty", "x = 2*3");
    EXPECT_EQ(p->ResultAsFloat(), 6.0);
    p->Invalidate();
    EXPECT_EQ(p->ResultAsFloat(), 6.0);
}

// ---- Units ---------------------------------------------------------------------------------------------

TEST_F(Formulas, UnitsTags)
{
    TqvTreeObject* wall = NewFunctionItem(Root, "Wall");
    TqvTreeObject* door = NewItem(wall, "Door");
    TqvProperty* wl = Num(wall, "Length", "1");
    wl->SetUnits("ft");
    wl->SetInputUnits("in");
    TqvProperty* dl = Num(door, "Length", "1");
    dl->SetUnits("[..]");
    EXPECT_EQ(dl->GetUnits(), QStringLiteral("ft"));
    EXPECT_EQ(dl->GetInputUnits(), QStringLiteral("in")); // input units fall back to the units text
    TqvProperty* w = Num(wall, "Width", "1");
    w->SetUnits("sq [!u(Length)]/[!iu(Length)]");
    EXPECT_EQ(w->GetUnits(), QStringLiteral("sq ft/in"));
    TqvProperty* named = Text(wall, "Unit Name", "yd");
    TqvProperty* r = Num(wall, "R", "1");
    r->SetUnits("[Unit Name]");
    EXPECT_EQ(r->GetUnits(), QStringLiteral("yd"));
    named->SetFormula("m2");
    EXPECT_EQ(r->GetUnits(), QStringLiteral("m2"));
    // SCALEUNITS: missing, then present but blank.
    TqvProperty* s = Num(wall, "S", "1");
    s->SetUnits("[Scale Units]");
    EXPECT_EQ(s->GetUnits(), QStringLiteral("m"));
    Text(wall, "ScaleUnits", "");
    ActionLogList()->Clear();
    EXPECT_EQ(s->GetUnits(), QStringLiteral("m"));
    ASSERT_GE(ActionLogList()->Count(), 1);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("**Scale Units property blank on \\Wall")));
    s->SetUnits("[Nowhere]x");
    EXPECT_EQ(s->GetUnits(), QStringLiteral("x"));
}

// ---- Expression mode -----------------------------------------------------------------------------------

namespace {
class RecordingScript : public IqvScript
{
public:
    explicit RecordingScript(QMap<QString, QVariant>* AConstants) : FConstants(AConstants) {}
    void AddConstant(const QString& AName, const QVariant& AValue) override { FConstants->insert(AName, AValue); }
    void Execute(const QStringList&, bool, bool, bool AHideErrors) override
    {
        if (!AHideErrors)
            ADD_FAILURE() << "formula scripts raise to the caller";
        if (SourceCode == QLatin1String("fail"))
            throw EqvException(QStringLiteral("Division by zero"));
        if (SourceCode == QLatin1String("self")) {
            ScriptResult = QVariant(RunFormulaScript(static_cast<TqvProperty*>(qvProperty), SourceCode).IsString());
            return;
        }
        ScriptResult = QVariant(SourceCode.size() * 1.5);
    }

private:
    QMap<QString, QVariant>* FConstants;
};
class RecordingScripts : public IqvScriptService
{
public:
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect) override
    {
        Dialects << ADialect;
        return std::make_unique<RecordingScript>(&Constants);
    }
    QList<TqvScriptDialect> Dialects;
    QMap<QString, QVariant> Constants;
};
}

TEST_F(Formulas, ExpressionModeRunsTheScriptService)
{
    TqvTreeObject* wall = NewItem(Root, "Wall");
    TqvProperty* p = Num(wall, "Qty", "abcd");
    IqvScriptService noEngine;
    SetScriptService(&noEngine);
    ResetFormulaScripts();
    EXPECT_EQ(VarToStringDef(RunFormulaScript(p, "1+1"), {}), QStringLiteral("error - Script engine not available"));
    RecordingScripts scripts;
    SetScriptService(&scripts);
    EXPECT_EQ(RunFormulaScript(p, "abcd").AsRawFloat(), 6.0);
    EXPECT_EQ(scripts.Constants.value("ItemPath").toString(), QStringLiteral("\\Wall"));
    EXPECT_EQ(scripts.Constants.value("ItemGUID").toString(), wall->GetGUID());
    EXPECT_TRUE(scripts.Constants.contains("Item"));
    EXPECT_TRUE(scripts.Constants.contains("Property"));
    EXPECT_EQ(VarToStringDef(RunFormulaScript(p, "fail"), {}), QStringLiteral("error - Division by zero"));
    // A script that comes back to its own property gets the loop text.
    EXPECT_TRUE(RunFormulaScript(p, "self").AsRawBool());
    p->SetExpressionType(etBasic);
    RunFormulaScript(p, "x");
    EXPECT_EQ(scripts.Dialects, (QList<TqvScriptDialect>{sdPascal, sdBasic}));
    EXPECT_EQ(Scripter(), Scripter());
    SetScriptService(nullptr);
    ResetFormulaScripts();
}

} // namespace qvFormulaTagsTestFile
