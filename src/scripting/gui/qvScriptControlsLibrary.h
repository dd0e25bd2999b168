#pragma once
// The engine's controls libraries over Qt widgets: standard controls
// (TLabel, TEdit, TMemo, TButton, TCheckBox, TRadioButton, TComboBox,
// TListBox, TGroupBox, TPanel), extended and common controls (TBitBtn,
// TSpeedButton, TImage, TBevel, TPageControl/TTabSheet, TTrackBar,
// TProgressBar), masked edits (TMaskEdit), grids (TStringGrid) and the
// colour box that NewColorBox makes (TColorBox). Items and Lines are
// TControlStrings: the string-list members over the control's own lines.
// Needs the forms library.
#include "platform/scripter/qsEngine.h"

class QWidget;

class TqvScriptControlsLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("Controls"); }
    void Init(TqsEngine& AEngine) override;
};

// The Qt input mask for a masked edit's EditMask ("!>LL-0000;1;_"), and
// whether the mask's second field keeps literals in Text.
QString ScriptEditMaskToQt(const QString& AEditMask);

// A colour box's entries: the standard and extended colours, then a
// custom-colour entry; AColor selects its entry (a colour that is none of
// them becomes the custom entry).
void SetColorBoxColor(QWidget* AColorBox, int32_t AColor);
int32_t ColorBoxColor(const QWidget* AColorBox);
