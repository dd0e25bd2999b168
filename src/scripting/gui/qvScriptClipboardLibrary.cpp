/*
 * Defines the script class TClipboard and one object of it, whose calls go straight to Qt's
 * clipboard, so no text is held here.
 */
#include "scripting/gui/qvScriptClipboardLibrary.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
// The one clipboard object's instance: scripts never free it.
char gClipboard;
}

void TqvScriptClipboardLibrary::Init(TqsEngine& E)
{
    using Ctx = TqsCallContext;
    TqsClass* clipboard = E.DefineClass(QStringLiteral("TClipboard"), E.FindClass(QStringLiteral("TObject")));
    E.AddConstant(QStringLiteral("CF_TEXT"), TqsVariant(int64_t(1)));
    E.AddConstant(QStringLiteral("CF_BITMAP"), TqsVariant(int64_t(2)));
    E.AddConstant(QStringLiteral("CF_UNICODETEXT"), TqsVariant(int64_t(13)));
    clipboard->DefineProperty(
        QStringLiteral("AsText"), tkString,
        [](Ctx& c) { c.SetResult(TqsVariant(QGuiApplication::clipboard()->text())); },
        [](Ctx& c) { QGuiApplication::clipboard()->setText(c.Value().ToString()); });
    clipboard->DefineMethod(QStringLiteral("HasFormat"), 1, tkBoolean, nullptr, [](Ctx& c) {
        // Formats 1 and 13 both ask for text and 2 asks for an image; other numbers give False, as
        // does a clipboard without data.
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        const int64_t f = c.ArgInt(0);
        c.SetResult(TqsVariant(m && ((f == 1 || f == 13) ? m->hasText() : (f == 2 && m->hasImage()))));
    });
    clipboard->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [](Ctx&) { QGuiApplication::clipboard()->clear(); });
    // Accepted and ignored, since Qt's clipboard needs no opening or closing around its use.
    for (const char* n : {"Open", "Close"})
        clipboard->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx&) {});
    for (const char* n : {"Free", "Destroy"})
        clipboard->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx&) {});
    // The address serves as a non-null instance; the methods above do not read it, as they ask Qt
    // for the clipboard themselves.
    E.AddObject(QStringLiteral("Clipboard"), &gClipboard, clipboard);
}
