/*
 * Connects Qt widgets with the script engine: it makes them, gives scripts guarded values for
 * them, runs script routines as their event handlers and frees them. What is known about an object
 * (engine, class name, event routines) is kept in dynamic properties on the object itself.
 * MakeControl builds a widget and AdoptRunObject ties it to a run; from then on FireEvent can find
 * the engine and routine. Errors of event routines are parked in the innermost modal form of the
 * run and raised by its ShowModal.
 */
#include "scripting/gui/qvScriptWidgets.h"

#include "base/qvBaseServices.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/qvScript.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ScriptWidgets {

namespace {

constexpr char cEngineProperty[] = "qsEngine";
constexpr char cClassProperty[] = "qsClass";
constexpr char cGuardedProperty[] = "qsGuarded";
constexpr int cCaNone = 0, cCaHide = 1;

// Forms in ShowModal, innermost last.
std::vector<TScriptForm*>& modalForms()
{
    static std::vector<TScriptForm*> forms;
    return forms;
}

TqsEngine* engineOf(const QObject* AObject)
{
    // The engine's address is stored as a number; an object without the property gives 0 and so
    // null.
    return reinterpret_cast<TqsEngine*>(AObject->property(cEngineProperty).value<quintptr>());
}

// Keeps event names apart from other properties: OnClick is stored as "qsEvent_OnClick".
QByteArray eventKey(const char* AEvent) { return QByteArray("qsEvent_") + AEvent; }

// Guards the object's life once: its deletion ends it.
void guard(QObject* AObject)
{
    qsGuardObject(AObject);
    if (AObject->property(cGuardedProperty).toBool())
        return;
    AObject->setProperty(cGuardedProperty, true);
    // destroyed is emitted from QObject's destructor, when the derived parts are gone, so the
    // handler uses the address only as a key.
    void* instance = AObject;
    QObject::connect(AObject, &QObject::destroyed, [instance] { qsObjectFreed(instance); });
}

QString errorText(std::exception_ptr AError)
{
    // An exception_ptr can be examined only by throwing it again.
    try {
        std::rethrow_exception(AError);
    } catch (const EqsError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Error");
}

// Mouse and focus events of controls that have no signal for them.
class TControlEvents : public QObject
{
public:
    // Returns false throughout, so the widget still gets each event. The routine may free the
    // widget meanwhile; FreeObject defers the deletion, which keeps the pointer usable for Qt.
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        auto* w = qobject_cast<QWidget*>(AObject);
        if (!w)
            return false;
        switch (AEvent->type()) {
        case QEvent::MouseButtonRelease:
            // Buttons, lists, combo boxes, sliders and tabs click through
            // their own signals.
            if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w)
                  || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabWidget*>(w)))
                FireEvent(w, "OnClick");
            break;
        case QEvent::MouseButtonDblClick: FireEvent(w, "OnDblClick"); break;
        case QEvent::FocusIn: FireEvent(w, "OnEnter"); break;
        case QEvent::FocusOut: FireEvent(w, "OnExit"); break;
        default: break;
        }
        return false;
    }
};

TControlEvents* controlEvents()
{
    // One filter serves all controls, as it keeps no state of its own.
    static TControlEvents* filter = new TControlEvents;
    return filter;
}

bool isWindowClass(const TqsClass* AClass)
{
    for (const TqsClass* c = AClass; c; c = c->Ancestor())
        if (c->Name() == QLatin1String("TComponent"))
            return true;
    return false;
}

} // namespace

TqsVariant ObjectValue(TqsEngine& AEngine, QObject* AObject, TqsClass* AClass)
{
    if (!AObject)
        return TqsVariant(nullptr, nullptr);
    // Without a given class, the name recorded by AdoptRunObject decides; an unknown class yields
    // nil.
    TqsClass* c = AClass ? AClass : AEngine.FindClass(AObject->property(cClassProperty).toString());
    if (!c)
        return TqsVariant(nullptr, nullptr);
    guard(AObject);
    // The pointer must be converted from QObject*, because ObjectOf and Self cast the void*
    // straight back to that type.
    return TqsVariant(static_cast<void*>(AObject), c);
}

QObject* ObjectOf(const TqsVariant& AValue)
{
    // Only window classes hold QObjects.
    if (AValue.Type != vtObject || !AValue.O.Life || !isWindowClass(AValue.O.Class))
        return nullptr;
    return static_cast<QObject*>(qsLiveInstance(AValue));
}

void AdoptRunObject(TqsEngine& AEngine, QObject* AObject, TqsClass* AClass)
{
    AObject->setProperty(cEngineProperty, QVariant::fromValue(quintptr(&AEngine)));
    if (AClass)
        AObject->setProperty(cClassProperty, AClass->Name());
    guard(AObject);
    // A parent deletes its children, so only objects without one are put on the run's list.
    if (AObject->parent())
        return;
    TScript* script = TScript::Of(AEngine);
    if (!script) {
        // Nobody would own the object after the error, so it is deleted first.
        delete AObject;
        throw EqsError(QStringLiteral("Windows can be made only by the program's scripts"));
    }
    script->FormList.emplace_back(AObject);
}

void FreeObject(QObject* AObject)
{
    if (!AObject)
        return;
    // A script may free a window inside one of its own events (a form in
    // its ShowModal, a button in its OnClick), while Qt still works on it:
    // the script sees it gone at once, Qt deletes it once it is done with
    // it, and the run's end deletes it if Qt has not.
    if (auto* f = qobject_cast<TScriptForm*>(AObject); f && f->InModal()) {
        f->PresetModalResult(cMrCancel);
        f->done(cMrCancel);
    }
    // The descendants will be deleted together with the object, so scripts must see them gone at
    // the same moment.
    QList<QObject*> gone = AObject->findChildren<QObject*>();
    gone.prepend(AObject);
    for (QObject* o : gone)
        if (o->property(cGuardedProperty).toBool()) {
            qsObjectFreed(o);
            // Without the class name, ObjectValue can no longer look up a class for the object by
            // itself.
            o->setProperty(cClassProperty, QVariant());
        }
    if (auto* w = qobject_cast<QWidget*>(AObject))
        w->hide();
    // The engine has to be read before the loop below clears it on all the objects.
    if (TqsEngine* e = engineOf(AObject))
        if (TScript* script = TScript::Of(*e))
            script->FormList.emplace_back(AObject);
    // Its events call nothing from now on.
    for (QObject* o : gone)
        o->setProperty(cEngineProperty, QVariant());
    AObject->deleteLater();
}

// Stores the routine's name for an event. Empty, null and dead object values clear it, and any
// other value that is not a text raises an error.
void SetEvent(QObject* AObject, const char* AEvent, const TqsVariant& AValue)
{
    QString routine;
    if (AValue.Type == vtString)
        routine = AValue.Str();
    else if (AValue.Type != vtEmpty && AValue.Type != vtNull && !(AValue.Type == vtObject && !qsLiveInstance(AValue)))
        throw EqsError(QStringLiteral("An event takes the name of a routine"));
    TqsEngine* e = engineOf(AObject);
    // The name is checked only while the engine runs; before that it is stored as given.
    if (!routine.isEmpty() && e && e->Running() && !e->HasRoutine(routine))
        throw EqsError(QStringLiteral("Undeclared identifier: '%1'").arg(routine));
    // Setting an invalid QVariant removes the dynamic property.
    AObject->setProperty(eventKey(AEvent).constData(), routine.isEmpty() ? QVariant() : QVariant(routine));
}

QString EventRoutine(const QObject* AObject, const char* AEvent)
{
    return AObject->property(eventKey(AEvent).constData()).toString();
}

void DefineEvent(TqsClass* AClass, const char* AEvent)
{
    // The accessors outlive this call, so they capture a copy of the name rather than the caller's
    // pointer.
    const QByteArray name(AEvent);
    AClass->DefineProperty(
        QString::fromLatin1(name), tkString,
        [name](TqsCallContext& c) {
            c.SetResult(TqsVariant(EventRoutine(static_cast<QObject*>(c.Instance()), name.constData())));
        },
        [name](TqsCallContext& c) { SetEvent(static_cast<QObject*>(c.Instance()), name.constData(), c.Value()); });
}

void FireEvent(QObject* AObject, const char* AEvent, std::vector<TqsVariant>* AExtra)
{
    const QString routine = EventRoutine(AObject, AEvent);
    TqsEngine* e = routine.isEmpty() ? nullptr : engineOf(AObject);
    if (!e || !e->Running())
        return;
    // Sender comes first and the extras follow, so extra number k is argument k + 1. For OnClose,
    // extras of {1} become {Sender, 1}; a routine that sets its parameter to 0 leaves {0} for the
    // caller.
    std::vector<TqsVariant> args{ObjectValue(*e, AObject)};
    if (AExtra)
        args.insert(args.end(), AExtra->begin(), AExtra->end());
    try {
        e->CallRoutine(routine, args);
        if (AExtra)
            std::copy(args.begin() + 1, args.end(), AExtra->begin());
    } catch (...) {
        // Errors never cross Qt's event loop: the modal loop they interrupt
        // raises them once it has ended.
        if (TScriptForm* f = InnermostModal(e)) {
            // The first error is kept; later ones, raised while the form is ending, do not replace
            // it.
            if (!f->PendingError)
                f->PendingError = std::current_exception();
            // The result does not matter here, because ShowModal raises the error instead of
            // returning.
            f->done(cMrNone);
        } else
            DialogService()->ShowMessage(errorText(std::current_exception()));
    }
}

TScriptForm* InnermostModal(const TqsEngine* AEngine)
{
    // Searched from the back, where the innermost form is. A form given to FreeObject has lost its
    // engine and is passed over, even while its ShowModal has not returned yet.
    const auto& forms = modalForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (engineOf(*it) == AEngine)
            return *it;
    return nullptr;
}

namespace {
QHash<QString, TControlMaker>& makers()
{
    static QHash<QString, TControlMaker> m;
    return m;
}
// Only read here: a control without this property counts as visible.
constexpr char cVisibleProperty[] = "qsVisible";
constexpr char cPlacedProperty[] = "qsPlaced";
} // namespace

void RegisterControlMaker(const QString& AClassName, TControlMaker AMaker)
{
    // Keys are lower case to match the lookup in MakeControl; registering a name again replaces
    // its maker.
    makers().insert(AClassName.toLower(), std::move(AMaker));
}

TqsVariant MakeControl(TqsEngine& AEngine, TqsClass* AClass, QWidget* AOwner)
{
    TqsClass* c = AClass;
    TControlMaker maker;
    // The nearest class with a maker wins. The object is still recorded as AClass, so a class
    // without its own maker is built like its ancestor but keeps its own name.
    for (; c && !maker; c = c->Ancestor())
        maker = makers().value(c->Name().toLower());
    if (!maker)
        throw EqsError(QStringLiteral("Cannot create an instance of %1").arg(AClass ? AClass->Name() : QString()));
    QWidget* w = maker(AOwner);
    // An explicit hide keeps the control from appearing together with its owner; SetParentOf shows
    // it.
    if (w->parentWidget() && !w->isWindow())
        w->hide();
    w->installEventFilter(controlEvents());
    AdoptRunObject(AEngine, w, AClass);
    return ObjectValue(AEngine, w, AClass);
}

void SetParentOf(QWidget* AControl, QWidget* AParent)
{
    if (AControl->isWindow() && qobject_cast<TScriptForm*>(AControl))
        throw EqsError(QStringLiteral("A form cannot have a parent"));
    // Starting at AParent itself covers both a control set as its own parent and one placed inside
    // its own descendant.
    for (QWidget* p = AParent; p; p = p->parentWidget())
        if (p == AControl)
            throw EqsError(QStringLiteral("A control cannot be its own parent"));
    // QWidget::setParent moves the widget to (0, 0) and hides it, so the position is saved and put
    // back, and visibility is set again below.
    const QPoint at = AControl->pos();
    const bool wasTopLevel = !AControl->parentWidget();
    AControl->setParent(AParent);
    AControl->move(at);
    AControl->setProperty(cPlacedProperty, AParent != nullptr);
    if (AParent)
        AControl->setVisible(AControl->property(cVisibleProperty).value<bool>() || !AControl->property(cVisibleProperty).isValid());
    else if (!wasTopLevel) {
        // Without a parent it is the run's to free again.
        if (TqsEngine* e = engineOf(AControl))
            if (TScript* script = TScript::Of(*e))
                script->FormList.emplace_back(AControl);
    }
}

// ---- TScriptForm ------------------------------------------------------------

TScriptForm::TScriptForm(QWidget* AParent) : QDialog(AParent) {}

TScriptForm::~TScriptForm()
{
    // Leaves no dangling pointer for InnermostModal. Ending the loop lets ShowModal return, which
    // notices the deletion through its QPointer.
    std::erase(modalForms(), this);
    if (FLoop)
        FLoop->exit();
}

void TScriptForm::done(int AResult)
{
    FModalResult = AResult;
    // Tells ShowModal not to start its loop when the form is ended from OnShow, when FLoop is
    // still null. QDialog::done is not called, so finished, accepted and rejected are not emitted.
    FEnded = true;
    if (FLoop)
        FLoop->exit();
    hide();
}

void TScriptForm::ApplyBorderStyle()
{
    // Styles 1 and 3 keep these flags. 0 drops the frame, 4 and 5 make a tool window, and 2 and 5
    // add the minimise and maximise buttons.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (BorderStyle == 0)
        flags = Qt::Dialog | Qt::FramelessWindowHint;
    else if (BorderStyle == 4 || BorderStyle == 5)
        flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (BorderStyle == 2 || BorderStyle == 5)
        flags |= Qt::WindowMinMaxButtonsHint;
    // Changing the flags hides a visible window, so it has to be shown again.
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible)
        show();
}

void TScriptForm::SetModalResult(int AValue)
{
    FModalResult = AValue;
    // cMrNone is merely stored; another value ends the form, but only inside ShowModal.
    if (FInModal && AValue != cMrNone)
        done(AValue);
}

int TScriptForm::ShowModal()
{
    if (FInModal || isVisible())
        throw EqsError(QStringLiteral("Cannot make a visible window modal"));
    FModalResult = cMrNone;
    PendingError = nullptr;
    // Position: the screen's centre (poScreenCenter, poDesktopCenter) or the
    // active window's (poMainFormCenter, poOwnerFormCenter).
    if (Position >= 4 && Position <= 7) {
        QRect area;
        // Positions 6 and 7 fall back to the screen when no other window is active.
        if (Position >= 6)
            if (QWidget* active = QApplication::activeWindow(); active && active != this)
                area = active->frameGeometry();
        if (area.isEmpty())
            if (QScreen* s = QGuiApplication::primaryScreen())
                area = s->availableGeometry();
        if (!area.isEmpty())
            move(area.center() - rect().center());
    }
    // All of this must be in place before show, which fires OnShow: its routine may set a result,
    // free the form or fail, and each of these relies on the modal state.
    FInModal = true;
    FEnded = false;
    modalForms().push_back(this);
    // The form's own loop rather than QDialog::exec: OnShow may end (or
    // free) the form before any loop runs.
    QPointer<TScriptForm> self(this);
    setWindowModality(Qt::ApplicationModal);
    show();
    if (self && !FEnded) {
        QEventLoop loop;
        FLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The loop is a local variable, so the member must not keep its address; after a deletion
        // there is no member left to write to.
        if (self)
            FLoop = nullptr;
    }
    if (!self)
        return cMrCancel;
    // The modal state is undone before an error is raised, so the form can be shown again
    // afterwards.
    std::erase(modalForms(), this);
    FInModal = false;
    hide();
    setWindowModality(Qt::NonModal);
    if (PendingError) {
        std::exception_ptr e = PendingError;
        PendingError = nullptr;
        std::rethrow_exception(e);
    }
    return FModalResult;
}

void TScriptForm::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    FireEvent(this, "OnShow");
}

void TScriptForm::closeEvent(QCloseEvent* AEvent)
{
    // Closing is the default; the routine refuses it by setting the parameter to cCaNone, and any
    // other value lets the form close.
    std::vector<TqsVariant> action{TqsVariant(int64_t(cCaHide))};
    QPointer<TScriptForm> self(this);
    FireEvent(this, "OnClose", &action);
    // The routine can run a nested event loop in which the form is deleted, so no member may be
    // touched before this check.
    if (!self)
        return;
    if (action[0].ToInt() == cCaNone) {
        AEvent->ignore();
        return;
    }
    AEvent->accept();
    if (FInModal) {
        // A result set beforehand survives the closing; without one, closing counts as cancelling.
        if (FModalResult == cMrNone)
            FModalResult = cMrCancel;
        done(FModalResult);
    }
}

// closeEvent must not pass on to QDialog's version, which calls reject for a visible dialog and
// would lead back here.
void TScriptForm::reject()
{
    // Esc and the window's close button go through OnClose.
    close();
}

} // namespace ScriptWidgets
