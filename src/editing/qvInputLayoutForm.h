#pragma once
// "Form Layout": arranges an item's input form (order, shared rows, units
// boxes, tabs) with a live preview; OK stores the layout in the item's
// hidden "Form Layout" property, Cancel gives every property back the
// layout values it had when the dialog opened.
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvInputPanel;
class TqvTreeObject;

class TInputLayoutForm : public QDialog
{
    Q_OBJECT
public:
    enum { ciName = 0, ciShowUnits = 1, ciSameRow = 2, ciFormTab = 3 };

    TInputLayoutForm(TqvTreeObject* AObject, QWidget* AParent = nullptr);
    ~TInputLayoutForm() override;

    // Shows the dialog for the item; true when it closed with OK, by which
    // time the "Form Layout" property has been written.
    static bool Execute(TqvTreeObject* AObject);

    QTreeWidget* tlLayout = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnShowMeHow = nullptr;
    TqvInputPanel* InputPanel = nullptr;

    void LoadTree();
    void btnUpClick();
    void btnDownClick();
    void btnOkClick();
    void reject() override;

private:
    void MoveFocused(int ADelta);
    void tlLayoutNodeChanged(QTreeWidgetItem* ANode, int AColumn);
    TqvProperty* NodeProperty(QTreeWidgetItem* ANode) const;
    void ReloadPreview();

    TqvTreeObject* FObject;
    TqvSimplePropertyList FInputProperties{true};
    // The layout values every property had when the dialog opened.
    std::vector<std::pair<TqvGuardedRef<TqvProperty>, TqvFormLayoutData>> FOriginal;
    bool LoadingTree = false;
};
