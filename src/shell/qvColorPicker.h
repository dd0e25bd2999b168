#pragma once
// The program's one colour picker: a grid of standard colours, optionally the
// "No Colour" entry, the custom colours of the settings and "Custom..." (Qt's
// colour dialog). Colours are stored colour integers (red in the low byte;
// clNone for no colour). ExecuteColorPicker shows it as a popup at a screen
// point and runs until a colour is picked or the popup is dismissed.
#include "pages/qvColors.h"

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QToolButton;
class QPushButton;

class TqvColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit TqvColorPicker(bool AShowNoColor, QWidget* AParent = nullptr);

    TColor SelectedColor() const { return FSelected; }
    // Marks the entry of AColor (none marked for a colour not shown).
    void SetSelectedColor(TColor AColor);

    // The colours shown, custom ones included (for keyboard and tests).
    QList<TColor> Colors() const;
    QToolButton* ColorButton(TColor AColor) const;
    QPushButton* NoColorButton() const { return FNoColor; }
    QPushButton* CustomButton() const { return FCustom; }

    // How "Custom..." asks for a colour: Qt's colour dialog unless replaced
    // (tests answer here). Returns false when cancelled.
    static std::function<bool(QWidget* AParent, TColor& AColor)> ChooseCustomColor;

signals:
    // The user picked AColor (a click, Enter on an entry, or the dialog).
    void ColorPicked(TColor AColor);
    // "Custom..." was clicked; the custom-colour dialog opens next.
    void CustomColorRequested();

private:
    void AddColorButton(class QGridLayout* ALayout, int ARow, int AColumn, TColor AColor);
    void PickCustom();

    bool FShowNoColor;
    TColor FSelected = clNone;
    QList<QToolButton*> FButtons;
    QPushButton* FNoColor = nullptr;
    QPushButton* FCustom = nullptr;
};

// The custom colours of the settings ("ColorA=FF0000" lines, the colour in
// hex); lines that hold no colour are skipped.
QList<TColor> CustomColorsFromSettings();

// Where a popup of ASize opening at the screen point AAt goes: moved left so
// that its right edge stays inside AWorkArea and moved up so that its bottom
// edge does.
QPoint ColorPopupPosition(const QPoint& AAt, const QSize& ASize, const QRect& AWorkArea);

// The popup window holding a picker: Escape cancels, Enter accepts the marked
// colour, a pick accepts it; a click outside dismisses it.
class TqvColorPickerPopup : public QFrame
{
    Q_OBJECT
public:
    TqvColorPickerPopup(bool AShowNoColor, QWidget* AParent);
    // Destroyed with its owner while it waits: the wait ends as cancelled.
    ~TqvColorPickerPopup() override;
    TqvColorPicker* Picker() const { return FPicker; }
    // Shows the popup at AGlobalAt (kept inside the work area of the screen
    // there) and waits; true with the picked colour in AColor on accept.
    bool Execute(const QPoint& AGlobalAt, TColor& AColor);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void Finish(bool AAccepted);
    TqvColorPicker* FPicker;
    class QEventLoop* FLoop = nullptr;
    bool FAccepted = false;
    bool FInCustomDialog = false;
};

// Shows a picker popup for AOwner at AGlobalAt with AColor marked; true and
// the picked colour on accept.
bool ExecuteColorPicker(QWidget* AOwner, const QPoint& AGlobalAt, TColor& AColor, bool AShowNoColor);
