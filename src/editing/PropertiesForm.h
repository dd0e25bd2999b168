#pragma once
// The properties dialog: one item of the tree edited on three pages, the
// input grid ("Inputs"), the input form ("Basic", captioned Form) and the
// property grid ("Advanced"). Every edit is applied at once; OK keeps the
// edits as one undo step, Cancel takes every one of them back. The size and
// place of the dialog, its start page per caller and the grid's column
// widths are kept in the settings folder "Properties Dialog".
#include "editing/qvPropertyGrid.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "shell/forms/qvForm.h"
#include "shell/qvIdleEvents.h"

#include <QRect>
#include <QSet>
#include <cstdint>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TqvInputGrid;
class TqvInputPanel;
class TqvPropertyCommands;
class TqvTreeObject;

class TPropertiesForm;

// The property commands of the Advanced page that its keys reach (Ctrl+Up,
// Ctrl+Down, Ctrl+C, Ctrl+V); the unit that builds those commands fills
// them in. An empty one does nothing.
struct TqvPropertyGridCommands
{
    std::function<void(TPropertiesForm*)> MoveUp;
    std::function<void(TPropertiesForm*)> MoveDown;
    std::function<void(TPropertiesForm*)> Copy;
    std::function<void(TPropertiesForm*)> Paste;
};
TqvPropertyGridCommands& PropertyGridCommands();

// The dialog's rectangles, from the remembered Advanced rectangle (L, T, W,
// H, already carried to the dialog's monitor) and the desktop.
struct TPropertiesDialogLayout
{
    // The remembered values with their defaults for a screen.
    static int DefaultLeft(const QRect& AScreen) { return AScreen.width() / 2 - 450; }
    static int DefaultTop(const QRect& AScreen) { return AScreen.height() / 2 - 350; }
    // The Advanced page: the rectangle kept inside the desktop.
    static QRect Advanced(int L, int T, int W, int H, const QRect& ADesktop);
    // The Form page: 520 wide, centred on the Advanced rectangle, its top not
    // above 0.
    static QRect Form(int L, int T, int W, int H, int AHeight);
    // The Inputs page: AWidth wide, at most 500 high, centred on the Advanced
    // rectangle and kept inside the desktop.
    static QRect Inputs(int L, int T, int W, int H, int AWidth, int AHeight, const QRect& ADesktop);
    // Left and top of the Advanced rectangle centred on a dialog at ABounds.
    static QPoint CentredAdvancedCorner(const QRect& ABounds, int W0, int H0);
};

class TPropertiesForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TPropertiesForm(QWidget* APopupParent = nullptr);
    ~TPropertiesForm() override;

    // Shows the item's properties modally; true when confirmed (or when the
    // item suppresses the dialog). ADefaultPageSetting names the caller under
    // which the start page is remembered; empty remembers none.
    static bool Execute(TqvTreeObject* AItem, QWidget* APopupParent, const QString& ADefaultPageSetting);

    // ---- Pages and controls -------------------------------------------------------------
    QStackedWidget* PageControl;
    QWidget* tsInput;
    QWidget* tsBasic;
    QWidget* tsAdvanced;
    QPushButton* btnInput;
    QPushButton* btnBasic;
    QPushButton* btnAdvanced;
    QPushButton* btnShowMeHow;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QFrame* Panel2;
    QFrame* NewFolderPanel;
    QComboBox* cmbNewFolder;
    QToolButton* tbShowMode;
    QToolButton* tbRefresh;
    QLineEdit* txtInheritancePath;
    TqvPropertyGrid* cxTreeList1;
    TqvInputPanel* InputPanel = nullptr;
    TqvInputGrid* InputGrid = nullptr;
    // The Advanced page's toolbar, menus and drag and drop.
    TqvPropertyCommands* Commands = nullptr;

    TqvTreeObject* Item() const { return FItem.Get(); }
    TqvTreeObject* PropertyFolder() const { return FPropertyFolder.Get(); }
    bool ChangesMade = false;
    QString DefaultPageSetting;
    TqvSimplePropertyList* ChangedPropertyList() { return cxTreeList1->ChangedPropertyList(); }
    uint32_t UndoToChangeGroup() const { return FUndoToChangeGroup; }

    // The grid's operations, as the dialog offers them.
    void LoadProperties(TqvTreeObject* AObject, const QString& FocusProp);
    void SetColumns();
    void SetShowMode(TPropertiesShowMode AMode);

    // Makes a page active (as its button does).
    void SetActivePage(QWidget* APage);
    QWidget* ActivePage() const;
    // Confirms as OK does: the confirmation steps, then closes with OK.
    void Confirm();
    // Closing by Cancel, Esc or the window's close box: asks "Do you want to
    // save changes?" when something changed; false when the dialog stays.
    bool CloseQuery();
    // The end of a move or resize by the user: the size and place are kept
    // (not undoably) and posted. Runs a moment after the last move or resize.
    void ExitSizeMove();
    // Reloads the Form page when the item's inputs changed (idle time).
    void ReloadBasicPanels();
    void UpdateActions();

    void Localize() override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectMoved(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormShow();
    void FormClose();
    void PageControlPageChange();
    void LoadBasicPanels();
    void btnOkClick();
    void InputPanelValueChanged(TqvProperty* AProperty);
    void InputGridValueChanged(TqvProperty* AProperty);
    void InputGridItemLoaded();
    void ApplyTypeNow();
    void SetShowMeHow();
    int InputsHeight() const;
    void SetBounds(const QRect& ARect);
    QRect AdvancedRectOnMonitor() const;
    void FillFolderList();
    // AReceiver: the control the key goes to.
    bool KeyPreview(QKeyEvent* AEvent, QWidget* AReceiver);
    void CloseEditors();
    void EndWithResult(int AResult);

    TqvGuardedRef<TqvTreeObject> FItem;
    TqvGuardedRef<TqvTreeObject> FPropertyFolder;
    uint32_t FUndoToChangeGroup = 0;
    // The caller's group that was open when the dialog showed: the dialog's
    // edits join it and the caller posts it.
    uint32_t FCallerGroup = 0;
    QString FCallerGroupName;
    // Properties deleted while the dialog was open (the input grid's list
    // holds plain pointers).
    QSet<TqvObject*> FRemovedProperties;
    TqvEventHandle FReloadOnIdleEvent = 0;
    QTimer* FSizeMoveTimer = nullptr;
    QTimer* FActionsTimer = nullptr;
    int FSettingBounds = 0;
    // The bounds the dialog gave itself last: a move or resize event that
    // only echoes them is no move by the user.
    QRect FLastBounds;
    bool FPageChangeAttached = false;
    bool FShown = false;
    bool FClosing = false;
};

// The properties dialog as the model's property editing.
class TqvPropertiesFormEditing : public IqvPropertyEditing
{
public:
    bool EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting) override;
};
// Installs the properties dialog as the model's property editing.
void InstallPropertyEditing();
