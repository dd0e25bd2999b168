/*
 * Registers the dialog classes a script can create, with their option constants. A script object
 * is a plain record behind the engine's instance pointer: the properties read and write its
 * fields, and Execute builds a Qt dialog from them, runs it modally and copies the answer back. No
 * Qt dialog outlives its Execute call, so settings made between two calls live in the record
 * alone. Open and save dialogs share one record type and one set of members, told apart by a flag
 * set on construction.
 */
#include "scripting/gui/qvScriptDialogsLibrary.h"

#include "pages/qvColors.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>

namespace {

using Ctx = TqsCallContext;

struct TScriptFileDialog
{
    // Set once by Create from the class being constructed; Execute picks the accept mode and file
    // mode by it.
    bool Save = false;
    QString FileName, Filter, InitialDir, Title, DefaultExt;
    // Counts from 1, as scripts see it; Qt's filter list counts from 0, so executeFileDialog
    // converts both ways.
    int FilterIndex = 1;
    QStringList Files;
    QVariant Options;
};

struct TScriptColorDialog
{
    TColor Color = clBlack;
};

// Each value becomes a script constant and is the number hasOption looks for in a dialog's
// Options. The literals 1 and 6 in executeFileDialog refer to this table, so the values must stay
// in step with them.
const struct
{
    const char* Name;
    int Value;
} cOpenOptions[] = {{"ofReadOnly", 0}, {"ofOverwritePrompt", 1}, {"ofHideReadOnly", 2}, {"ofNoChangeDir", 3},
                    {"ofShowHelp", 4}, {"ofNoValidate", 5}, {"ofAllowMultiSelect", 6}, {"ofExtensionDifferent", 7},
                    {"ofPathMustExist", 8}, {"ofFileMustExist", 9}, {"ofCreatePrompt", 10}, {"ofShareAware", 11},
                    {"ofNoReadOnlyReturn", 12}, {"ofNoTestFileCreate", 13}, {"ofNoNetworkButton", 14},
                    {"ofNoLongNames", 15}, {"ofOldStyleDialog", 16}, {"ofNoDereferenceLinks", 17},
                    {"ofEnableIncludeNotify", 18}, {"ofEnableSizing", 19}, {"ofDontAddToRecent", 20},
                    {"ofForceShowHidden", 21}};

// Options holds a list of option numbers. A variant that was never set, or that holds no list,
// converts to an empty list and so has no option set.
bool hasOption(const QVariant& AOptions, int AOption)
{
    for (const QVariant& v : AOptions.toList())
        if (v.toInt() == AOption)
            return true;
    return false;
}

TScriptFileDialog* fileDialog(Ctx& c) { return static_cast<TScriptFileDialog*>(c.Instance()); }

// Returns false on cancel before any field is written, so the record keeps what the script had put
// there. After OK, Files, FileName and possibly FilterIndex hold the user's choice.
bool executeFileDialog(TScriptFileDialog& D)
{
    QFileDialog dlg(QApplication::activeWindow(), D.Title);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(D.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (D.Save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else
        dlg.setFileMode(hasOption(D.Options, 6) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Qt's option is the negative of the script's: without option 1 in Options the overwrite
    // question is turned off.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !hasOption(D.Options, 1));
    const QStringList filters = ScriptFilterToQt(D.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // With three filters, a FilterIndex of 0 is raised to 1 and picks entry 0, and 9 is
        // lowered to 3 and picks entry 2. The list must not be empty here, as clamp needs an upper
        // bound of at least 1.
        dlg.selectNameFilter(filters.value(std::clamp(D.FilterIndex, 1, int(filters.size())) - 1));
    }
    if (!D.InitialDir.isEmpty())
        dlg.setDirectory(D.InitialDir);
    if (!D.FileName.isEmpty())
        dlg.selectFile(D.FileName);
    if (!D.DefaultExt.isEmpty())
        dlg.setDefaultSuffix(D.DefaultExt);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    D.Files = dlg.selectedFiles();
    D.FileName = D.Files.value(0);
    // Gives -1 when the chosen filter is not in the list, for example when the script set no
    // Filter; FilterIndex then keeps its value.
    const int f = int(filters.indexOf(dlg.selectedNameFilter()));
    if (f >= 0)
        D.FilterIndex = f + 1;
    return true;
}

} // namespace

QStringList ScriptFilterToQt(const QString& AFilter)
{
    QStringList out;
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts.at(i).trimmed() + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return out;
}

void TqvScriptDialogsLibrary::Init(TqsEngine& E)
{
    for (const auto& k : cOpenOptions)
        E.AddConstant(QLatin1String(k.Name), TqsVariant(int64_t(k.Value)));
    E.AddConstant(QStringLiteral("cdFullOpen"), TqsVariant(int64_t(0)));
    TqsClass* object = E.FindClass(QStringLiteral("TObject"));
    TqsClass* common = E.DefineClass(QStringLiteral("TCommonDialog"), object);
    TqsClass* open = E.DefineClass(QStringLiteral("TOpenDialog"), common);
    TqsClass* save = E.DefineClass(QStringLiteral("TSaveDialog"), open);
    TqsClass* color = E.DefineClass(QStringLiteral("TColorDialog"), common);
    TqsClass* files = E.DefineClass(QStringLiteral("TDialogFiles"), object);

    // The record itself is deleted by the class's Destructor callback, not here.
    auto freeSelf = [](Ctx& c) { c.Engine().FreeObject(c.Instance()); };
    for (TqsClass* k : {common})
        for (const char* n : {"Free", "Destroy"})
            k->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, freeSelf);

    // ---- TOpenDialog, TSaveDialog
    open->Destructor = [](void* p) { delete static_cast<TScriptFileDialog*>(p); };
    // TSaveDialog defines no constructor of its own, so this one asks which class is being
    // constructed and sets the flag from that.
    open->DefineMethod(QStringLiteral("Create"), 1, tkObject, open, [save](Ctx& c) {
        auto* d = new TScriptFileDialog;
        d->Save = c.ConstructClass() && c.ConstructClass()->InheritsFrom(save);
        c.SetResult(c.MakeObject(d, c.ConstructClass()));
    }, true, 1);
    open->DefineMethod(QStringLiteral("Execute"), 0, tkBoolean, nullptr,
                       [](Ctx& c) { c.SetResult(TqsVariant(executeFileDialog(*fileDialog(c)))); });
    struct TTextField
    {
        const char* Name;
        QString TScriptFileDialog::*Field;
    };
    for (const TTextField& f : {TTextField{"FileName", &TScriptFileDialog::FileName}, TTextField{"Filter", &TScriptFileDialog::Filter},
                                TTextField{"InitialDir", &TScriptFileDialog::InitialDir}, TTextField{"Title", &TScriptFileDialog::Title},
                                TTextField{"DefaultExt", &TScriptFileDialog::DefaultExt}}) {
        // The loop's array is gone by the time a script uses the property, so the accessors
        // capture a copy of the member pointer.
        auto field = f.Field;
        open->DefineProperty(QLatin1String(f.Name), tkString, [field](Ctx& c) { c.SetResult(TqsVariant(fileDialog(c)->*field)); },
                             [field](Ctx& c) { fileDialog(c)->*field = c.Value().ToString(); });
    }
    open->DefineProperty(QStringLiteral("FilterIndex"), tkInteger,
                         [](Ctx& c) { c.SetResult(TqsVariant(int64_t(fileDialog(c)->FilterIndex))); },
                         [](Ctx& c) { fileDialog(c)->FilterIndex = int(c.Value().ToInt()); });
    open->DefineProperty(QStringLiteral("Options"), tkVariant, [](Ctx& c) { c.SetResult(TqsVariant::FromQVariant(fileDialog(c)->Options)); },
                         [](Ctx& c) { fileDialog(c)->Options = c.Value().ToQVariant(); });
    // The list has no record of its own: it is the dialog's instance pointer seen through the
    // class TDialogFiles. That is why the accessors of that class call fileDialog too.
    open->DefineProperty(QStringLiteral("Files"), tkObject, [files](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), files)); }, nullptr, 0,
                         files);
    files->DefineProperty(QStringLiteral("Count"), tkInteger,
                          [](Ctx& c) { c.SetResult(TqsVariant(int64_t(fileDialog(c)->Files.size()))); }, nullptr);
    files->DefineProperty(
        QStringLiteral("Strings"), tkString,
        [](Ctx& c) {
            const QStringList& l = fileDialog(c)->Files;
            const int64_t i = c.Index(0).ToInt();
            // Checked as a 64-bit number, so an oversized index raises the error before it is
            // narrowed to int.
            if (i < 0 || i >= l.size())
                throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(i), QStringLiteral("EListError"));
            c.SetResult(TqsVariant(l.at(int(i))));
        },
        nullptr, 1);
    files->SetDefaultProperty(QStringLiteral("Strings"));
    // Each name is followed by a line break, the last one too; no files give an empty string.
    files->DefineProperty(QStringLiteral("Text"), tkString, [](Ctx& c) {
        QString s;
        for (const QString& f : fileDialog(c)->Files)
            s += f + QStringLiteral("\r\n");
        c.SetResult(TqsVariant(s));
    }, nullptr);
    // Freeing the list must do nothing, since its pointer is the dialog's record, which the dialog
    // object still uses.
    for (const char* n : {"Free", "Destroy"})
        files->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx&) {});

    // ---- TColorDialog
    color->Destructor = [](void* p) { delete static_cast<TScriptColorDialog*>(p); };
    color->DefineMethod(QStringLiteral("Create"), 1, tkObject, color,
                        [](Ctx& c) { c.SetResult(c.MakeObject(new TScriptColorDialog, c.ConstructClass())); }, true, 1);
    color->DefineProperty(QStringLiteral("Color"), tkInteger,
                          [](Ctx& c) { c.SetResult(TqsVariant(int64_t(static_cast<TScriptColorDialog*>(c.Instance())->Color))); },
                          [](Ctx& c) { static_cast<TScriptColorDialog*>(c.Instance())->Color = TColor(c.Value().ToInt()); });
    color->DefineProperty(QStringLiteral("Options"), tkVariant, [](Ctx& c) { c.SetResult(TqsVariant()); }, [](Ctx&) {});
    color->DefineMethod(QStringLiteral("Execute"), 0, tkBoolean, nullptr, [](Ctx& c) {
        auto* d = static_cast<TScriptColorDialog*>(c.Instance());
        // clNone is no colour that a dialog could start on, so black stands in for it.
        QColorDialog dlg(ColorToQColor(d->Color == clNone ? clBlack : d->Color), QApplication::activeWindow());
        dlg.setOption(QColorDialog::DontUseNativeDialog);
        const bool ok = dlg.exec() == QDialog::Accepted;
        if (ok)
            d->Color = QColorToColor(dlg.selectedColor());
        c.SetResult(TqsVariant(ok));
    });
}
