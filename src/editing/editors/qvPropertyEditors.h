#pragma once
// The factory of property value editors: from a property's editor settings
// (kind plus settings, TqvProperty::GetFormulaEditProperties) it makes the
// editor of that family with its own copy of the settings, and it reads and
// writes an editor's value as the property's formula text.
#include "editing/editors/qvcxCustomEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QSlider>

// Combo box of the Simple List and Auto List types: each drop-down first
// runs the settings' OnPopup on its copy and takes the items it gives.
class TqvcxComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TqvcxComboBox(QWidget* AParent = nullptr);
    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }
    // Runs OnPopup and replaces the items when they differ.
    void RefillItems();
    void showPopup() override;

private:
    void PropertiesChanged();
    void SetItems(const QStringList& AItems);
    TqvcxCustomEditProperties FProperties;
};

// Check box: its text is the property's name.
class TqvcxCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TqvcxCheckBox(QWidget* AParent = nullptr);
    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }

private:
    void ShowState();
    TqvcxCustomEditProperties FProperties;
};

// Track bar with the range and ticks of a slider property.
class TqvcxTrackBar : public QSlider
{
    Q_OBJECT
public:
    explicit TqvcxTrackBar(QWidget* AParent = nullptr);
    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }

private:
    TqvcxCustomEditProperties FProperties;
};

class TqvcxFontNameComboBox : public QFontComboBox
{
    Q_OBJECT
public:
    explicit TqvcxFontNameComboBox(QWidget* AParent = nullptr);
    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }

private:
    TqvcxCustomEditProperties FProperties;
};

// A new editor of the settings' family with a copy of them, standalone or as
// a grid's in-place editor; nil for no settings and for the plain family
// (stream and bare properties have no editor). Families whose own editors
// are not here yet get the plain one-line edit.
QWidget* CreatePropertyEditor(TqvEditProperties* AProperties, QWidget* AParent, bool AInplace = false);

// The settings copy of an editor made by the factory (nil for other widgets).
TqvcxCustomEditProperties* EditorProperties(QWidget* AEditor);
// The editor's value as formula text, and setting it without it counting as
// the user's change (bIgnoreEvent is raised meanwhile).
QString EditorValue(QWidget* AEditor);
void SetEditorValue(QWidget* AEditor, const QString& AText);
// Calls APost whenever the editor's value is to be posted at once: a pick
// from a list, a check, a move of the track bar, a text from a button, each
// while the settings post at once.
void ConnectImmediatePost(QWidget* AEditor, QObject* AContext, std::function<void()> APost);
