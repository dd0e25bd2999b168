/*
 * Keeps a process-wide list of the program's forms and passes model and program events on to them.
 * A form enters the list in its constructor, which also creates the list and makes it the model's
 * broadcaster if there is none yet, and leaves it in its destructor. Each broadcast walks a copy
 * of the list and skips forms that died on the way, so handlers may create or free forms. Beside
 * the list stand a focus stack, which decides whose selection counts, and a list of the modal
 * forms showing. A form also runs its own modal loop, which ends when the form is hidden.
 */
#include "shell/forms/qvForm.h"

#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvObjects.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/forms/ControlHelpers.h"
#include "shell/forms/qvRibbon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWizard>

namespace {
// Null before the first form and again after FreeFormList. Forms can outlive the list, so their
// destructor and closeEvent test it first.
TqvFormList* gFormList = nullptr;

// Ordered from least to most recently focused; the last entry is the current one.
QList<TqvForm*>& focusStack()
{
    static QList<TqvForm*> stack;
    return stack;
}

// The nearest TqvForm at or above the widget.
TqvForm* nearestForm(QWidget* AWidget)
{
    for (QWidget* w = AWidget; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TqvForm*>(w))
            return f;
    return nullptr;
}

// A form that takes the focus goes to the top of the focus stack.
void watchFocus()
{
    static bool installed = false;
    // Without an application object the flag stays false, so the next form constructed tries
    // again.
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* ANow) {
        // Focus that goes nowhere, or to a widget outside the forms, leaves the stack as it is, so
        // the last used form stays on top.
        if (TqvForm* f = nearestForm(ANow)) {
            // Removing first keeps a form in the stack once: with A, B, C in it, focusing A gives
            // B, C, A.
            focusStack().removeOne(f);
            focusStack().append(f);
        }
    });
}

TqvSettings* settingsObject() { return Settings(); }
}

QEvent::Type TqvFormMessageEvent::EventType()
{
    // The static reserves one event number on the first call; registering anew per call would give
    // messages that no receiver could recognise.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// ---- TqvForm -------------------------------------------------------------------

TqvForm::TqvForm(QWidget* AParent, Qt::WindowFlags AFlags) : QWidget(AParent, AFlags)
{
    // The form is listed before the constructors of derived classes run, so a broadcast sent
    // during those already finds it.
    InstallFormList()->Add(this);
    watchFocus();
}

TqvForm::~TqvForm()
{
    // Derived destructors have finished by now. Leaving the three lists here keeps later walks,
    // selection queries and modal look-ups from meeting a dangling pointer.
    FDestroying = true;
    if (gFormList)
        gFormList->Remove(this);
    focusStack().removeOne(this);
    qvModalFormList().Delete(this);
}

void TqvForm::AfterConstruction()
{
    // Runs once, from whichever comes first: an explicit call after construction or the first
    // showing. It can't be part of the constructor because the child controls and the ribbon it
    // looks for are made by derived classes.
    if (FConstructed)
        return;
    FConstructed = true;
    Localize();
    TqvSettings* s = settingsObject();
    TqvProperty* scheme = s ? s->Properties()->ByName(QStringLiteral("Color Scheme")) : nullptr;
    if (TqvRibbon* ribbon = GetRibbon())
        ribbon->SetColorSchemeName(
            s ? s->Properties()->GetValueStringFlat(QStringLiteral("COLORSCHEME"), QStringLiteral("Black"))
              : QStringLiteral("Black"));
    // The new form missed earlier setting broadcasts, so it is told the colour scheme as if that
    // had just changed.
    if (scheme)
        SettingChanged(scheme);
}

void TqvForm::BeginUpdate()
{
    // Calls nest; DoBeginUpdate runs for the outermost one, when the count goes from 0 to 1.
    if (++FUpdateCount == 1)
        DoBeginUpdate();
}

void TqvForm::EndUpdate()
{
    if (--FUpdateCount == 0)
        DoEndUpdate();
    // An EndUpdate without its BeginUpdate takes the count to -1. Resetting it to 0 lets the next
    // BeginUpdate reach 1 again and do its work.
    if (FUpdateCount < 0)
        FUpdateCount = 0;
}

// Counts nested requests to hold back showing and hiding. While the count is above 0, setVisible
// merely records the wanted state; a surplus release is ignored.
void TqvForm::SetDisableShowingChanged(bool AValue)
{
    if (AValue) {
        ++FDisableShowingChangedCount;
        return;
    }
    if (FDisableShowingChangedCount > 0)
        --FDisableShowingChangedCount;
    // The last release replays the final request alone: after hide, show, hide the form is hidden
    // once. The count is already 0 here, so setVisible goes through.
    if (FDisableShowingChangedCount == 0 && FNeedsShowingChange) {
        FNeedsShowingChange = false;
        setVisible(FHeldVisible);
    }
}

void TqvForm::setVisible(bool AVisible)
{
    if (FDisableShowingChangedCount > 0) {
        FNeedsShowingChange = true;
        FHeldVisible = AVisible;
        return;
    }
    // Captions and colour scheme are set before the form is first seen, even if its creator never
    // called AfterConstruction.
    if (AVisible && !FConstructed)
        AfterConstruction();
    QWidget::setVisible(AVisible);
}

TqvRibbon* TqvForm::GetRibbon() const
{
    // Looks at direct children; a ribbon nested in a panel isn't found.
    for (QObject* o : children())
        if (auto* r = qobject_cast<TqvRibbon*>(o))
            return r;
    return nullptr;
}

void TqvForm::SetActiveRibbonTab(const QString& ACaption)
{
    TqvRibbon* ribbon = GetRibbon();
    if (!ribbon)
        return;
    for (int i = 0; i < ribbon->TabCount(); ++i)
        if (ribbon->TabCaption(i) == ACaption) {
            ribbon->SetActiveTab(i);
            return;
        }
}

void TqvForm::MoveToMonitor(QScreen* AScreen)
{
    QScreen* own = screen();
    if (!AScreen || !own || own == AScreen)
        return;
    // Keeps the offset from the screen's corner: a form at (100, 50) on a screen at (0, 0) goes to
    // (2020, 50) on a screen at (1920, 0).
    const QPoint delta = AScreen->geometry().topLeft() - own->geometry().topLeft();
    move(pos() + delta);
}

void TqvForm::Localize()
{
    if (QWidget* ok = FindControl(this, QStringLiteral("btnOk")))
        SetCaption(ok, gsOk);
    if (QWidget* cancel = FindControl(this, QStringLiteral("btnCancel")))
        SetCaption(cancel, gsCancel);
    QList<QWizard*> wizards = findChildren<QWizard*>();
    if (auto* self = qobject_cast<QWizard*>(static_cast<QWidget*>(this)))
        wizards.prepend(self);
    for (QWizard* w : wizards) {
        w->setButtonText(QWizard::CancelButton, gsCancel);
        w->setButtonText(QWizard::BackButton, gsBack);
        w->setButtonText(QWizard::NextButton, gsNext);
        w->setButtonText(QWizard::FinishButton, gsFinish);
    }
}

// Blocks until the form is hidden or freed and returns the result set meanwhile, or 0 when it was
// freed or no result was set.
int TqvForm::ShowModal()
{
    FModalResult = 0;
    // Must come before show: Qt applies modality when the window is shown, and showEvent checks it
    // to enter the form in the modal list.
    setWindowModality(Qt::ApplicationModal);
    QPointer<TqvForm> self(this);
    QEventLoop loop;
    // Hiding the form (or freeing it) ends the modal loop.
    auto c = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    // Showing can run code that hides or frees the form again. The loop must not start then,
    // because the hide that should end it has already happened.
    if (self && isVisible()) {
        FModalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
    }
    // From here on a freed form's members must not be touched.
    if (!self)
        return 0;
    disconnect(c);
    // The loop is a local of this call, so the pointer is cleared before the hide below can reach
    // it through hideEvent.
    FModalLoop = nullptr;
    if (isVisible())
        hide();
    setWindowModality(Qt::NonModal);
    return FModalResult;
}

void TqvForm::SetModalResult(int AResult)
{
    // A non-zero result hides the form, hideEvent quits the loop and ShowModal returns the value;
    // 0 leaves it open. Hiding sends no close event, so FormClosing isn't broadcast on this path.
    FModalResult = AResult;
    if (AResult != 0 && FModalLoop)
        hide();
}

void TqvForm::keyPressEvent(QKeyEvent* AEvent)
{
    // Escape goes through the cancel button when it can be pressed, so that its handler runs;
    // otherwise the form is closed like a window.
    if (FModalLoop && AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        auto* cancel = findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
        if (cancel && cancel->isVisible() && cancel->isEnabled())
            cancel->click();
        else
            close();
        return;
    }
    // Enter that no control took presses the modal form's default button,
    // as in a dialog.
    if (FModalLoop && (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The window check leaves out default buttons of other windows that are children of this
        // form.
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible() && b->isEnabled() && b->window() == this) {
                b->click();
                return;
            }
    }
    QWidget::keyPressEvent(AEvent);
}

void TqvForm::closeEvent(QCloseEvent* AEvent)
{
    // Sent before the base class handles the event, while the form is still listed, so the closing
    // form hears of it too.
    if (gFormList)
        gFormList->FormClosing(this);
    QWidget::closeEvent(AEvent);
}

void TqvForm::showEvent(QShowEvent* AEvent)
{
    // Show events can repeat without a hide by the program, so the flag prevents a second entry.
    // Docked forms aren't windows and stay out.
    if (isWindow() && isModal() && !FInModalList) {
        qvModalFormList().Add(this);
        FInModalList = true;
    }
    QWidget::showEvent(AEvent);
}

void TqvForm::hideEvent(QHideEvent* AEvent)
{
    if (FInModalList) {
        qvModalFormList().Delete(this);
        FInModalList = false;
    }
    if (FModalLoop)
        FModalLoop->quit();
    QWidget::hideEvent(AEvent);
}

// ---- TqvFormList ---------------------------------------------------------------

TqvFormList::~TqvFormList()
{
    if (gFormList == this)
        gFormList = nullptr;
}

void TqvFormList::Add(TqvForm* AForm)
{
    // A form listed twice would get each broadcast twice.
    if (!FForms.contains(AForm))
        FForms.append(AForm);
}

void TqvFormList::Remove(TqvForm* AForm) { FForms.removeOne(AForm); }

// The guarded pointers turn null when a form is freed during a walk. Forms created during it
// aren't in the copy and miss that message.
QList<QPointer<TqvForm>> TqvFormList::Snapshot(bool ALastToFirst) const
{
    QList<QPointer<TqvForm>> r;
    r.reserve(FForms.size());
    for (TqvForm* f : FForms)
        r.append(f);
    if (ALastToFirst)
        std::reverse(r.begin(), r.end());
    return r;
}

bool TqvFormList::Live(const QPointer<TqvForm>& AForm) const
{
    // A form leaves the list at the start of its destructor; the pointer
    // clears only at the end of it.
    return AForm && FForms.contains(AForm.data());
}

template <class F>
void TqvFormList::Walk(bool ALastToFirst, F AFunc)
{
    for (const QPointer<TqvForm>& f : Snapshot(ALastToFirst))
        if (Live(f))
            AFunc(f.data());
}

namespace {
bool jobBusy() { return StartingUp || LoadingJob; } // UnLoadingJob is never set in the model
}

void TqvFormList::ObjectAdded(TqvObject* AObject)
{
    // Messages that arrive while locked or loading are dropped, not queued; forms must catch up by
    // other means, such as RefreshForms.
    if (MessagesLocked() || jobBusy())
        return;
    Walk(false, [&](TqvForm* f) { f->ObjectAdded(AObject); });
}

void TqvFormList::ObjectRemoved(TqvObject* AObject)
{
    if (MessagesLocked() || FinalizingRoot || jobBusy())
        return;
    Walk(true, [&](TqvForm* f) { f->ObjectRemoved(AObject); });
}

void TqvFormList::ObjectChanged(TqvObject* AObject)
{
    if (MessagesLocked() || FinalizingRoot || jobBusy())
        return;
    Walk(false, [&](TqvForm* f) { f->ObjectChanged(AObject); });
}

void TqvFormList::ObjectOrderChanged(TqvObject* AObject)
{
    if (MessagesLocked() || jobBusy())
        return;
    Walk(false, [&](TqvForm* f) { f->ObjectOrderChanged(AObject); });
}

void TqvFormList::ObjectDeleting(TqvObject* AObject)
{
    // The model has already dropped the object from the monitored lists
    // (NotifyObjectDeleting), locked or not.
    if (FinalizingRoot || MessagesLocked())
        return;
    Walk(true, [&](TqvForm* f) {
        if (!f->Destroying())
            f->ObjectDeleting(AObject);
    });
}

void TqvFormList::ObjectUnloaded(TqvObject* AObject)
{
    if (MessagesLocked())
        return;
    // An object of another class arrives at the forms as null.
    auto* tree = dynamic_cast<TqvTreeObject*>(AObject);
    Walk(true, [&](TqvForm* f) { f->ObjectUnloaded(tree); });
}

void TqvFormList::ObjectSelectedChanged(TqvObject* AObject)
{
    if (MessagesLocked())
        return;
    Walk(false, [&](TqvForm* f) { f->ObjectSelectedChanged(AObject); });
}

void TqvFormList::AliasLinked(TqvObject* AAlias)
{
    if (MessagesLocked())
        return;
    auto* alias = dynamic_cast<TqvAlias*>(AAlias);
    Walk(true, [&](TqvForm* f) { f->AliasLinked(alias); });
}

void TqvFormList::AliasUnLinked(TqvObject* AAlias)
{
    if (MessagesLocked())
        return;
    auto* alias = dynamic_cast<TqvAlias*>(AAlias);
    Walk(true, [&](TqvForm* f) { f->AliasUnLinked(alias); });
}

void TqvFormList::SettingChanged(TqvObject* AProperty)
{
    if (MessagesLocked())
        return;
    auto* prop = dynamic_cast<TqvProperty*>(AProperty);
    // Ribbons are recoloured before any form hears of the change, so SettingChanged handlers
    // already find the new scheme.
    if (prop && prop->GetName().compare(QLatin1String("Color Scheme"), Qt::CaseInsensitive) == 0) {
        const QString scheme = prop->ResultAsString();
        Walk(false, [&](TqvForm* f) {
            if (TqvRibbon* r = f->GetRibbon())
                r->SetColorSchemeName(scheme);
        });
    }
    Walk(false, [&](TqvForm* f) { f->SettingChanged(prop); });
}

void TqvFormList::ActiveImageFormChanged(TImageForm* AImageForm)
{
    if (MessagesLocked())
        return;
    Walk(false, [&](TqvForm* f) { f->ActiveImageFormChanged(AImageForm); });
}

void TqvFormList::ActivePageChanged(TqvPage* APage)
{
    if (MessagesLocked())
        return;
    Walk(false, [&](TqvForm* f) { f->ActivePageChanged(APage); });
}

void TqvFormList::MouseActionStarted(TMouseAction* AMouseAction)
{
    if (MessagesLocked())
        return;
    Walk(false, [&](TqvForm* f) { f->MouseActionStarted(AMouseAction); });
}

void TqvFormList::MouseActionEnded(TMouseAction* AMouseAction)
{
    if (MessagesLocked())
        return;
    Walk(false, [&](TqvForm* f) { f->MouseActionEnded(AMouseAction); });
}

void TqvFormList::RecordingModeChanged(TqvRecordMode AMode)
{
    // Unlike most broadcasts, this one is sent even while messages are locked.
    Walk(false, [&](TqvForm* f) { f->RecordingModeChanged(AMode); });
}

void TqvFormList::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    if (MessagesLocked())
        return;
    // The active form gets the key first, then the other enabled forms in creation order until one
    // sets Handled.
    auto* active = qobject_cast<TqvForm*>(ActiveForm());
    if (active && active->isEnabled() && FForms.contains(active))
        active->ProcessKeyDown(AKey, AShift, Handled);
    if (Handled)
        return;
    for (const QPointer<TqvForm>& f : Snapshot(false)) {
        // The active form has had its turn, and an earlier handler may have freed this one.
        if (!Live(f) || f.data() == active || !f->isEnabled())
            continue;
        f->ProcessKeyDown(AKey, AShift, Handled);
        if (Handled)
            return;
    }
}

void TqvFormList::ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled)
{
    if (MessagesLocked())
        return;
    auto* active = qobject_cast<TqvForm*>(ActiveForm());
    if (active && active->isEnabled() && FForms.contains(active))
        active->ProcessKeyUp(AKey, AShift, Handled);
    if (Handled)
        return;
    for (const QPointer<TqvForm>& f : Snapshot(false)) {
        if (!Live(f) || f.data() == active || !f->isEnabled())
            continue;
        f->ProcessKeyUp(AKey, AShift, Handled);
        if (Handled)
            return;
    }
}

void TqvFormList::RefreshForms()
{
    // A refresh requested from within a RefreshForm handler is dropped, which stops endless
    // recursion.
    if (MessagesLocked() || jobBusy() || FRefreshingForms)
        return;
    FRefreshingForms = true;
    // Clears the flag on leaving, also when a handler throws; otherwise no later refresh would
    // run.
    struct TGuard
    {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FRefreshingForms};
    Walk(false, [](TqvForm* f) { f->RefreshForm(); });
}

void TqvFormList::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConverter)
{
    // Forms draw in creation order, so a later form paints over an earlier one.
    Walk(false, [&](TqvForm* f) { f->DrawOnBuffer(ABuffer, AConverter); });
}

void TqvFormList::Localize()
{
    Walk(false, [](TqvForm* f) { f->Localize(); });
}

void TqvFormList::BeginUpdate()
{
    Walk(false, [](TqvForm* f) { f->BeginUpdate(); });
}

void TqvFormList::EndUpdate()
{
    // A form created since BeginUpdate gets an unmatched call here, which the reset in its own
    // EndUpdate absorbs.
    Walk(false, [](TqvForm* f) { f->EndUpdate(); });
}

void TqvFormList::FormClosing(TqvForm* AForm)
{
    Walk(false, [&](TqvForm* f) { f->FormClosing(AForm); });
}

void TqvFormList::AppClosing()
{
    Walk(false, [](TqvForm* f) { f->AppClosing(); });
}

void TqvFormList::PostMessage(int AMsg, qintptr AWParam, qintptr ALParam)
{
    Walk(false, [&](TqvForm* f) {
        // Qt takes ownership of a posted event, so each form needs its own. Delivery happens
        // later, from the event loop.
        QCoreApplication::postEvent(f, new TqvFormMessageEvent(AMsg, AWParam, ALParam));
    });
}

void TqvFormList::LockMessages(bool ALock)
{
    // Locks nest, so messages flow again after as many unlocks as locks; extra unlocks do nothing.
    if (ALock)
        ++FLockMessageCount;
    else if (FLockMessageCount > 0)
        --FLockMessageCount;
}

QWidget* TqvFormList::ActiveForm()
{
    // With a focused widget the result is the nearest form around it, which may be docked inside a
    // window, or else the window itself. Callers must expect a widget that isn't a TqvForm.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return QApplication::activeWindow();
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (qobject_cast<TqvForm*>(w) || w->isWindow())
            return w;
    return nullptr;
}

TqvForm* TqvFormList::GetModalForm() { return qvModalFormList().Last(); }

TqvObject* TqvFormList::SelectedObject()
{
    // Asks the most recently focused form first and goes back until one has a selection. It loops
    // over a copy and checks the live stack each time, because asking a form may free another.
    const QList<TqvForm*> stack = focusStack();
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        TqvTreeObject* o = nullptr;
        if (focusStack().contains(stack[i]) && stack[i]->GetSelectedObject(o))
            return o;
    }
    return nullptr;
}

bool TqvFormList::GetSelectedObjects(TqvSimpleTreeObjectList* AList)
{
    const QList<TqvForm*> stack = focusStack();
    for (qsizetype i = stack.size() - 1; i >= 0; --i)
        if (focusStack().contains(stack[i]) && stack[i]->GetSelectedObjects(AList))
            return true;
    return false;
}

QString TqvFormList::ActiveFormClassName()
{
    QWidget* f = ActiveForm();
    return f ? QString::fromLatin1(f->metaObject()->className()) : QString();
}

int TqvFormList::PlanViewsShowing(TqvObject* APage)
{
    // Without the callback that tells a form's page, nothing can be counted.
    if (!FPlanViewPage)
        return 0;
    int n = 0;
    for (TqvForm* f : FForms)
        if (qstrcmp(f->metaObject()->className(), "TImageForm") == 0 && FPlanViewPage(f) == APage)
            ++n;
    return n;
}

TqvForm* TqvFormList::FindByClass(const QMetaObject& AClass) const
{
    // Matches the exact class; a form of a derived class isn't found. FindByName, in contrast,
    // accepts derived classes.
    for (TqvForm* f : FForms)
        if (f->metaObject() == &AClass)
            return f;
    return nullptr;
}

TqvForm* TqvFormList::FindByName(const QString& AName, const QMetaObject* AClass) const
{
    for (TqvForm* f : FForms)
        if (f->objectName().compare(AName, Qt::CaseInsensitive) == 0
            && (!AClass || f->metaObject()->inherits(AClass)))
            return f;
    return nullptr;
}

// ---- Globals -------------------------------------------------------------------

TqvFormList* FormList() { return gFormList; }

TqvFormList* InstallFormList()
{
    if (!gFormList)
        gFormList = new TqvFormList;
    // A broadcaster that is already set stays in place.
    if (!qvFormList())
        SetFormBroadcaster(gFormList);
    return gFormList;
}

void FreeFormList()
{
    if (!gFormList)
        return;
    // The model must let go of the list before it is deleted, or its next notification would go to
    // freed memory. Another broadcaster is left alone.
    if (qvFormList() == gFormList)
        SetFormBroadcaster(nullptr);
    delete gFormList;
    gFormList = nullptr;
}

const QList<TqvForm*>& FocusFormStack() { return focusStack(); }

TqvSimpleFormList& qvModalFormList()
{
    static TqvSimpleFormList list;
    return list;
}
