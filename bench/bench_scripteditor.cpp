// The script editor on a 10,000-line script, offscreen: opening the window
// until it has painted, and a typed character until it is repainted, each
// beside a bare QsciScintilla with QsciLexerPascal on the same text (the
// anchor: the code editor alone, without the window around it). The goals:
// the window shown within 250 ms, a typed character within one 16 ms frame.
#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "scripting/gui/qvScriptEditorForm.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

namespace {
// Source() comes to exactly this many lines: 1 of var, (10000 - 3) / 6 = 1666 procedures of 6
// lines (9996), and 3 of main block.
constexpr int cLines = 10000;

const QString& Source()
{
    static const QString text = [] {
        QString s;
        s.reserve(cLines * 40);
        s += QStringLiteral("var i, total: Integer;\n");
        for (int r = 0; r < (cLines - 3) / 6; ++r)
            s += QStringLiteral("procedure Step%1(n: Integer);\nbegin\n  // step %1\n  total := total + n * %1;\n"
                                "  Output('step ' + IntToStr(%1));\nend;\n")
                     .arg(r);
        s += QStringLiteral("begin\n  total := 0;\nend.");
        return s;
    }();
    return text;
}

// Built on the first call, which comes from a benchmark body and so after main has initialized the
// program core. The item has no parent and lives until the process ends, so both script editor
// benchmarks open the same property.
TqvScriptProperty* Property()
{
    static TqvScriptProperty* p = [] {
        auto* item = TqvTreeObject::New<TqvItem>(nullptr, true, QString(), QStringLiteral("Bench"));
        return static_cast<TqvScriptProperty*>(
            item->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Macro"), Source()));
    }();
    return p;
}

// sendEvent returns once the widget has handled the key, so the caller can repaint at once without
// an event loop.
void typeOne(QWidget* AEditor)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(AEditor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(AEditor, &release);
}

void BM_ScriptEditorOpen(benchmark::State& AState)
{
    TqvScriptProperty* p = Property();
    for (auto _ : AState) {
        TScriptEditorForm::Execute(p);
        TScriptEditorForm* f = TScriptEditorForm::EditorOf(p);
        f->repaint();
        // The text is drawn on the viewport, a child widget of the scroll area, so it gets a
        // synchronous repaint of its own.
        f->Editor->viewport()->repaint();
        AState.PauseTiming();
        f->close();
        // processEvents leaves deferred deletes waiting when no event loop runs, so they are sent
        // by hand. A window that deletes itself on closing is then gone before the next pass opens
        // the same property.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_ScriptEditorOpen)->Unit(benchmark::kMillisecond);

void BM_BareScintillaOpen(benchmark::State& AState)
{
    for (auto _ : AState) {
        auto* editor = new QsciScintilla;
        // The lexer is a child of the editor, so the delete below frees both.
        auto* lexer = new QsciLexerPascal(editor);
        editor->setLexer(lexer);
        editor->setText(Source());
        editor->resize(900, 700);
        editor->show();
        editor->repaint();
        editor->viewport()->repaint();
        AState.PauseTiming();
        delete editor;
        QCoreApplication::processEvents();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_BareScintillaOpen)->Unit(benchmark::kMillisecond);

void BM_ScriptEditorTypeChar(benchmark::State& AState)
{
    TqvScriptProperty* p = Property();
    TScriptEditorForm::Execute(p);
    TScriptEditorForm* f = TScriptEditorForm::EditorOf(p);
    f->Editor->setCursorPosition(cLines / 2, 2);
    f->Editor->setFocus();
    QCoreApplication::processEvents();
    for (auto _ : AState) {
        typeOne(f->Editor);
        f->Editor->viewport()->repaint();
    }
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ScriptEditorTypeChar)->Unit(benchmark::kMicrosecond);

void BM_BareScintillaTypeChar(benchmark::State& AState)
{
    QsciScintilla editor;
    QsciLexerPascal lexer;
    editor.setLexer(&lexer);
    editor.setText(Source());
    editor.resize(900, 700);
    editor.show();
    editor.setCursorPosition(cLines / 2, 2);
    editor.setFocus();
    QCoreApplication::processEvents();
    for (auto _ : AState) {
        typeOne(&editor);
        editor.viewport()->repaint();
    }
    // The lexer is declared after the editor and so destroyed first; detaching it keeps the editor
    // from pointing at a dead lexer.
    editor.setLexer(nullptr);
}
BENCHMARK(BM_BareScintillaTypeChar)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeProgramCore();
    InstallProgramScriptService();
    EndProgramStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
