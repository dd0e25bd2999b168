#pragma once
// What the in-place editor of a property's value cell needs to know, decided
// by the property: the editor family (by its repository item), the settings
// the property gives it, and the row styles of the property grids. The
// editor layer builds its widgets from these; the model keeps no widget.
#include <QRgb>
#include <QString>
#include <QStringList>
#include <functional>

class TqvProperty;

// The editor families, named by their repository items.
enum TqvEditorKind {
    ekPlain,                // no special editor (stream properties)
    ekFormulaEdit,          // TqvcxEditRepositoryFormulaEdit
    ekMemoFormulaEdit,      // TqvcxEditRepositoryMemoFormulaEdit
    ekColorEdit,            // TqvcxEditRepositoryColorEdit
    ekPathPopup,            // TqvEditRepositoryPathPopupItem
    ekTypePopup,            // TqvEditRepositoryTypePopupItem
    ekImageEdit,            // TqvcxEditRepositoryImageEdit
    ekFileEdit,             // TqvcxEditRepositoryFileEdit
    ekFilenameEdit,         // TqvcxEditRepositoryFilenameEdit
    ekFolderEdit,           // TqvcxEditRepositoryFolderEdit
    ekScriptEdit,           // TqvcxEditRepositoryScriptEdit
    ekConnectionStringEdit, // TqvcxEditRepositoryConnectionStringEdit
    ekListEdit,             // TqvcxEditRepositoryListEdit
    ekTreeListEdit,         // TqvcxEditRepositoryTreeListEdit
    ekExecutePluginEdit,    // TqvcxEditRepositoryExecutePluginEdit
    ekCheckBox,             // the editor library's check box
    ekTrackBar,             // the editor library's track bar
    ekFontNameCombo,        // the editor library's font-name combo box
    ekComboBox              // combo box of the Simple List and Auto List types
};
// The repository item class name of a family ("TqvcxEditRepositoryFormulaEdit").
QString EditorKindName(TqvEditorKind AKind);

// The editor settings of one property's value cell. The property owns it
// and keeps it while its kind still fits.
class TqvEditProperties
{
public:
    explicit TqvEditProperties(TqvEditorKind AKind) : Kind(AKind) {}
    virtual ~TqvEditProperties() = default;
    TqvEditorKind Kind;
    // Whether the editor is of the program's own family, which learns the
    // property it edits (the others do not).
    bool SupportsPropertyEdit() const;

    TqvProperty* qvProperty = nullptr; // not owned
    bool ImmediatePost = false;
    bool AutoSelect = true;
    bool ReadOnly = false;

    // Combo box: its items (one per line), whether only listed items are
    // accepted, and the handler run when the drop-down opens (it gets these
    // settings, or the editor's copy of them).
    QStringList Items;
    bool FixedList = false;
    std::function<void(TqvEditProperties* ASender)> OnPopup;

    // List editor.
    QString List;
    QString ResultColumn;
    QString ColumnsToShow;
    bool ShowSearch = false;
    bool ColumnAutoWidth = false;

    // Tree-list editor.
    QString TreeList;
    bool FromProperty = false;
    bool ReturnFullPath = false;
    bool Show1Level = false;
    QString ShowOnlyTypes;
};

// A row style of the property grids: an optional background and an optional
// bold font of a point size.
struct TqvRowStyle
{
    const char* Name;
    bool HasBackground;
    QRgb Background;
    bool Bold;
    int FontSize;
};
extern const TqvRowStyle StyleStandard;
extern const TqvRowStyle StyleInherited;
extern const TqvRowStyle StyleInheritedNormal;
extern const TqvRowStyle StyleInherits;
extern const TqvRowStyle StyleLocked;
extern const TqvRowStyle StyleHidden;
extern const TqvRowStyle StyleSysHidden;
extern const TqvRowStyle StyleGroups;
