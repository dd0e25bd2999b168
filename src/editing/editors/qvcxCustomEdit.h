#pragma once
// The two bases of the program's own in-place editors: a one-line edit and a
// memo, each with its settings copy (the edited property, read-only when it
// is locked) and a row of buttons at its right edge. Ctrl+A always reaches
// the edit, also where a window's command uses that key.
#include "editing/editors/qvPropertyEditSupport.h"

#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <memory>

class QAction;
class QToolButton;

// The picture of an ellipsis button.
QIcon EllipsisIcon();

class TqvcxCustomEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TqvcxCustomEdit(QWidget* AParent = nullptr);

    TqvcxCustomEditProperties* ActiveProperties() { return FProperties.get(); }
    // The editor's Properties assignment: copies the settings and property.
    void SetProperties(const TqvEditProperties& ASettings) { FProperties->Assign(ASettings); }
    // Whether the editor stands in a grid cell.
    bool Inplace() const { return FInplace; }
    void SetInplace(bool AValue);

    int ButtonCount() const { return int(FButtons.size()); }
    QAction* Button(int AIndex) const { return FButtons.value(AIndex); }
    // Runs the button's action as a click does.
    void ClickButton(int AIndex);

signals:
    // The value changed as if typed and is to be posted at once.
    void PostValue();

protected:
    // An editor whose settings are of a class of their own.
    TqvcxCustomEdit(QWidget* AParent, std::unique_ptr<TqvcxCustomEditProperties> AProperties);
    // Applies the settings: read-only and the buttons.
    virtual void PropertiesChanged();
    virtual void DoButtonClick(int AIndex) {}
    QAction* AddButton(const QIcon& AIcon, const QString& AHint);
    // Sets the text as the user's typing does (modified, edited) and asks
    // for it to be posted when the settings post at once.
    void SetTypedText(const QString& AText);
    bool event(QEvent* AEvent) override;

private:
    std::unique_ptr<TqvcxCustomEditProperties> FProperties;
    QList<QAction*> FButtons;
    bool FInplace = false;
};

class TqvcxCustomMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TqvcxCustomMemo(QWidget* AParent = nullptr);

    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }
    bool Inplace() const { return FInplace; }
    void SetInplace(bool AValue);

    // The buttons shown now (a standalone memo hides them, see
    // TqvcxCustomEditProperties::HideButtonsIfInplace).
    int ButtonCount() const;
    QToolButton* Button(int AIndex) const;
    void ClickButton(int AIndex);

signals:
    void PostValue();

protected:
    virtual void PropertiesChanged();
    virtual void DoButtonClick(int AIndex) {}
    QToolButton* AddButton(const QIcon& AIcon, const QString& AHint);
    void SetTypedText(const QString& AText);
    bool event(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void LayoutButtons();
    TqvcxCustomEditProperties FProperties;
    QList<QToolButton*> FButtons;
    bool FShowButtons = true;
    bool FInplace = false;
};
