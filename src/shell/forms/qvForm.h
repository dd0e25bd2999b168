#pragma once
// The base of every window and the form broadcaster. Forms never own model
// objects; they follow the model through the one TqvFormList, which holds
// every live TqvForm and calls the matching notification on each. The model
// reaches it through IqvFormBroadcaster (model/qvServices.h).
#include "model/qvServices.h"
#include "pages/qvDrawObjects.h"

#include <QEvent>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class QImage;
class QScreen;
class TImageForm;
class TMouseAction;
class TqvAlias;
class TqvObject;
class TqvPage;
class TqvProperty;
class TqvRibbon;
class TqvSimpleTreeObjectList;
class TqvTreeObject;

// Converts a point of a page image to a point of a plan view's buffer.
using TConvertPointsFunc = std::function<QPointF(const QPointF&)>;

// Form messages posted to every form are numbered from here.
constexpr int QVFM_FORMMESSAGEBASE = 1174;

// A message posted to forms (TqvFormList::PostMessage); forms that expect
// one handle it in their event().
class TqvFormMessageEvent : public QEvent
{
public:
    TqvFormMessageEvent(int AMsg, qintptr AWParam, qintptr ALParam)
        : QEvent(EventType()), Msg(AMsg), WParam(AWParam), LParam(ALParam) {}
    static QEvent::Type EventType();
    int Msg;
    qintptr WParam;
    qintptr LParam;
};

class TqvForm : public QWidget
{
    Q_OBJECT
public:
    explicit TqvForm(QWidget* AParent = nullptr, Qt::WindowFlags AFlags = {});
    ~TqvForm() override;

    // A constructor cannot call a descendant's overrides, so the second
    // construction step (Localize, then the colour scheme) runs here: Create
    // calls it, and a form shown without it runs it before it first shows.
    void AfterConstruction();
    template <class T, class... A>
    static T* Create(A&&... AArgs)
    {
        T* form = new T(std::forward<A>(AArgs)...);
        form->AfterConstruction();
        return form;
    }

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    // While above 0, showing or hiding the form is held and done once the
    // count returns to 0.
    bool DisableShowingChanged() const { return FDisableShowingChangedCount > 0; }
    void SetDisableShowingChanged(bool AValue);

    // The first direct child that is a ribbon, or nil.
    TqvRibbon* GetRibbon() const;
    // Selects the ribbon tab whose caption equals ACaption exactly.
    void SetActiveRibbonTab(const QString& ACaption);
    // Moves the form by the offset between its screen and AScreen.
    void MoveToMonitor(QScreen* AScreen);
    // True while the destructor runs.
    bool Destroying() const { return FDestroying; }

    // Shows the form modally and returns its modal result once it is hidden.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // Sets the result; any value but 0 hides a form shown modally.
    void SetModalResult(int AResult);

    // ---- Notifications, in slot order; the base does nothing. -------------------
    virtual void ObjectDeleting(TqvObject* AObject) {}
    virtual void ObjectSelectedChanged(TqvObject* AObject) {}
    virtual void ObjectUnloaded(TqvTreeObject* AObject) {}
    virtual void ObjectChanged(TqvObject* AObject) {}
    virtual void MouseActionStarted(TMouseAction* AMouseAction) {}
    virtual void MouseActionEnded(TMouseAction* AMouseAction) {}
    virtual void ActiveImageFormChanged(TImageForm* AImageForm) {}
    virtual void ActivePageChanged(TqvPage* APage) {}
    virtual void AliasLinked(TqvAlias* AAlias) {}
    virtual void AliasUnLinked(TqvAlias* AAlias) {}
    virtual void ObjectAdded(TqvObject* AObject) {}
    virtual void ObjectRemoved(TqvObject* AObject) {}
    virtual void SettingChanged(TqvProperty* AProp) {}
    virtual void DoBeginUpdate() {}
    virtual void DoEndUpdate() {}
    virtual void ObjectMoved(TqvObject* AObject) {}
    virtual void ObjectOrderChanged(TqvObject* AObject) {}
    // Sets "btnOk", "btnCancel" and a wizard's buttons; overrides call it first.
    virtual void Localize();
    virtual void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) {}
    virtual void ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled) {}
    virtual void RecordingModeChanged(TqvRecordMode AMode) {}
    virtual void AppClosing() {}
    virtual void FormClosing(TqvForm* AForm) {}
    virtual void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConverter) {}
    virtual void RefreshForm() {}
    virtual bool GetSelectedObject(TqvTreeObject*& AObject) { return false; }
    virtual bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) { return false; }

    void setVisible(bool AVisible) override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    // Esc that no control took closes a form shown modally, as its Cancel
    // button does ("btnCancel") or else as its window's close button.
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    int32_t FUpdateCount = 0;
    int32_t FDisableShowingChangedCount = 0;
    bool FNeedsShowingChange = false;
    bool FHeldVisible = false;
    bool FConstructed = false;
    bool FDestroying = false;
    bool FInModalList = false;
    int FModalResult = 0;
    class QEventLoop* FModalLoop = nullptr;
};

// A plain list of forms; owns nothing.
class TqvSimpleFormList
{
public:
    void Add(TqvForm* AForm) { FList.append(AForm); }
    void Delete(TqvForm* AForm) { FList.removeOne(AForm); }
    TqvForm* GetItem(int AIndex) const { return FList.value(AIndex); }
    int IndexOf(TqvForm* AForm) const { return int(FList.indexOf(AForm)); }
    int Count() const { return int(FList.size()); }
    TqvForm* Last() const { return FList.isEmpty() ? nullptr : FList.last(); }

private:
    QList<TqvForm*> FList;
};

// The form broadcaster: every live TqvForm in creation order.
class TqvFormList : public IqvFormBroadcaster
{
public:
    ~TqvFormList() override;

    int Count() const { return int(FForms.size()); }
    TqvForm* GetItem(int AIndex) const { return FForms.value(AIndex); }
    int IndexOf(TqvForm* AForm) const { return int(FForms.indexOf(AForm)); }
    void Add(TqvForm* AForm);
    void Remove(TqvForm* AForm);

    // ---- Notifications from the model ------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectDeleting(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void ObjectUnloaded(TqvObject* AObject) override;
    void AliasLinked(TqvObject* AAlias) override;
    void AliasUnLinked(TqvObject* AAlias) override;
    void SettingChanged(TqvObject* AProperty) override;
    void RefreshForms() override;
    void Localize() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void LockMessages(bool ALock) override;
    TqvObject* SelectedObject() override;
    QString ActiveFormClassName() override;
    int PlanViewsShowing(TqvObject* APage) override;

    // ---- Notifications from the shell and the workspace -----------------------
    void ActiveImageFormChanged(TImageForm* AImageForm);
    void ActivePageChanged(TqvPage* APage);
    void MouseActionStarted(TMouseAction* AMouseAction);
    void MouseActionEnded(TMouseAction* AMouseAction);
    void RecordingModeChanged(TqvRecordMode AMode);
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled);
    void ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled);
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConverter);
    void FormClosing(TqvForm* AForm);
    void AppClosing();
    // Posts the message to every form as a TqvFormMessageEvent.
    void PostMessage(int AMsg, qintptr AWParam, qintptr ALParam);

    // ---- Queries -------------------------------------------------------------------
    bool MessagesLocked() const { return FLockMessageCount > 0; }
    bool RefreshingForms() const { return FRefreshingForms; }
    // The nearest form (a TqvForm, or else the window) holding the focused
    // control; the active window when nothing has focus.
    static QWidget* ActiveForm();
    // The form shown modally last, or nil.
    static TqvForm* GetModalForm();
    bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) override;
    // The first form whose class is exactly AClass.
    TqvForm* FindByClass(const QMetaObject& AClass) const;
    // The first form named AName (ignoring case) that inherits AClass (any
    // class when nil).
    TqvForm* FindByName(const QString& AName, const QMetaObject* AClass = nullptr) const;

    static void BeginMonitorList(TqvSimpleObjectList* AList) { ::BeginMonitorList(AList); }
    static void EndMonitorList(TqvSimpleObjectList* AList) { ::EndMonitorList(AList); }

    // How the plan view tells which page a plan-view form shows.
    void SetPlanViewPageSource(std::function<TqvObject*(TqvForm*)> ASource) { FPlanViewPage = std::move(ASource); }

private:
    // Live forms at the start of a broadcast; a form freed on the way is
    // skipped, one created on the way gets nothing.
    QList<QPointer<TqvForm>> Snapshot(bool ALastToFirst) const;
    bool Live(const QPointer<TqvForm>& AForm) const;
    template <class F>
    void Walk(bool ALastToFirst, F AFunc);

    QList<TqvForm*> FForms;
    int32_t FLockMessageCount = 0;
    bool FRefreshingForms = false;
    std::function<TqvObject*(TqvForm*)> FPlanViewPage;
};

// The broadcaster; nil before InstallFormList (the first form installs one).
TqvFormList* FormList();
// Creates the broadcaster when there is none and makes it the model's.
TqvFormList* InstallFormList();
// Frees the broadcaster and removes it from the model.
void FreeFormList();

// The forms in the order the user last focused them; the latest is last.
const QList<TqvForm*>& FocusFormStack();
// The forms now shown modally, in the order they were shown.
TqvSimpleFormList& qvModalFormList();
