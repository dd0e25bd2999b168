// The estimating grid written to a workbook: ExportTreeListToXlsx over a grid
// of 10,000 rows and 5 columns, timed in pairs against libxlsxwriter writing
// the same cells (texts and numbers held in plain arrays) and the same
// column widths directly (the anchor). The aim: within 1.5 times the anchor.
#include "qvBenchPaired.h"

#include "app/qvStartup.h"
#include "estimating/qvExcelExport.h"
#include "estimating/qvcxEstimatingTreeList.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace {
// Rows of the takeoff, and the factor for the reported rows per second.
constexpr int cRows = 10000;
// The order is the column index used further down: the anchor reads and writes "Qty" as 2 and
// "Price Total" as 4.
const QStringList cColumns{QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Qty"),
                           QStringLiteral("Price Each"), QStringLiteral("Price Total")};

TqvTreeObject* Takeoff()
{
    // Made once and never freed here; the grid's nodes refer to its objects.
    static TqvTreeObject* root = [] {
        auto* r = TqvTreeObject::New<TqvFolder>(nullptr, true, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
        for (int i = 0; i < cRows; ++i) {
            auto* o = TqvTreeObject::New<TqvItem>(r, true, QString(), QStringLiteral("Item %1").arg(i));
            TqvPropertyList* p = o->Properties();
            p->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Wall type %1").arg(i % 97));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(i * 1.5));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"), QString::number(10 + i % 50));
            // A formula over the two properties above instead of a number. Item 4 has a quantity
            // of 6 and a price of 14, so its total comes to 84.
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Total"), QStringLiteral("[Qty] * [Price Each]"));
        }
        return r;
    }();
    return root;
}

std::unique_ptr<TqvcxEstimatingTreeList> NewGrid()
{
    auto grid = std::make_unique<TqvcxEstimatingTreeList>();
    for (const QString& caption : cColumns) {
        TqvcxTreeListColumn* c = grid->AddColumn(caption);
        // All columns but the two text ones are marked as numbers, in line with the anchor, which
        // writes columns 2 to 4 with worksheet_write_number.
        if (caption != QLatin1String("Name") && caption != QLatin1String("Description"))
            c->ValueType = QMetaType::Double;
    }
    grid->SetShowPlusIfTreeObjectHasChildren(false);
    TqvTreeObject* root = Takeoff();
    grid->MyBeginUpdate();
    // Every object becomes a top-level node (no parent node), so the children of the grid's root
    // are exactly the rows that the benchmark reads back.
    for (int i = 0; i < root->Items()->Count(); ++i)
        grid->Model()->AddNode(nullptr, root->Items()->GetItem(i));
    grid->MyEndUpdate();
    return grid;
}

void BM_ExportTreeListToXlsx(benchmark::State& AState)
{
    auto grid = NewGrid();
    QTemporaryDir dir;
    // Each run writes to the same two paths again; the folder and both files go when dir is
    // destroyed.
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString anchor = dir.filePath(QStringLiteral("anchor.xlsx"));
    // The anchor's cells: the same values, read once from the grid.
    std::vector<std::string> names, descriptions;
    // Filled before the timing, so the anchor pays for no grid access, formula or text conversion,
    // only for the writing.
    std::vector<double> qty, each, total;
    for (int i = 0; i < grid->Root()->Count(); ++i) {
        TqvcxTreeListNode* n = grid->Root()->Item(i);
        names.push_back(n->Values(0).toString().toStdString());
        descriptions.push_back(n->Values(1).toString().toStdString());
        qty.push_back(n->Values(2).toDouble());
        each.push_back(n->Values(3).toDouble());
        total.push_back(n->Values(4).toDouble());
    }
    // Held in a local because workbook_new takes a plain char pointer, which must stay valid
    // through every run of the anchor.
    const QByteArray anchorName = QFile::encodeName(anchor);
    TimePairs(
        AState, [&] { ExportTreeListToXlsx(grid.get(), ours); },
        [&] {
            // The workbook owns its sheet, so ws needs no freeing of its own and must not be used
            // once the workbook is closed.
            lxw_workbook* wb = workbook_new(anchorName.constData());
            lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
            // Captions take row 0. The byte array from toUtf8 is a temporary that lives just until
            // the call returns, which is long enough as the library keeps its own copy of the
            // text.
            for (int c = 0; c < cColumns.size(); ++c)
                worksheet_write_string(ws, 0, lxw_col_t(c), cColumns[c].toUtf8().constData(), nullptr);
            for (size_t r = 0; r < names.size(); ++r) {
                // One down for the captions: index 0 goes to sheet row 1, index 9999 to row 10000.
                const lxw_row_t row = lxw_row_t(r + 1);
                worksheet_write_string(ws, row, 0, names[r].c_str(), nullptr);
                worksheet_write_string(ws, row, 1, descriptions[r].c_str(), nullptr);
                worksheet_write_number(ws, row, 2, qty[r], nullptr);
                worksheet_write_number(ws, row, 3, each[r], nullptr);
                worksheet_write_number(ws, row, 4, total[r], nullptr);
            }
            // First and last column are the same, so each call sets one column, to a width of 14
            // characters.
            for (int c = 0; c < cColumns.size(); ++c)
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
            // The file is put together and written here, and the workbook freed, so this call must
            // stay within the timed body.
            workbook_close(wb);
        },
        [] {});
    // Counts rows, not cells: 15 iterations give 150,000.
    AState.SetItemsProcessed(AState.iterations() * cRows);
}
// A fixed count, so the library does not choose the number of iterations from the time measured.
BENCHMARK(BM_ExportTreeListToXlsx)->Unit(benchmark::kMillisecond)->Iterations(15);
}

int main(int argc, char** argv)
{
    // Without a display or a chosen platform Qt could not open its windows, so the offscreen
    // plugin is set before the QApplication is made.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's core is started before any benchmark runs, since these create tree objects,
    // properties and a grid.
    InitializeProgramCore();
    EndProgramStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
