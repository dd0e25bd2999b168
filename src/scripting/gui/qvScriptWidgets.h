#pragma once
// What the script window libraries share: the values scripts hold for
// windows, the run's ownership of what a script makes, events that call
// script routines, and the form class.
//
// A window object reaches scripts as its QObject pointer with a guarded life
// (qsGuardObject): once Qt deletes it (Free, its parent's deletion, the end
// of the run) every value that holds it reads as nil.
#include "platform/scripter/qsEngine.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

#include <exception>
#include <functional>

namespace ScriptWidgets {

// The value of a window object for scripts; nil for null. AClass may be
// null: then the class the object was made as.
TqsVariant ObjectValue(TqsEngine& AEngine, QObject* AObject, TqsClass* AClass = nullptr);
// The live window object of a value; null for nil, freed objects and other
// values.
QObject* ObjectOf(const TqsVariant& AValue);
// The object a method or property is called on, as T; raises a script error
// when it is not one.
template <class T>
T* Self(TqsCallContext& C)
{
    T* t = qobject_cast<T*>(static_cast<QObject*>(C.Instance()));
    if (!t)
        throw EqsError(QStringLiteral("'%1' is not available for this object").arg(C.MemberName()));
    return t;
}

// Makes a window object one of the run's: records its class and engine (for
// its events), guards its life and, when it has no parent, hands it to the
// run to free at its end (the running script's FormList; on an engine
// without a script, the engine's own tracking).
void AdoptRunObject(TqsEngine& AEngine, QObject* AObject, TqsClass* AClass);
// Frees a window object a script frees (Free, Destroy).
void FreeObject(QObject* AObject);

// Events: a script names a routine (a text, or "@Routine" in the
// Pascal-like dialect); nil or an empty text clears it.
void SetEvent(QObject* AObject, const char* AEvent, const TqsVariant& AValue);
QString EventRoutine(const QObject* AObject, const char* AEvent);
// Calls the object's routine for AEvent with Sender and AExtra (by-reference
// parameters write back into AExtra) while its run is in progress. An error
// of the routine ends the innermost modal form of the run, whose ShowModal
// raises it; without one it is shown in a message box.
void FireEvent(QObject* AObject, const char* AEvent, std::vector<TqsVariant>* AExtra = nullptr);

// Defines the property AEvent (OnClick, ...) on a class.
void DefineEvent(TqsClass* AClass, const char* AEvent);

// Making controls: each window class names how its widget is made (the
// owner is the widget's parent, or null); Create and the NewForm functions
// make them through MakeControl, which walks the class's ancestors for a
// maker. A control with an owner stays hidden until a script gives it a
// Parent.
using TControlMaker = std::function<QWidget*(QWidget* AOwner)>;
void RegisterControlMaker(const QString& AClassName, TControlMaker AMaker);
TqsVariant MakeControl(TqsEngine& AEngine, TqsClass* AClass, QWidget* AOwner);
// Places a control on a parent (null: none) as the Parent property does.
void SetParentOf(QWidget* AControl, QWidget* AParent);

// The modal result constants of buttons and forms (mrNone .. mrYesToAll).
constexpr int cMrNone = 0, cMrOk = 1, cMrCancel = 2;

// A script's form: a dialog that answers ShowModal with its ModalResult and
// calls the script's OnShow and OnClose.
class TScriptForm : public QDialog
{
    Q_OBJECT

public:
    explicit TScriptForm(QWidget* AParent = nullptr);
    ~TScriptForm() override;
    // Shows the form modally until a button with a modal result, a
    // ModalResult assignment or closing ends it; raises the error of an
    // event that ended it.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A value other than mrNone ends ShowModal.
    void SetModalResult(int AValue);
    // Sets the result without ending ShowModal (a button's result, before
    // its OnClick may change it).
    void PresetModalResult(int AValue) { FModalResult = AValue; }
    bool InModal() const { return FInModal; }
    // Position (poDesigned .. poOwnerFormCenter) and BorderStyle (bsNone ..
    // bsSizeToolWin), as given.
    int Position = 0;
    int BorderStyle = 2;
    void ApplyBorderStyle();
    // An event's error that ends the modal loop.
    std::exception_ptr PendingError;
    // Ends ShowModal with AResult (also before its loop has started, from
    // OnShow) and hides the form.
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void reject() override;

private:
    int FModalResult = cMrNone;
    bool FInModal = false;
    bool FEnded = false;
    QEventLoop* FLoop = nullptr;
};

// A named integer constant of a library's table.
struct TNamedInt
{
    const char* Name;
    int64_t Value;
};
// Adds every constant of a table to the engine.
template <size_t N>
void AddNamedInts(TqsEngine& AEngine, const TNamedInt (&ATable)[N])
{
    for (const TNamedInt& k : ATable)
        AEngine.AddConstant(QLatin1String(k.Name), TqsVariant(k.Value));
}

// The innermost form in ShowModal that belongs to the run of AEngine; null
// when none.
TScriptForm* InnermostModal(const TqsEngine* AEngine);

} // namespace ScriptWidgets
