// The library page of the symbol count wizard: the categories and counts of
// the count library, their entry modes (a count added or edited, a category
// added) and the count taken into the wizard's count definition.
#pragma once

#include "autocount/qvCountLibrary.h"
#include "pages/qvColors.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

// The type icon of a count type index (0 "Count" ... 4 "Square").
QPixmap CountTypeIcon(int AType, QSize ASize = QSize(16, 16));
// A colour swatch picture with a black frame.
QPixmap ColorSwatch(const QColor& AColor, QSize ASize = QSize(28, 20));

class TqvCountLibraryPage : public QWidget
{
    Q_OBJECT
public:
    explicit TqvCountLibraryPage(TqvCountLibrary* ALibrary, QWidget* AParent = nullptr);

    enum TMode { lmBrowse, lmCountAdd, lmCountEdit, lmCategory };
    TMode Mode() const { return FMode; }

    // "LIBRARY": the category sLastCatGUID (else the first), its first count.
    void Open();
    // The counts of the selected category matching the search text.
    void ShowCounts();
    // The selected category's GUID; empty without one.
    QString SelectedCategory() const;
    // The mem_Counts row of the current count; -1 without one.
    int CurrentCount() const;
    // The shown rows (mem_Counts indexes), in order.
    const std::vector<int>& Shown() const { return FShown; }
    void SelectCount(int ACountRow);

    // Handlers.
    void AddClick();
    void EditClick();
    void OmitClick();
    bool ApplyClick();
    void CancelClick();
    void CategoryAddClick();
    bool CategoryPostClick();
    void CategoryCancelClick();
    void CategoryOmitClick();
    void TakeCount();
    void PrevClick();
    void ScaledClick(bool AChecked);
    // Copies a count into the category (AddCountToLibraryClick).
    void AddCountToCategory(const QString& ACatGUID, const QString& AName, int64_t AColor, int AType);

    // The wizard's side: the chosen count taken as a new count; the page
    // left; whether "New Count" is ticked (the list then draws disabled);
    // entering the count list.
    std::function<void(const TqvLibCount&)> OnTakeCount;
    std::function<void()> OnExit;
    std::function<bool()> NewCountTicked;
    std::function<void()> OnEnterCountList;

    // Controls.
    QLabel* lblTitle = nullptr;
    QLabel* lblText = nullptr;
    QLabel* lblCountsTitle = nullptr;
    QLabel* lblSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    QPushButton* btnClear = nullptr;
    QTableWidget* grdCounts = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* edName = nullptr;
    QToolButton* btnSwatch = nullptr;
    QPushButton* btnColor = nullptr;
    QComboBox* cbType = nullptr;
    QLabel* lblScale = nullptr;
    QCheckBox* cbScaled = nullptr;
    QLabel* lblWidth = nullptr;
    QLineEdit* edWidth = nullptr;
    QLabel* lblLength = nullptr;
    QLineEdit* edLength = nullptr;
    QLabel* lblScaledPicture = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnOmit = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblCategories = nullptr;
    QComboBox* cbCategories = nullptr;
    QLineEdit* edCategory = nullptr;
    QPushButton* btnCatAdd = nullptr;
    QPushButton* btnCatOmit = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
    QMenu* mnuCounts = nullptr;
    QColor SwatchColor() const { return FSwatch; }
    void SetSwatch(const QColor& AColor);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FillCategories(const QString& ASelectGUID);
    void ShowCurrent();
    void SetBrowseStates();
    void EnterCountMode(TMode AMode);
    void Save();
    void PickColor();

    TqvCountLibrary* FLib;
    TMode FMode = lmBrowse;
    std::vector<int> FShown;
    QColor FSwatch;
    bool FFilling = false;
};
