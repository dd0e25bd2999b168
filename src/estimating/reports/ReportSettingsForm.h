#pragma once
// "Report Settings": the report title and the footnotes of a report view,
// each with its text (a text formula on the view, "[Name]" and the like),
// font, band colour, transparency and alignment.
#include "estimating/reports/ReportsForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TReportSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TReportSettingsForm(QWidget* AOwner = nullptr);

    // Shows the settings; true, with ASettings changed, when confirmed.
    static bool Execute(QWidget* AOwner, TReportPrintSettings& ASettings);

    void SetSettings(const TReportPrintSettings& ASettings);
    // The settings with the dialog's choices written into ASettings.
    void GetSettings(TReportPrintSettings& ASettings) const;

    struct TBandControls
    {
        QPlainTextEdit* Text = nullptr;
        QPushButton* Font = nullptr;
        QPushButton* Color = nullptr;
        QCheckBox* Transparent = nullptr;
        QComboBox* Alignment = nullptr;
        QFont FontValue;
        QColor ColorValue;
    };
    TBandControls Title;
    TBandControls Footnotes;

private:
    void BuildBand(TBandControls& ABand, const QString& ACaption, class QVBoxLayout* ALayout);
    void ShowBand(TBandControls& ABand);
};
