/*
 * Connects script engines to the program's Qt windows: InstallScriptForms hands over one service
 * object and registers the library factories. NewForm marks the form it makes with a dynamic
 * property, and NewControl later finds the newest marked form in the script's FormList, makes the
 * control on it and applies the optional arguments. A script therefore has to call NewForm before
 * a control can be made.
 */
#include "scripting/gui/qvScriptWindowFunctions.h"

#include "scripting/gui/qvScriptClipboardLibrary.h"
#include "scripting/gui/qvScriptControlsLibrary.h"
#include "scripting/gui/qvScriptDialogsLibrary.h"
#include "scripting/gui/qvScriptFormsLibrary.h"
#include "scripting/gui/qvScriptGraphicsLibrary.h"
#include "scripting/gui/qvScriptWidgets.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptFunctions.h"
#include "scripting/qvScriptFormsService.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace ScriptWidgets;
using ScriptFunctions::Passed;

namespace {

// Set on forms made by NewForm, so that other forms in FormList are passed over when a control
// looks for its form.
constexpr char cNewFormProperty[] = "qsNewForm";

// The form NewForm made last in the script's run; null when none is left.
TScriptForm* lastNewForm(TScript& S)
{
    // Searched from the back because the newest form is wanted; an entry whose object is null or
    // not a TScriptForm fails the cast and is skipped.
    for (auto it = S.FormList.rbegin(); it != S.FormList.rend(); ++it)
        if (auto* f = qobject_cast<TScriptForm*>(it->data()); f && f->property(cNewFormProperty).toBool())
            return f;
    return nullptr;
}

class TqvScriptFormsService : public IqvScriptForms
{
public:
    void NewForm(TScript& S, TqsCallContext& C) override
    {
        TqsEngine& e = C.Engine();
        const TqsVariant v = MakeControl(e, e.FindClass(QStringLiteral("TForm")), nullptr);
        auto* f = qobject_cast<TScriptForm*>(ObjectOf(v));
        f->setProperty(cNewFormProperty, true);
        // The dialog border style, centred on the form that owns it.
        f->BorderStyle = 3;
        f->ApplyBorderStyle();
        f->Position = 7;
        // Each size argument is optional and leaves the other dimension alone; a negative one
        // counts as 0.
        if (Passed(C, 0))
            f->resize(int(std::max<int64_t>(0, C.ArgInt(0))), f->height());
        if (Passed(C, 1))
            f->resize(f->width(), int(std::max<int64_t>(0, C.ArgInt(1))));
        if (Passed(C, 2))
            f->setWindowTitle(C.ArgString(2));
        (void)S;
        C.SetResult(v);
    }

    void NewControl(TScriptControlKind AKind, TScript& S, TqsCallContext& C) override
    {
        TScriptForm* form = lastNewForm(S);
        if (!form) {
            // Without a form the script gets the number 0 instead of an object.
            C.SetResult(TqsVariant(int64_t(0)));
            return;
        }
        // Indexed by AKind, so the names must stay in the order of TScriptControlKind's values.
        static const char* const classes[] = {"TLabel", "TEdit", "TButton", "TRadioButton", "TCheckBox", "TColorBox", "TComboBox"};
        TqsEngine& e = C.Engine();
        const TqsVariant v = MakeControl(e, e.FindClass(QLatin1String(classes[AKind])), form);
        auto* w = qobject_cast<QWidget*>(ObjectOf(v));
        SetParentOf(w, form);
        w->move(Passed(C, 0) ? int(C.ArgInt(0)) : w->x(), Passed(C, 1) ? int(C.ArgInt(1)) : w->y());
        const bool third = Passed(C, 2);
        switch (AKind) {
        case sckLabel:
            if (third)
                static_cast<QLabel*>(w)->setText(C.ArgString(2));
            w->adjustSize();
            break;
        case sckEdit:
            if (third)
                static_cast<QLineEdit*>(w)->setText(C.ArgString(2));
            break;
        case sckButton:
        case sckRadioButton:
        case sckCheckBox: {
            auto* b = static_cast<QAbstractButton*>(w);
            if (third)
                b->setText(C.ArgString(2));
            // The width only grows: a button 75 wide whose text needs 110 becomes 110, while one
            // needing 50 keeps 75.
            w->resize(std::max(w->width(), w->sizeHint().width()), w->height());
            // The fourth argument is the modal result for a push button but the checked state for
            // the other two.
            if (Passed(C, 3)) {
                if (AKind == sckButton)
                    b->setProperty("qsModalResult", int(C.ArgInt(3)));
                else
                    b->setChecked(C.ArgBool(3));
            }
            break;
        }
        case sckColorBox:
            if (third)
                SetColorBoxColor(w, int32_t(C.ArgInt(2)));
            break;
        case sckComboBox:
            if (third)
                static_cast<QComboBox*>(w)->setEditText(C.ArgString(2));
            break;
        }
        C.SetResult(v);
    }
};

} // namespace

void InstallScriptForms()
{
    // A function static outlives the call, as the pointer handed to SetScriptForms must stay
    // valid.
    static TqvScriptFormsService service;
    SetScriptForms(&service);
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // In the order of the engine's own libraries: forms, controls (standard,
    // extended and common controls, masked edits, grids), dialogs, graphics,
    // clipboard.
    RegisterScriptLibrary([] { return std::make_shared<TqvScriptFormsLibrary>(); });
    RegisterScriptLibrary([] { return std::make_shared<TqvScriptControlsLibrary>(); });
    RegisterScriptLibrary([] { return std::make_shared<TqvScriptDialogsLibrary>(); });
    RegisterScriptLibrary([] { return std::make_shared<TqvScriptGraphicsLibrary>(); });
    RegisterScriptLibrary([] { return std::make_shared<TqvScriptClipboardLibrary>(); });
}
