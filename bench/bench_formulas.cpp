// Formula evaluation over a tree of 10,000 items: 100 groups of 100 items.
// Each item's "Qty" reads its own "Input", its group's "Rate" and the
// previous sibling's "Input"; each group's "Total" sums its children's "Qty";
// the root's "Grand" sums the groups' totals.
#include <benchmark/benchmark.h>

#include "model/StExpression/StExpr.h"
#include "model/qvFormulaTags.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"

namespace {
// A number kind computing with the shared evaluator, as the number kind does.
class TqvBenchNumberProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvBenchNumberProperty)
public:
    void Calculate(const QString& AValue, Value& AResult) override
    {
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

class TqvBenchItem : public TqvTreeObject
{
    QV_CLASS(TqvBenchItem)
};
}
QV_IMPLEMENT_CLASS(TqvBenchNumberProperty, TqvNumberProperty)
void TqvBenchNumberProperty::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"BenchNumber"}; }
void TqvBenchNumberProperty::GetPropertyClassIdentifiers(QStringList& AList) { AList = QStringList{"BenchNumber"}; }
bool TqvBenchNumberProperty::UserSelectable() { return false; }
QV_IMPLEMENT_CLASS(TqvBenchItem, TqvTreeObject)
void TqvBenchItem::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"Item"}; }

namespace {
constexpr int Groups = 100;
constexpr int ItemsPerGroup = 100;

TqvProperty* Num(TqvTreeObject* AObject, const QString& AName, const QString& AFormula)
{
    return TqvProperty::Make(TqvBenchNumberProperty::StaticClass(), AObject->Properties(), AName, AFormula);
}

struct Tree
{
    TqvTreeObject* Root = nullptr;
    TqvProperty* Grand = nullptr;
    QList<TqvTreeObject*> Objects;
    TqvProperty* SomeInput = nullptr;

    Tree()
    {
        TreeHooks().IsPartialLoadPropertyName = [](const QString&) { return false; };
        Root = TqvTreeObject::New(TqvBenchItem::StaticClass(), nullptr);
        Objects << Root;
        Grand = Num(Root, "Grand", "[!sum(Total)]");
        for (int g = 0; g < Groups; ++g) {
            TqvTreeObject* group = TqvTreeObject::New(TqvBenchItem::StaticClass(), Root, false, QString(),
                                                      QStringLiteral("G%1").arg(g));
            Objects << group;
            Num(group, "Rate", QStringLiteral("1.5"));
            Num(group, "Total", "[!sum(Qty)]");
            for (int i = 0; i < ItemsPerGroup; ++i) {
                TqvTreeObject* item = TqvTreeObject::New(TqvBenchItem::StaticClass(), group, false, QString(),
                                                         QStringLiteral("I%1").arg(i));
                Objects << item;
                TqvProperty* input = Num(item, "Input", QString::number(i % 7 + 1));
                const int previous = (i + ItemsPerGroup - 1) % ItemsPerGroup;
                Num(item, "Qty", QStringLiteral("[Input]*[..\\Rate]+[..\\I%1\\Input]").arg(previous));
                if (g == Groups / 2 && i == ItemsPerGroup / 2)
                    SomeInput = input;
            }
        }
    }
    ~Tree()
    {
        delete Root;
        TreeHooks() = TqvTreeHooks();
    }
    void InvalidateAll()
    {
        InvalidateLock();
        for (TqvTreeObject* o : Objects)
            o->Properties()->InvalidateAll();
        InvalidateUnlock();
    }
};
}

// InvalidateAll over every object, then the grand total, which evaluates
// every formula of the tree.
static void BM_FullRecalculation(benchmark::State& state)
{
    Tree tree;
    double expected = tree.Grand->ResultAsFloat();
    for (auto _ : state) {
        tree.InvalidateAll();
        const double v = tree.Grand->ResultAsFloat();
        if (v != expected)
            state.SkipWithError("wrong total");
    }
    state.counters["items"] = Groups * ItemsPerGroup;
}
BENCHMARK(BM_FullRecalculation)->Unit(benchmark::kMillisecond);

// One input changes; its dependants (its item, the next sibling, the group's
// and the root's totals) are recalculated when the grand total is read.
static void BM_OneInputChanged(benchmark::State& state)
{
    Tree tree;
    (void)tree.Grand->ResultAsFloat();
    int n = 0;
    for (auto _ : state) {
        tree.SomeInput->SetFormula(QString::number(++n % 2 ? 100 : 3));
        benchmark::DoNotOptimize(tree.Grand->ResultAsFloat());
    }
}
BENCHMARK(BM_OneInputChanged)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
