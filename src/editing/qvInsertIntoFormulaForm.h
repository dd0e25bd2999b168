#pragma once
// "Insert Into Formula": builds a property reference for a formula. The user
// finds an item in a searchable tree of the open job and of every storage's
// templates, picks one of its properties, and takes the reference relative to
// the edited property's item or by full path.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"
#include "shell/qvSearchMarks.h"

#include <QList>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QPushButton;
class QToolButton;
class TqvcxTreeList;
class TqvcxTreeListNode;
class TqvProperty;

class TInsertIntoFormulaForm : public TqvForm
{
    Q_OBJECT
public:
    // Which properties of the focused item are listed.
    enum TShowMode { smInput, smNormal, smHidden, smAll };

    explicit TInsertIntoFormulaForm(QWidget* AParent = nullptr);
    ~TInsertIntoFormulaForm() override;
    void Localize() override;

    // Shows the picker for a reference to be put into AProperty's formula.
    // On OK true, AResultString holding the full or the relative reference
    // as chosen (empty when no property was picked); on Cancel false and
    // AResultString as it was.
    static bool Execute(TqvProperty* AProperty, QString& AResultString, QWidget* AParent = nullptr);

    TqvProperty* Property() const { return FProperty.Get(); }
    void SetProperty(TqvProperty* AProperty);
    // The reference OK hands back.
    QString ResultString() const;

    // Rebuilds the tree from the job and the storages' templates for the
    // search text.
    void cxTextEdit1PropertiesChange();
    // Lists the focused item's properties that the show mode admits.
    void LoadPropertyList();
    void SetShowMode(TShowMode AMode);
    TShowMode ShowMode() const { return FShowMode; }
    // Makes both references of the property at ARow of the list.
    void cxListBox1Click(int ARow);
    // The property at ARow of the list (nil when none or freed).
    TqvProperty* ListedProperty(int ARow) const;
    const TqvSearchMarks& SearchMarks() const { return FSearchMarks; }

    QWidget* Panel2 = nullptr;
    QLabel* lblSearch = nullptr;
    QLineEdit* cxTextEdit1 = nullptr;
    QToolButton* btnShow = nullptr;
    QMenu* pmShowMode = nullptr;
    QAction* miInputMode = nullptr;
    QAction* miNormalMode = nullptr;
    QAction* miShowHiddenMode = nullptr;
    QAction* miShowAllMode = nullptr;
    TqvcxTreeList* cxTreeList1 = nullptr;
    QListWidget* cxListBox1 = nullptr;
    QRadioButton* rbRelativePath = nullptr;
    QLabel* lblRelativePath = nullptr;
    QRadioButton* rbFullPath = nullptr;
    QLabel* lblFullPath = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void AddChildren(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, QList<TqvcxTreeListNode*>& AMatched);

    TqvGuardedRef<TqvProperty> FProperty;
    QString FRelativePage;
    QString FFullPath;
    TShowMode FShowMode = smNormal;
    QList<TqvGuardedRef<TqvProperty>> FListed;
    TqvSearchMarks FSearchMarks;
};
