#pragma once
// "Overlay": the two-page wizard that makes a new overlay on the active
// page: a standard overlay (another page drawn over it like a transparency,
// in a colour) or a comparative one (additions red, deletions blue). The
// second page picks the overlay page from a searchable tree of the job's
// pages; a balloon points at what is missing until a page and a name are
// given.
#include "base/qvBaseServices.h"
#include "shell/forms/qvForm.h"

#include <QHash>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWizard;
class QWizardPage;
class TqvColorEdit;
class TqvOverlay;
class TqvTreeObject;

class TOverlayForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TOverlayForm(QWidget* AParent = nullptr);
    ~TOverlayForm() override;
    void Localize() override;

    // False without an active page (nothing shown); else true when the
    // wizard finished and the overlay was made.
    static bool ExecuteNew(QObject* ASender = nullptr);


    QWizard* Wizard;
    QWizardPage* pgType;
    QWizardPage* pgPage;
    QRadioButton* rbStandard;
    QRadioButton* rbComparative;
    QLabel* lblStandard;
    QLabel* lblComparative;
    QLabel* lblName;
    QLineEdit* OverlayName;
    QLabel* lblColor;
    TqvColorEdit* FColorEdit;
    QLabel* lblPages;
    QTreeWidget* cxTreeList1;
    QLabel* lblSearch;
    QLineEdit* txtSearch;
    QPushButton* btnShowMeHow;
    // The balloon hint and the control it points at.
    QLabel* FBalloon;
    QTimer* FBalloonTimer;

    // Whether the user typed the name (the name edit's tag).
    bool NameTyped() const { return FNameTyped; }
    // The page held by the focused node, nil when none.
    TqvTreeObject* FocusedObject() const;
    // Rebuilds the pages tree from the search text.
    void LoadTree();
    // Shows the balloon text at the control for AMilliseconds.
    void ShowBalloon(QWidget* AControl, const QString& AText, int AMilliseconds = 5000);
    void HideBalloon();
    bool BalloonVisible() const;
    QString BalloonText() const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void PageChanged(int AId);
    void FocusedChanged();
    bool FinishClick();
    // Makes the overlay on the active page after OK.
    TqvOverlay* CreateOverlay();
    void AddNodes(TqvTreeObject* AObject, QTreeWidgetItem* AParent, const QHash<TqvTreeObject*, int>& AMarks);

    bool FNameTyped = false;
    int FLastPage = -1;
};

// The wizard behind the Takeoff tab's New Overlay command.
class TqvOverlayWizardService : public IqvOverlayWizard
{
public:
    bool Available() override { return true; }
    void ExecuteNew(QObject* ASender) override { TOverlayForm::ExecuteNew(ASender); }
};

// Installs the wizard behind OverlayWizard() (program start-up).
void InstallOverlayWizard();
