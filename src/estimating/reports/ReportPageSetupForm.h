#pragma once
// "Page Setup" of a report view: the paper, its orientation, the four
// margins and the header and footer distances from the paper's edge, in
// inches on screen and kept in millimetres.
#include "estimating/reports/ReportsForm.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class TReportPageSetupForm : public QDialog
{
    Q_OBJECT
public:
    explicit TReportPageSetupForm(QWidget* AOwner = nullptr);

    // Shows the page set-up; true, with ASettings changed, when confirmed.
    static bool Execute(QWidget* AOwner, TReportPrintSettings& ASettings);

    void SetSettings(const TReportPrintSettings& ASettings);
    // The dialog's choices written into ASettings (the rest left as it is).
    void GetSettings(TReportPrintSettings& ASettings) const;

    QComboBox* cbPaper = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    // Left, top, right, bottom.
    QDoubleSpinBox* Margins[4] = {};
    QDoubleSpinBox* edHeader = nullptr;
    QDoubleSpinBox* edFooter = nullptr;
};
