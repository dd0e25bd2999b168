#pragma once
// The adjust dialogs' common form: the text and colour properties of every
// label, dimension or note on the active page, edited at once and undoably
// inside one change group; each control starts at the value the objects
// share. OK posts the changes, anything else cancels back to the group.
#include "pages/qvColors.h"
#include "shell/forms/qvForm.h"

#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TqvColorEdit;
class TqvHeightEdit;
class TqvSimpleTreeObjectList;
class TqvTreeObject;
class Value;

// What tells one adjust dialog from another.
struct TAdjustKind
{
    const char* FormName;
    int CaptionID;
    const char* Caption;
    // Objects edited: of ObjectType, less those of ExcludeType (when set).
    const char* ObjectType;
    const char* ExcludeType;
    // The default object: the first path that names one.
    const char* DefaultPaths[2];
    const char* MissingDefault;
    const char* ChangeGroup;
    const char* ShownLine;
    const char* OkLine;
    const char* ClosedLine;
    // Labels and notes edit a background, a border and a transparency;
    // dimensions a line colour.
    bool Note;
};

class TAdjustObjectsForm : public TqvForm
{
    Q_OBJECT
public:
    TAdjustObjectsForm(const TAdjustKind& AKind, QWidget* AParent = nullptr);
    ~TAdjustObjectsForm() override;
    void Localize() override;

    // Shows the dialog modally; true when OK closed it.
    bool Run();

    const TAdjustKind& Kind() const { return FKind; }
    TqvSimpleTreeObjectList* Objects() const { return FObjects.get(); }
    TqvTreeObject* DefaultObject() const { return FDefaultObject; }

    QLabel* lblFont;
    QComboBox* cboFont;
    QLabel* lblHeight;
    TqvHeightEdit* edtHeight;
    QLabel* lblTextColor;
    TqvColorEdit* cboTextColor;
    // "Color": the background of labels and notes, the line of dimensions.
    QLabel* lblColor;
    TqvColorEdit* cboColor;
    QLabel* lblBorderColor;
    TqvColorEdit* cboBorderColor;
    QLabel* lblTransparency;
    QSlider* tbTransparency;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    uint32_t FChangeGroup = 0;
    bool FLoading = false;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void Load();
    // The value every listed object shares, else the default.
    Value Common(const QString& AName, const Value& ADefault) const;
    // Sets the property on every listed object.
    void SetAll(const QString& AName, const Value& AValue);
    void HeightChanged();
    void HeightSpin(int AStep);

    TAdjustKind FKind;
    std::unique_ptr<TqvSimpleTreeObjectList> FObjects;
    TqvTreeObject* FDefaultObject = nullptr;
    bool FShown = false;
};
