/*
 * Registers the base classes of the script's visual controls with the engine, so that property
 * access and method calls in a script become operations on Qt widgets. A handler takes the widget
 * from the call context, reads arguments or the assigned value from the same context and answers
 * through SetResult. State that a widget cannot hold itself is kept in dynamic properties on it:
 * qsClass tells script controls from Qt's inner widgets, qsPlaced marks those put on a parent, and
 * qsVisible and qsColor remember what the script asked for. Init needs TObject to be defined in
 * the engine already.
 */
#include "scripting/gui/qvScriptFormsLibrary.h"

#include "pages/qvColors.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/gui/qvScriptWidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace ScriptWidgets;

namespace {

using Ctx = TqsCallContext;

// The numbers count from 0 within each prefix, so they repeat between groups: caFree and alBottom
// are both 2. Scripts see them as plain integers, and nothing here ties a constant to the property
// it is meant for.
const TNamedInt cFormConstants[] = {
    {"poDesigned", 0}, {"poDefault", 1}, {"poDefaultPosOnly", 2}, {"poDefaultSizeOnly", 3}, {"poScreenCenter", 4},
    {"poDesktopCenter", 5}, {"poMainFormCenter", 6}, {"poOwnerFormCenter", 7},
    {"bsNone", 0}, {"bsSingle", 1}, {"bsSizeable", 2}, {"bsDialog", 3}, {"bsToolWindow", 4}, {"bsSizeToolWin", 5},
    {"caNone", 0}, {"caHide", 1}, {"caFree", 2}, {"caMinimize", 3},
    {"alNone", 0}, {"alTop", 1}, {"alBottom", 2}, {"alLeft", 3}, {"alRight", 4}, {"alClient", 5}, {"alCustom", 6},
    {"fsNormal", 0}, {"fsMDIChild", 1}, {"fsMDIForm", 2}, {"fsStayOnTop", 3},
    {"wsNormal", 0}, {"wsMinimized", 1}, {"wsMaximized", 2},
    {"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}};

QWidget* widget(Ctx& c) { return Self<QWidget>(c); }

// The property a control stores for scripts without a widget counterpart.
TqsHandler storedGet(const char* AName, TqsVariant ADefault)
{
    // The handler keeps the name as a bare pointer, so callers must pass text that lives as long
    // as the handler, such as a string literal. The default is returned for as long as the
    // property has not been set on this control.
    return [AName, ADefault](Ctx& c) {
        const QVariant v = Self<QObject>(c)->property(AName);
        c.SetResult(v.isValid() ? TqsVariant::FromQVariant(v) : ADefault);
    };
}
TqsHandler storedSet(const char* AName)
{
    // Setting an invalid QVariant removes a dynamic property in Qt, after which storedGet gives
    // its default again.
    return [AName](Ctx& c) { Self<QObject>(c)->setProperty(AName, c.Value().ToQVariant()); };
}

// The window test comes first, so a top-level widget answers with its window title whatever its
// type. setWidgetCaption tests the types in the same order; the two must stay in step, or a script
// would read its caption from another place than it was written to.
QString captionOf(QWidget* w)
{
    if (w->isWindow())
        return w->windowTitle();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    // Panels and tab sheets keep their caption.
    return w->property("qsCaption").toString();
}

// Writes the caption to where captionOf reads it, with extra work for labels, combo boxes and tab
// sheets.
void setWidgetCaption(QWidget* w, const QString& s)
{
    if (w->isWindow())
        w->setWindowTitle(s);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(s);
    else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(s);
        // Labels size themselves to their caption unless AutoSize is off.
        if (l->property("qsAutoSize").value<bool>() || !l->property("qsAutoSize").isValid())
            l->adjustSize();
    } else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(s);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(s);
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // A fixed list can only select one of its entries: a text that is not among them gives
        // index -1, which clears the selection.
        if (cb->isEditable())
            cb->setEditText(s);
        else
            cb->setCurrentIndex(cb->findText(s));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(s);
    else {
        w->setProperty("qsCaption", s);
        // A tab sheet's caption is its tab's text.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                // The page's direct parent is the stack inside the tab widget, hence the walk
                // upwards. A panel lying on a page is no page itself and gets -1, so it leaves the
                // tab text alone; stopping at the nearest tab widget keeps it from reaching outer
                // ones.
                const int i = tabs->indexOf(w);
                if (i >= 0)
                    tabs->setTabText(i, s);
                break;
            }
        // Setting a dynamic property does not repaint by itself, so a widget that draws this
        // caption needs the request.
        w->update();
    }
}

// The controls a script placed on a control (its Parent), in the order
// they were made; controls it merely owns are not among them.
QList<QWidget*> scriptChildren(QWidget* w)
{
    QList<QWidget*> out;
    // Direct children also include helper widgets that Qt creates for itself; the qsClass test
    // below drops them.
    const QList<QWidget*> all = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* k : all)
        if (k->property("qsClass").isValid() && k->property("qsPlaced").toBool())
            out << k;
    return out;
}

// For the handlers defined on TForm only, as other controls are not TScriptForm objects.
TScriptForm* form(Ctx& c) { return Self<TScriptForm>(c); }

} // namespace

void TqvScriptFormsLibrary::Init(TqsEngine& E)
{
    AddNamedInts(E, cFormConstants);

    // The base class is passed as a pointer, so each class must be defined before those derived
    // from it. TWinControl gets no members of its own here; it serves as the declared type of
    // Parent and ActiveControl.
    TqsClass* component = E.DefineClass(QStringLiteral("TComponent"), E.FindClass(QStringLiteral("TObject")));
    TqsClass* control = E.DefineClass(QStringLiteral("TControl"), component);
    TqsClass* winControl = E.DefineClass(QStringLiteral("TWinControl"), control);
    TqsClass* formClass = E.DefineClass(QStringLiteral("TForm"), winControl);
    TqsClass* font = E.DefineClass(QStringLiteral("TControlFont"), E.FindClass(QStringLiteral("TObject")));

    // ---- TComponent
    component->DefineMethod(QStringLiteral("Create"), 1, tkObject, component, [](Ctx& c) {
        // The owner is optional. An owner that is not a widget becomes null in the cast, the same
        // as passing none. One constructor serves the derived classes too, because
        // ConstructClass() tells MakeControl which class the script named.
        QObject* owner = c.ArgCount() > 0 ? ObjectOf(c.Arg(0)) : nullptr;
        c.SetResult(MakeControl(c.Engine(), c.ConstructClass(), qobject_cast<QWidget*>(owner)));
    }, true, 1);
    // Free and Destroy share this handler and so behave alike; both leave the actual disposal to
    // FreeObject, as the form's Release does.
    auto freeSelf = [](Ctx& c) { FreeObject(static_cast<QObject*>(c.Instance())); };
    component->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, freeSelf);
    component->DefineMethod(QStringLiteral("Destroy"), 0, tkNone, nullptr, freeSelf);
    // The name is the QObject's objectName, so Qt lookups by name see it too. It is not checked
    // for duplicates.
    component->DefineProperty(QStringLiteral("Name"), tkString,
                              [](Ctx& c) { c.SetResult(TqsVariant(Self<QObject>(c)->objectName())); },
                              [](Ctx& c) { Self<QObject>(c)->setObjectName(c.Value().ToString()); });
    component->DefineProperty(QStringLiteral("Tag"), tkInteger, storedGet("qsTag", TqsVariant(int64_t(0))),
                              storedSet("qsTag"));

    // ---- TControl
    control->DefineProperty(QStringLiteral("Left"), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(widget(c)->x()))); },
                            [](Ctx& c) { QWidget* w = widget(c); w->move(int(c.Value().ToInt()), w->y()); });
    control->DefineProperty(QStringLiteral("Top"), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(widget(c)->y()))); },
                            [](Ctx& c) { QWidget* w = widget(c); w->move(w->x(), int(c.Value().ToInt())); });
    // Both names work on QWidget's own size, which excludes the window frame, so Width and
    // ClientWidth of a form give the same number. A negative value is raised to 0, and the
    // widget's minimum and maximum sizes still apply: Width := -5 asks for 0.
    for (const char* n : {"Width", "ClientWidth"})
        control->DefineProperty(QLatin1String(n), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(widget(c)->width()))); },
                                [](Ctx& c) { QWidget* w = widget(c); w->resize(std::max(0, int(c.Value().ToInt())), w->height()); });
    for (const char* n : {"Height", "ClientHeight"})
        control->DefineProperty(QLatin1String(n), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(widget(c)->height()))); },
                                [](Ctx& c) { QWidget* w = widget(c); w->resize(w->width(), std::max(0, int(c.Value().ToInt()))); });
    // Sets position and size in one step, with the same lower limit of 0 for both sizes as the
    // single properties.
    control->DefineMethod(QStringLiteral("SetBounds"), 4, tkNone, nullptr, [](Ctx& c) {
        widget(c)->setGeometry(int(c.ArgInt(0)), int(c.ArgInt(1)), std::max(0, int(c.ArgInt(2))), std::max(0, int(c.ArgInt(3))));
    });
    control->DefineProperty(
        QStringLiteral("Visible"), tkBoolean,
        [](Ctx& c) {
            QWidget* w = widget(c);
            const QVariant v = w->property("qsVisible");
            // A window reports its real state, other controls the state the script asked for, True
            // by default. isVisible() would be wrong for them, since it is false while any
            // ancestor is hidden: a button on a form not yet shown must still read True.
            c.SetResult(TqsVariant(w->isWindow() ? w->isVisible() : (!v.isValid() || v.toBool())));
        },
        [](Ctx& c) {
            QWidget* w = widget(c);
            const bool v = c.Value().ToBool();
            w->setProperty("qsVisible", v);
            // A control that has no parent yet only records the wish; showing it now would open it
            // as a window of its own.
            if (w->isWindow() || w->property("qsPlaced").toBool())
                w->setVisible(v);
        });
    // Unlike Visible, this reads the effective state: a button on a disabled panel reads False
    // even after the script set it to True, until the panel is enabled.
    control->DefineProperty(QStringLiteral("Enabled"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(widget(c)->isEnabled())); },
                            [](Ctx& c) { widget(c)->setEnabled(c.Value().ToBool()); });
    control->DefineProperty(QStringLiteral("Hint"), tkString, [](Ctx& c) { c.SetResult(TqsVariant(widget(c)->toolTip())); },
                            [](Ctx& c) { widget(c)->setToolTip(c.Value().ToString()); });
    // These are only remembered, so that scripts setting them run and read the same value back;
    // nothing here applies them to the widget. Qt property names are case sensitive, so "Cursor"
    // does not touch QWidget's own "cursor".
    for (const char* n : {"ShowHint", "ParentFont", "ParentColor", "TabStop", "AutoSize", "Anchors", "Cursor"})
        control->DefineProperty(QLatin1String(n), tkVariant, storedGet(n, TqsVariant()), storedSet(n));
    // The default 0 is alNone. The setter stores the number and does not move the control.
    control->DefineProperty(QStringLiteral("Align"), tkInteger, storedGet("qsAlign", TqsVariant(int64_t(0))), storedSet("qsAlign"));
    control->DefineProperty(QStringLiteral("TabOrder"), tkInteger, storedGet("qsTabOrder", TqsVariant(int64_t(0))),
                            storedSet("qsTabOrder"));
    // Two names for one value, so a script may use either on any control.
    for (const char* n : {"Caption", "Text"})
        control->DefineProperty(QLatin1String(n), tkString, [](Ctx& c) { c.SetResult(TqsVariant(captionOf(widget(c)))); },
                                [](Ctx& c) { setWidgetCaption(widget(c), c.Value().ToString()); });
    control->DefineProperty(
        QStringLiteral("Parent"), tkObject,
        [winControl](Ctx& c) {
            QWidget* p = widget(c)->parentWidget();
            // A tab sheet's widget sits in the tab widget's stack.
            while (p && !p->property("qsClass").isValid())
                p = p->parentWidget();
            c.SetResult(ObjectValue(c.Engine(), p));
        },
        [](Ctx& c) {
            QObject* p = ObjectOf(c.Value());
            // ObjectOf gives null both for nil and for an object that is gone. Only the second is
            // an error; nil goes on to SetParentOf as a null parent.
            if (!p && c.Value().Type == vtObject && qsIsFreedObject(c.Value()))
                throw EqsError(QStringLiteral("Object has been freed"));
            SetParentOf(widget(c), qobject_cast<QWidget*>(p));
        },
        0, winControl);
    control->DefineProperty(
        QStringLiteral("Color"), tkInteger,
        [](Ctx& c) {
            // Without a colour set by the script the answer is clBtnFace, not the colour the
            // widget's palette happens to have.
            const QVariant v = widget(c)->property("qsColor");
            c.SetResult(TqsVariant(int64_t(v.isValid() ? v.toInt() : clBtnFace)));
        },
        [](Ctx& c) {
            QWidget* w = widget(c);
            const TColor color = TColor(c.Value().ToInt());
            // Keeps the number as written, because the palette holds only the converted colour and
            // could not give it back. It is stored even if the conversion below yields no valid
            // colour and the palette stays as it was.
            w->setProperty("qsColor", color);
            QPalette pal = w->palette();
            const QColor q = ColorToQColor(color);
            if (q.isValid()) {
                // Window is the background role of forms and panels, Base that of text fields and
                // lists. Child widgets do not fill their background by default, so the colour
                // would not show without the auto-fill flag.
                pal.setColor(QPalette::Window, q);
                pal.setColor(QPalette::Base, q);
                w->setAutoFillBackground(true);
            }
            w->setPalette(pal);
        });
    // There is no separate font object: the result is the control's own instance under the font
    // class, so widget(c) in the font handlers is the control. Font.Size := 12 first reads Font
    // and then runs the Size setter on that control. Without a setter, a script can change the
    // font's members but not assign a whole font.
    control->DefineProperty(QStringLiteral("Font"), tkObject, [font](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), font)); },
                            nullptr, 0, font);
    control->DefineMethod(QStringLiteral("Show"), 0, tkNone, nullptr, [](Ctx& c) {
        QWidget* w = widget(c);
        // Recorded as in the Visible setter, so that Visible agrees afterwards and a control
        // without a parent stays hidden until it has one.
        w->setProperty("qsVisible", true);
        if (w->isWindow() || w->property("qsPlaced").toBool())
            w->show();
    });
    control->DefineMethod(QStringLiteral("Hide"), 0, tkNone, nullptr, [](Ctx& c) {
        QWidget* w = widget(c);
        w->setProperty("qsVisible", false);
        w->hide();
    });
    control->DefineMethod(QStringLiteral("SetFocus"), 0, tkNone, nullptr, [](Ctx& c) {
        QWidget* w = widget(c);
        // A widget gets the keyboard focus only while its window is active, so the window is
        // activated first. A form focusing itself skips this.
        if (QWidget* win = w->window(); win && win != w)
            win->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
    });
    control->DefineMethod(QStringLiteral("Focused"), 0, tkBoolean, nullptr, [](Ctx& c) { c.SetResult(TqsVariant(widget(c)->hasFocus())); });
    control->DefineMethod(QStringLiteral("CanFocus"), 0, tkBoolean, nullptr, [](Ctx& c) {
        QWidget* w = widget(c);
        // Uses the real visibility, so a control on a form not yet shown answers False here
        // although its Visible reads True.
        c.SetResult(TqsVariant(w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus));
    });
    control->DefineMethod(QStringLiteral("BringToFront"), 0, tkNone, nullptr, [](Ctx& c) { widget(c)->raise(); });
    control->DefineMethod(QStringLiteral("SendToBack"), 0, tkNone, nullptr, [](Ctx& c) { widget(c)->lower(); });
    // All four only schedule a repaint. Qt merges such requests and paints from the event loop, so
    // even Repaint returns before anything is drawn.
    for (const char* n : {"Repaint", "Refresh", "Invalidate", "Update"})
        control->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx& c) { widget(c)->update(); });
    control->DefineProperty(QStringLiteral("ControlCount"), tkInteger,
                            [](Ctx& c) { c.SetResult(TqsVariant(int64_t(scriptChildren(widget(c)).size()))); }, nullptr);
    control->DefineProperty(
        QStringLiteral("Controls"), tkObject,
        [](Ctx& c) {
            // The list is built anew at each read, so an index holds only until controls are
            // added, moved or removed. With three controls 0 to 2 are valid, and 3 raises
            // EListError with "List index out of bounds (3)".
            const QList<QWidget*> kids = scriptChildren(widget(c));
            const int64_t i = c.Index(0).ToInt();
            if (i < 0 || i >= kids.size())
                throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(i), QStringLiteral("EListError"));
            c.SetResult(ObjectValue(c.Engine(), kids.at(int(i))));
        },
        nullptr, 1, control);
    for (const char* e : {"OnClick", "OnDblClick", "OnEnter", "OnExit"})
        DefineEvent(control, e);

    // ---- The control font
    auto fontOf = [](Ctx& c) { return widget(c)->font(); };
    // The font setters change a copy and hand it back through here, as a widget takes font changes
    // only through setFont().
    auto setFont = [](Ctx& c, const QFont& f) { widget(c)->setFont(f); };
    font->DefineProperty(QStringLiteral("Name"), tkString, [fontOf](Ctx& c) { c.SetResult(TqsVariant(fontOf(c).family())); },
                         [fontOf, setFont](Ctx& c) { QFont f = fontOf(c); f.setFamily(c.Value().ToString()); setFont(c, f); });
    font->DefineProperty(QStringLiteral("Size"), tkInteger,
                         [fontOf](Ctx& c) { c.SetResult(TqsVariant(int64_t(fontOf(c).pointSize()))); },
                         [fontOf, setFont](Ctx& c) {
                             QFont f = fontOf(c);
                             // Qt refuses point sizes of 0 or less, so the value is held between 1
                             // and 500: a script's 0 becomes 1. The getter can still give -1,
                             // which is Qt's answer for a font sized in pixels.
                             f.setPointSize(std::clamp(int(c.Value().ToInt()), 1, 500));
                             setFont(c, f);
                         });
    font->DefineProperty(
        QStringLiteral("Style"), tkVariant,
        [fontOf](Ctx& c) {
            const QFont f = fontOf(c);
            // The style travels as an array of the numbers 0 bold, 1 italic, 2 underline and 3
            // strikeout, starting empty. A bold, underlined font gives the items 0 and 2.
            TqsVariant a = TqsVariant::NewArray(0, -1);
            const bool on[] = {f.bold(), f.italic(), f.underline(), f.strikeOut()};
            for (int i = 0; i < 4; ++i)
                if (on[i])
                    a.MutableArr().Items.push_back(TqsVariant(int64_t(i)));
            c.SetResult(a);
        },
        [fontOf, setFont](Ctx& c) {
            QFont f = fontOf(c);
            // All four start off, so an assignment replaces the style instead of adding to it. A
            // value that is not an array therefore clears everything, while numbers outside 0 to 3
            // are skipped and repeated ones make no difference.
            bool on[4] = {};
            const TqsVariant& v = c.Value();
            if (v.Type == vtArray)
                for (const TqsVariant& k : v.Arr()->Items) {
                    const int64_t i = k.ToInt();
                    if (i >= 0 && i < 4)
                        on[i] = true;
                }
            f.setBold(on[0]);
            f.setItalic(on[1]);
            f.setUnderline(on[2]);
            f.setStrikeOut(on[3]);
            setFont(c, f);
        });
    font->DefineProperty(
        QStringLiteral("Color"), tkInteger,
        [](Ctx& c) { c.SetResult(TqsVariant(int64_t(QColorToColor(widget(c)->palette().color(QPalette::WindowText))))); },
        [](Ctx& c) {
            QWidget* w = widget(c);
            QPalette pal = w->palette();
            const QColor q = ColorToQColor(TColor(c.Value().ToInt()));
            // The text role depends on the widget: labels draw with WindowText, text fields with
            // Text and buttons with ButtonText. Setting all three lets one handler serve every
            // kind.
            pal.setColor(QPalette::WindowText, q);
            pal.setColor(QPalette::Text, q);
            pal.setColor(QPalette::ButtonText, q);
            w->setPalette(pal);
        });

    // ---- TForm
    RegisterControlMaker(QStringLiteral("TForm"), [](QWidget*) {
        auto* f = new TScriptForm;
        f->resize(320, 240);
        return f;
    });
    // The script waits in this call until the form's ShowModal() returns, and gets its number as
    // the result.
    formClass->DefineMethod(QStringLiteral("ShowModal"), 0, tkInteger, nullptr,
                            [](Ctx& c) { c.SetResult(TqsVariant(int64_t(form(c)->ShowModal()))); });
    // Close asks the window through Qt's close event, which may refuse, whereas Release below goes
    // to FreeObject.
    formClass->DefineMethod(QStringLiteral("Close"), 0, tkNone, nullptr, [](Ctx& c) { form(c)->close(); });
    formClass->DefineMethod(QStringLiteral("Release"), 0, tkNone, nullptr, [](Ctx& c) { FreeObject(form(c)); });
    formClass->DefineProperty(QStringLiteral("ModalResult"), tkInteger,
                              [](Ctx& c) { c.SetResult(TqsVariant(int64_t(form(c)->ModalResult()))); },
                              [](Ctx& c) { form(c)->SetModalResult(int(c.Value().ToInt())); });
    // The setter only stores the number in the form's field; nothing moves at this point.
    formClass->DefineProperty(QStringLiteral("Position"), tkInteger,
                              [](Ctx& c) { c.SetResult(TqsVariant(int64_t(form(c)->Position))); },
                              [](Ctx& c) { form(c)->Position = int(c.Value().ToInt()); });
    formClass->DefineProperty(QStringLiteral("BorderStyle"), tkInteger,
                              [](Ctx& c) { c.SetResult(TqsVariant(int64_t(form(c)->BorderStyle))); },
                              [](Ctx& c) {
                                  TScriptForm* f = form(c);
                                  // The field has to be set first, because ApplyBorderStyle()
                                  // takes no argument.
                                  f->BorderStyle = int(c.Value().ToInt());
                                  f->ApplyBorderStyle();
                              });
    // Remembered only, like the stored properties of TControl; a script reads back what it wrote.
    for (const char* n : {"FormStyle", "KeyPreview", "WindowState", "BorderIcons", "AutoScroll"})
        formClass->DefineProperty(QLatin1String(n), tkVariant, storedGet(n, TqsVariant()), storedSet(n));
    formClass->DefineProperty(
        QStringLiteral("ActiveControl"), tkObject,
        [](Ctx& c) { c.SetResult(ObjectValue(c.Engine(), form(c)->focusWidget())); },
        [](Ctx& c) {
            // Assigning nil, or an object that is not a widget, is ignored and leaves the focus
            // where it is.
            if (auto* w = qobject_cast<QWidget*>(ObjectOf(c.Value())))
                w->setFocus(Qt::OtherFocusReason);
        },
        0, winControl);
    for (const char* e : {"OnShow", "OnClose"})
        DefineEvent(formClass, e);
}
