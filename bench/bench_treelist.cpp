// Filling the tree list with 10,000 objects and 4 property columns inside
// its update lock, beside a QStandardItemModel holding the same texts (the
// anchor: Qt's own general-purpose item model behind a plain tree view).
#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "shell/qvcxTreeList.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {
// Shared by the tree's size and by both benchmarks' item counts, so the reported items per second
// stay true when it changes.
constexpr int cObjects = 10000;
// The captions also serve as property names: the anchor looks each one up with ByName. "Qty",
// "Label" and "Price" must therefore match the names given in Tree, or their cells stay empty.
const QStringList cColumns{QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Label"),
                           QStringLiteral("Price")};

TqvTreeObject* Tree()
{
    // Built on the first call and kept until the process ends. Both benchmarks call this before
    // their timing loops, so the building is not timed and both read the same objects.
    static TqvTreeObject* root = [] {
        auto* r = TqvTreeObject::New<TqvItem>(nullptr, true);
        for (int i = 0; i < cObjects; ++i) {
            auto* o = TqvTreeObject::New<TqvItem>(r, true, QString(), QStringLiteral("Item %1").arg(i));
            o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(i * 1.5));
            // The label repeats after 97 objects: object 97 gets "Wall 0" again, while its name,
            // quantity (145.5) and price (1097) follow the index.
            o->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Label"), QStringLiteral("Wall %1").arg(i % 97));
            o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price"), QString::number(1000 + i));
        }
        return r;
    }();
    return root;
}

void BM_TreeListFill(benchmark::State& AState)
{
    TqvTreeObject* root = Tree();
    TqvcxTreeList list;
    for (const QString& c : cColumns)
        list.AddColumn(c);
    list.resize(800, 600);
    // Shown before the loop, so that the events processed in each iteration can include the
    // painting of the new rows.
    list.show();
    for (auto _ : AState) {
        list.MyBeginUpdate();
        // From the second iteration on this removes the rows of the one before, so the time covers
        // emptying as well as filling.
        list.Model()->Clear();
        for (int i = 0; i < root->Items()->Count(); ++i)
            list.AddObjectNode(nullptr, root->Items()->GetItem(i));
        list.MyEndUpdate();
        // Inside the timed body, because work posted as events would otherwise run after the
        // measure and go uncounted.
        QCoreApplication::processEvents();
    }
    AState.SetItemsProcessed(AState.iterations() * cObjects);
}
BENCHMARK(BM_TreeListFill)->Unit(benchmark::kMillisecond);

void BM_StandardItemModelFill(benchmark::State& AState)
{
    TqvTreeObject* root = Tree();
    QStandardItemModel model;
    QTreeView view;
    // Lets the view take one row's height for all instead of measuring each row.
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    for (auto _ : AState) {
        // The anchor's counterpart of the update lock: no painting while rows go in.
        view.setUpdatesEnabled(false);
        model.clear();
        // clear() drops the header items too, so the captions are set again in each iteration.
        model.setHorizontalHeaderLabels(cColumns);
        for (int i = 0; i < root->Items()->Count(); ++i) {
            TqvTreeObject* o = root->Items()->GetItem(i);
            QList<QStandardItem*> row;
            for (const QString& c : cColumns) {
                TqvProperty* p = o->Properties()->ByName(c);
                // A missing property still adds an empty item, which keeps the later columns in
                // place. appendRow hands the items to the model, and its next clear() deletes
                // them.
                row << new QStandardItem(p ? p->GetResultText() : QString());
            }
            model.appendRow(row);
        }
        view.setUpdatesEnabled(true);
        QCoreApplication::processEvents();
    }
    AState.SetItemsProcessed(AState.iterations() * cObjects);
}
BENCHMARK(BM_StandardItemModelFill)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform plugin when constructed. A
    // platform already chosen, or a display, is left alone.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeProgramCore();
    EndProgramStartup();
    // Comes after the QApplication, which has by then taken Qt's own options out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
