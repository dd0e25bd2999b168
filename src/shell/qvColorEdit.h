#pragma once
// A colour picker: a button showing a swatch of its colour (or "None" for no
// colour); a click opens the colour dialog. The colour is a stored colour
// integer (red in the low byte; clNone for no colour).
#include "pages/qvColors.h"

#include <QPushButton>
#include <functional>

class TqvColorEdit : public QPushButton
{
    Q_OBJECT
public:
    explicit TqvColorEdit(QWidget* AParent = nullptr);

    TColor ColorValue() const { return FColor; }
    // Sets the colour and shows it; ColorChanged follows when it differs.
    void SetColorValue(TColor AColor);

    // How a click picks a colour: the colour dialog unless replaced (tests
    // put their own chooser here). Returns false when cancelled.
    static std::function<bool(QWidget* AParent, TColor& AColor)> PickColor;

signals:
    void ColorChanged(TColor AColor);

private:
    void Pick();
    void ShowColor();

    TColor FColor = clNone;
};
