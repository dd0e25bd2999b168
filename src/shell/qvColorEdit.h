#pragma once
// The colour editor: a box filled with its colour inside a grey frame, or its
// text when the value is no colour number; a click opens the colour picker
// below it, with the "No Colour" entry. The value is a stored colour integer
// as text (red in the low byte; clNone for no colour); it cannot be typed.
// Used standalone on dialogs and, with property settings, as the cell
// editor of colour properties (TqvcxColorEdit).
#include "pages/qvColors.h"

#include <QPushButton>
#include <functional>

class TqvColorEdit : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString EditValue READ EditValue WRITE SetEditValue USER true)
public:
    explicit TqvColorEdit(QWidget* AParent = nullptr);

    // The value as an integer; clNone when the text is no integer.
    TColor SelectedColor() const;
    // The value becomes the integer; ColorChanged follows when it differs.
    void SetSelectedColor(TColor AColor);
    TColor ColorValue() const { return SelectedColor(); }
    void SetColorValue(TColor AColor) { SetSelectedColor(AColor); }

    // The value as text, shown as it is when it is no integer.
    QString EditValue() const { return FText; }
    void SetEditValue(const QString& AText);
    // Whether the text is an integer (then the box shows its colour).
    bool ShowsColor() const;

    // Opens the picker as a click does; true when a colour was picked.
    bool DropDown();

    // How a click picks a colour: the colour picker unless replaced (tests
    // put their own chooser here). Returns false when cancelled.
    static std::function<bool(QWidget* AParent, TColor& AColor)> PickColor;

signals:
    void ColorChanged(TColor AColor);
    // The user picked a colour (also the one already there).
    void ColorPicked(TColor AColor);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    QSize sizeHint() const override;
    // The picked colour is taken; the editor with settings also posts it.
    virtual void Picked(TColor AColor);
    // Whether a click may pick (a read-only editor's may not).
    virtual bool CanDropDown() const { return true; }

private:
    QString FText;
};
