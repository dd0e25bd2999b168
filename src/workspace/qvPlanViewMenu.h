#pragma once
// The plan view's popup menu and keys: a right click opens the menu on the
// object under the pointer (the tag object); its items and the view's keys
// edit, delete, copy, paste, break and lock what is selected on the shown
// page. Dialogs are in workspace/gui.
#include "base/qvWindows.h"
#include "model/qvObjectGuard.h"

#include <QObject>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class TImageForm;
class TqvObject;
class TqvPage;
class TqvSimpleTreeObjectList;

class TqvPlanViewMenu : public QObject
{
    Q_OBJECT
public:
    // The items in menu order (separators included).
    enum TItem {
        miNewTab, miProperties, miHide, miMove, miClosed, miLocked, miShowLabel, miShowLegend, miSep1,
        miAddMorePoints, miNewSection, miSubtractFromSection, miContinueAutocounting, miSep2, miCopy, miPaste, miSep3,
        miDeletePoint, miDelete, miBreak, miSep4, miAddPoint, miAddArcPoint, miSep5, miStop, miOrder, miArcPoint,
        miArcProperties, miEditHyperlink, miSendData, miGoToEstimating, miGoToSummary, miContinueWith, miSep6, miUndo, miRedo,
        miSep7, miBringToFront, miSendToBack, miSendArea, miSendLinear, miSendCount, miSendQty, miItemCount
    };

    explicit TqvPlanViewMenu(TImageForm* AView);
    ~TqvPlanViewMenu() override;

    QMenu* Menu() const { return FMenu; }
    QAction* Item(TItem AItem) const { return FItems[AItem]; }
    TqvObject* TagObject() const { return FTag.Get(); }
    void SetTagObject(TqvObject* AObject) { FTag = AObject; }
    // Captions from the localization ids.
    void Localize();
    // The opening step: which items show, checks, captions, script items.
    void Prepare();
    // Opening "Send Data": the captions become the quantities of the page's
    // focused object (a section stands for its takeoff item).
    void PrepareSendData();
    // Sets the tag, prepares and pops the menu up at the screen point.
    void Popup(const QPoint& AGlobalPos, TqvObject* ATag);

    // ---- Commands (AFromMenu: log the menu's line) -------------------------------------
    void Copy(bool AFromMenu);
    void Paste(bool AFromMenu);
    void DeleteObjects(bool AFromMenu);
    void DeletePoints(bool AFromMenu);
    void BreakLine();
    void NewSection(bool AFromMenu);
    void AddPointOnEdge(bool AArc);
    void ArcPoint();
    void ContinueWith();

    // The view's keys; true when the key was used.
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled);
    void ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled);

private:
    TqvPage* Page() const;
    void Trigger(TItem AItem);
    void MoveByKey(int AKey);
    bool ViewFocused() const;
    bool IsActiveView() const;
    bool ParentFormActive() const;
    // The shortcut is one of the two magnifier hot keys.
    static bool IsMagnifierHotKey(int AShortcut);

    TImageForm* FView;
    QMenu* FMenu;
    QMenu* FOrderMenu;
    QMenu* FSendDataMenu;
    QAction* FItems[miItemCount] = {};
    TqvGuardedRef<TqvObject> FTag;
};

// The menu of the plan view; nil for another widget.
TqvPlanViewMenu* PlanViewMenuOf(TImageForm* AView);
