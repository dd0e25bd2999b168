// The estimating grid's first show of 10,000 takeoff items with the five
// default columns and a footer sum on Qty, and scrolling it by one page,
// beside a plain QTreeView over a flat QStandardItemModel holding the same
// texts (the anchor). The aim: a first show within twice the anchor, and a
// page scroll (repaint included) within a 16-ms frame.
//
// BM_EstimatingFirstShowPaired times the two first shows in pairs
// (qvBenchPaired.h), each over a takeoff of its own made untimed before the
// pair and never calculated: both sides pay for the first calculation of
// its formulas, as the first show of an opened job does. The two unpaired
// runs share one takeoff whose results are calculated before either runs.
#include "app/qvStartup.h"
#include "base/qvFormatFloat.h"
#include "estimating/qvcxEstimatingTreeList.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include "qvBenchPaired.h"

namespace {
constexpr int cItems = 10000;
const QStringList cColumns{QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Qty"),
                           QStringLiteral("Price Each"), QStringLiteral("Price Total")};

// Takeoff item I below AParent, with the columns' properties.
void NewItem(TqvTreeObject* AParent, int I)
{
    auto* o = TqvTreeObject::New<TqvItem>(AParent, true, QString(), QStringLiteral("Item %1").arg(I));
    TqvPropertyList* p = o->Properties();
    p->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Wall type %1").arg(I % 97));
    p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(I * 1.5));
    p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"), QString::number(10 + I % 50));
    p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Total"), QStringLiteral("[Qty] * [Price Each]"));
}

TqvTreeObject* NewTakeoff()
{
    auto* r = TqvTreeObject::New<TqvFolder>(nullptr, true, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
    for (int i = 0; i < cItems; ++i)
        NewItem(r, i);
    return r;
}

// The shared takeoff of the unpaired runs, its results calculated.
TqvTreeObject* Takeoff()
{
    static TqvTreeObject* root = [] {
        TqvTreeObject* r = NewTakeoff();
        for (int i = 0; i < r->Items()->Count(); ++i)
            r->Items()->GetItem(i)->Properties()->ByName(QStringLiteral("Price Total"))->GetResultValue();
        return r;
    }();
    return root;
}

// The grid as the Estimating tab sets it up.
std::unique_ptr<TqvcxEstimatingTreeList> NewGrid()
{
    auto grid = std::make_unique<TqvcxEstimatingTreeList>();
    for (const QString& caption : cColumns) {
        TqvcxTreeListColumn* c = grid->AddColumn(caption);
        if (caption != QLatin1String("Name") && caption != QLatin1String("Description")) {
            c->ValueType = QMetaType::Double;
            c->Alignment = Qt::AlignRight;
            c->FooterFormat = QStringLiteral("#,##0.00");
            c->GetDisplayText = [c](TqvcxTreeListNode*, const QVariant& AValue) {
                return AValue.isValid() ? FormatFloat(c->FooterFormat, AValue.toDouble()) : QString();
            };
        }
    }
    grid->Column(2)->FooterKind = fsSum;
    grid->SetShowFooter(true);
    grid->SetShowPlusIfTreeObjectHasChildren(false);
    grid->resize(1000, 700);
    return grid;
}

void Fill(TqvcxEstimatingTreeList& AGrid, TqvTreeObject* root = Takeoff())
{
    AGrid.MyBeginUpdate();
    AGrid.Model()->Clear();
    for (int i = 0; i < root->Items()->Count(); ++i)
        AGrid.Model()->AddNode(nullptr, root->Items()->GetItem(i));
    AGrid.MyEndUpdate();
}

void ShowGrid(TqvTreeObject* ATakeoff)
{
    auto grid = NewGrid();
    Fill(*grid, ATakeoff);
    grid->show();
    grid->repaint();
    grid->Footer()->repaint();
    QCoreApplication::processEvents();
}

void ShowStandardView(TqvTreeObject* ATakeoff)
{
    QStandardItemModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.resize(1000, 700);
    model.setHorizontalHeaderLabels(cColumns);
    for (int i = 0; i < ATakeoff->Items()->Count(); ++i) {
        TqvTreeObject* o = ATakeoff->Items()->GetItem(i);
        QList<QStandardItem*> row;
        row << new QStandardItem(o->GetName());
        for (int c = 1; c < cColumns.size(); ++c) {
            TqvProperty* p = o->Properties()->ByName(cColumns[c]);
            row << new QStandardItem(p ? p->GetResultText() : QString());
        }
        model.appendRow(row);
    }
    view.setModel(&model);
    view.show();
    view.repaint();
    QCoreApplication::processEvents();
}

void BM_EstimatingFirstShow(benchmark::State& AState)
{
    TqvTreeObject* root = Takeoff();
    for (auto _ : AState)
        ShowGrid(root);
    AState.SetItemsProcessed(AState.iterations() * cItems);
}
BENCHMARK(BM_EstimatingFirstShow)->Unit(benchmark::kMillisecond);

void BM_StandardItemModelFirstShow(benchmark::State& AState)
{
    TqvTreeObject* root = Takeoff();
    for (auto _ : AState)
        ShowStandardView(root);
    AState.SetItemsProcessed(AState.iterations() * cItems);
}
BENCHMARK(BM_StandardItemModelFirstShow)->Unit(benchmark::kMillisecond);

void BM_EstimatingFirstShowPaired(benchmark::State& AState)
{
    std::unique_ptr<TqvTreeObject> ours(NewTakeoff()), anchor(NewTakeoff());
    TimePairs(
        AState, [&] { ShowGrid(ours.get()); }, [&] { ShowStandardView(anchor.get()); },
        [&] {
            ours.reset(NewTakeoff());
            anchor.reset(NewTakeoff());
        });
}
BENCHMARK(BM_EstimatingFirstShowPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// A takeoff of AFolders folders of 100 items each, never calculated.
TqvTreeObject* NewTakeoffOfFolders(int AFolders)
{
    auto* r = TqvTreeObject::New<TqvFolder>(nullptr, true, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
    for (int f = 0; f < AFolders; ++f) {
        auto* folder = TqvTreeObject::New<TqvFolder>(r, true, QStringLiteral("Folder"), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < 100; ++i)
            NewItem(folder, i);
    }
    return r;
}

// The grid's first show of a job of 100,000 items in 1,000 collapsed
// folders, as the Estimating tab adds its rows (each folder's items below
// it), its formulas never calculated before: the time a user waits when the
// tab is first shown on a large job. The aim: within a second.
void BM_EstimatingFirstShowOf100000ItemsInFolders(benchmark::State& AState)
{
    std::unique_ptr<TqvTreeObject> takeoff(NewTakeoffOfFolders(1000));
    for (auto _ : AState) {
        auto grid = NewGrid();
        grid->MyBeginUpdate();
        grid->Model()->Clear();
        for (int f = 0; f < takeoff->Items()->Count(); ++f) {
            TqvTreeObject* folder = takeoff->Items()->GetItem(f);
            TqvcxTreeListNode* n = grid->Model()->AddNode(nullptr, folder);
            for (int i = 0; i < folder->Items()->Count(); ++i)
                grid->Model()->AddNode(n, folder->Items()->GetItem(i));
        }
        grid->MyEndUpdate();
        grid->UpdateFooter();
        grid->show();
        grid->repaint();
        grid->Footer()->repaint();
        QCoreApplication::processEvents();
        AState.PauseTiming();
        grid.reset();
        takeoff.reset(NewTakeoffOfFolders(1000));
        AState.ResumeTiming();
    }
    AState.SetItemsProcessed(AState.iterations() * 100000);
}
BENCHMARK(BM_EstimatingFirstShowOf100000ItemsInFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EstimatingScrollPage(benchmark::State& AState)
{
    auto grid = NewGrid();
    Fill(*grid);
    grid->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = grid->verticalScrollBar();
    for (auto _ : AState) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        // A vertical scroll repaints the rows; the footer stays as it is.
        grid->viewport()->repaint();
    }
}
BENCHMARK(BM_EstimatingScrollPage)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeProgramCore();
    EndProgramStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
