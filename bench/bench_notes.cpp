// 500 auto-sized notes drawn into a 1920 x 1080 buffer (glyph outlines laid
// out per note), beside QPainter::drawText of the same texts at the same
// places (the anchor).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "qvBenchMain.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"

namespace {

// Times the redrawing of a full frame of small text notes, through the note objects and through
// plain QPainter calls. Both sides take their text from NoteText and share one grid of positions.
// Scene makes the notes on its first call, inside a benchmark and not during static
// initialisation, and draws them once before any timing starts. The tree then serves every frame
// until main's callback resets it.
const int kFrameW = 1920, kFrameH = 1080;
const int kColumns = 25, kRows = 20; // 500 notes
const TFloatRect kView{0, 0, double(kFrameW), double(kFrameH)};

struct TScene
{
    std::unique_ptr<TqvTreeObject> Root;
    std::vector<TqvNote*> Notes;
};

QString NoteText(int AIndex) { return QStringLiteral("Wall %1\nCheck height").arg(AIndex); }

TScene& Scene()
{
    static TScene s = [] {
        TScene r;
        r.Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        auto* page = TqvTreeObject::New<TqvPage>(r.Root.get(), false, QString(), QStringLiteral("Sheet"));
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto* n = TqvDrawObject::NewOnPage<TqvNote>(page, page);
            // Cells are 76 by 54 pixels, filled row by row: note 499 falls in column 24, row 19,
            // so it starts at x 1824, y 1026.
            const double x = (i % kColumns) * 76.0, y = (i / kColumns) * 54.0;
            // A 10 by 10 box only places the note; its real size comes from the automatic sizing
            // switched on below.
            n->GetPoints()->UpdateAs8PointBox(FloatRect(x, y, x + 10, y + 10));
            n->SetFontName(QStringLiteral("DejaVu Sans"));
            TqvProperty* h = n->Properties()->FindOrNew(QStringLiteral("TextHeight"), TqvNumberProperty::StaticClass(),
                                                        QString());
            h->SetFormula(QStringLiteral("10"));
            h->SetUnits(QStringLiteral("px"));
            n->SetText(NoteText(i));
            n->SetAutoSize(true);
            r.Notes.push_back(n);
        }
        // The first drawing sizes each note once; the frames timed are the
        // ones a user sees while panning and zooming after that.
        QImage first(kFrameW, kFrameH, QImage::Format_ARGB32_Premultiplied);
        for (TqvNote* n : r.Notes)
            n->Draw(first, kView, true);
        return r;
    }();
    return s;
}

void BM_AutoSizedNotes(benchmark::State& state)
{
    TScene& s = Scene();
    QImage frame(kFrameW, kFrameH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        for (TqvNote* n : s.Notes)
            n->Draw(frame, kView, true);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_AutoSizedNotes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterDrawTextAnchor(benchmark::State& state)
{
    QImage frame(kFrameW, kFrameH, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Same 10 pixels as the TextHeight given to the notes; change the two together or the texts
    // stop being comparable.
    font.setPixelSize(10);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter canvas(&frame);
        canvas.setFont(font);
        canvas.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kColumns * kRows; ++i) {
            // A fixed box stands in for the automatic size. The last one ends at x 1898, y 1066,
            // so nothing is clipped by the frame.
            const QRectF box((i % kColumns) * 76.0, (i / kColumns) * 54.0, 74, 40);
            // The fill is translucent (alpha 55 of 255), so each box is blended with the white
            // below it and not just copied.
            canvas.fillRect(box, QColor(255, 255, 0, 55));
            canvas.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, NoteText(i));
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_QPainterDrawTextAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks(argc, argv, [] { Scene().Root.reset(); });
}
