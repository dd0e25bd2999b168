// Editing support of properties (the editor settings of the value cell, list
// drop-downs, row styles) and properties run as actions (scripts, files).
#include "model/qvPropertyEditing.h"

#include "base/qvProcesses.h"
#include "model/qvEvents.h"
#include "model/qvFileProperty.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "storage/qvStorage.h"

#include <QFileInfo>
#include <QSet>

// ---- Editor families and row styles -----------------------------------------------------

QString EditorKindName(TqvEditorKind AKind)
{
    // The enum value is the index, so the order of this table must match TqvEditorKind: a kind
    // inserted in the middle needs its name at the same position, or each later kind gets its
    // neighbour's name. Valid values run from 0 to 18.
    static const char* const names[] = {
        "",
        "TqvcxEditRepositoryFormulaEdit",
        "TqvcxEditRepositoryMemoFormulaEdit",
        "TqvcxEditRepositoryColorEdit",
        "TqvEditRepositoryPathPopupItem",
        "TqvEditRepositoryTypePopupItem",
        "TqvcxEditRepositoryImageEdit",
        "TqvcxEditRepositoryFileEdit",
        "TqvcxEditRepositoryFilenameEdit",
        "TqvcxEditRepositoryFolderEdit",
        "TqvcxEditRepositoryScriptEdit",
        "TqvcxEditRepositoryConnectionStringEdit",
        "TqvcxEditRepositoryListEdit",
        "TqvcxEditRepositoryTreeListEdit",
        "TqvcxEditRepositoryExecutePluginEdit",
        "CheckBox",
        "TrackBar",
        "FontNameComboBox",
        "ComboBox",
    };
    return QLatin1String(names[AKind]);
}

// GetFormulaEditProperties sets qvProperty just for the kinds listed here. Others, such as the
// combo box, get false and reach the property through their guarded popup handler instead.
bool TqvEditProperties::SupportsPropertyEdit() const
{
    switch (Kind) {
    case ekFormulaEdit:
    case ekMemoFormulaEdit:
    case ekImageEdit:
    case ekFileEdit:
    case ekFilenameEdit:
    case ekFolderEdit:
    case ekScriptEdit:
    case ekConnectionStringEdit:
    case ekListEdit:
    case ekTreeListEdit:
    case ekExecutePluginEdit:
    // The check box shows the property's name, the track bar its range.
    case ekCheckBox:
    case ekTrackBar:
        return true;
    default:
        return false;
    }
}

// GetStyle hands out the addresses of these constants, so a caller neither frees nor changes a
// style.
const TqvRowStyle StyleStandard{"StyleStandard", false, 0, false, 0};
const TqvRowStyle StyleInherited{"StyleInherited", true, qRgb(202, 230, 251), false, 0};
const TqvRowStyle StyleInheritedNormal{"StyleInheritedNormal", true, qRgb(228, 252, 228), false, 0};
const TqvRowStyle StyleInherits{"StyleInherits", true, qRgb(255, 211, 168), false, 0};
const TqvRowStyle StyleLocked{"StyleLocked", true, qRgb(251, 241, 202), false, 0};
const TqvRowStyle StyleHidden{"StyleHidden", true, qRgb(220, 220, 220), false, 0};
const TqvRowStyle StyleSysHidden{"StyleSysHidden", true, qRgb(192, 192, 192), false, 0};
const TqvRowStyle StyleGroups{"StyleGroups", false, 0, true, 10};

namespace {

// The lines of a list text; a final line break adds no empty item.
QStringList ListLines(QString AText)
{
    // The pair must be replaced before the single carriage return. Otherwise "a\r\nb" would become
    // "a", an empty item and "b" instead of two items.
    AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (AText.isEmpty())
        return QStringList();
    QStringList lines = AText.split(QLatin1Char('\n'));
    // Just one empty item goes: "a\n" gives "a", while "a\n\n" splits into "a" and two empty items
    // and keeps one of them.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Items is assigned only when the lines differ, so opening a popup with unchanged content leaves
// the editor's list untouched. A null sender is ignored.
void SetItemsWhenChanged(TqvEditProperties* ASender, const QString& AText)
{
    const QStringList lines = ListLines(AText);
    if (ASender && ASender->Items != lines)
        ASender->Items = lines;
}

bool IsPassingItselfOn(TInheritAction AAction) { return AAction == iaInheritFormula || AAction == iaInheritResult; }

// Settings of an action sit in properties named after it: for a property "Doc" and the suffix
// "_Embed" this reads "Doc_Embed". Without a list or such a property the text is empty, which
// callers treat as not set.
QString SiblingText(TqvProperty* AProperty, const QString& ASuffix)
{
    TqvPropertyList* list = AProperty->List();
    TqvProperty* p = list ? list->ByName(AProperty->GetName() + ASuffix) : nullptr;
    return p ? p->GetResultText() : QString();
}

} // namespace

// ---- TqvProperty ------------------------------------------------------------------------

TqvEditorKind TqvProperty::FormulaEditKind() const
{
    // FFormulaEdit wins over the list type. A list type without a case below keeps ekPlain.
    TqvEditorKind kind = ekPlain;
    if (FFormulaEdit)
        kind = ekFormulaEdit;
    else
        switch (Extra().FListType) {
        case ltSimpleList:
            // A simple list without entries has nothing to drop down, so the property falls back
            // to the editor of its own kind.
            kind = Extra().FSimpleList.isEmpty() ? GetEditRepositoryItemClass() : ekComboBox;
            break;
        case ltList:
            kind = ekListEdit;
            break;
        case ltTreeList:
            kind = ekTreeListEdit;
            break;
        case ltExecutePlugin:
            kind = ekExecutePluginEdit;
            break;
        case ltAutoList:
            kind = ekComboBox;
            break;
        }
    return kind;
}

// The settings object is kept in Tools() and reused while the kind stays the same. A change of
// kind replaces it, and a pointer returned earlier is then dangling. The property keeps ownership,
// and callers only borrow the result.
TqvEditProperties* TqvProperty::GetFormulaEditProperties()
{
    const TqvEditorKind kind = FormulaEditKind();
    std::unique_ptr<TqvEditProperties>& editProperties = Tools().EditProperties;
    if (!editProperties || editProperties->Kind != kind)
        editProperties = std::make_unique<TqvEditProperties>(kind);
    TqvEditProperties* e = editProperties.get();
    // The editor may outlive the property: its handlers check that it lives.
    const TqvGuardedRef<TqvProperty> self(this);
    // The list settings matter just outside formula editing, since FormulaEditKind ignores the
    // list type while FFormulaEdit is set.
    if (!FFormulaEdit) {
        if (Extra().FListType == ltSimpleList && !Extra().FSimpleList.isEmpty()) {
            e->OnPopup = [self](TqvEditProperties* ASender) {
                if (TqvProperty* p = self.Get())
                    p->SimpleListPopup(ASender);
            };
            e->FixedList = Extra().FFixedSimpleList;
            // A fixed list gets its items here, before any popup opens; other simple lists are
            // filled by SimpleListPopup alone.
            if (Extra().FFixedSimpleList) {
                Value v;
                CalculateValue(Extra().FSimpleList, v, true);
                e->Items = ListLines(VarToStringDef(v, QString()));
            }
        } else if (Extra().FListType == ltList) {
            // The list text is calculated now, whereas the tree list below passes on its
            // unresolved name, which GetListObject looks up.
            e->List = GetList();
            e->ResultColumn = Extra().FListResultColumn;
            e->ColumnsToShow = Extra().FListVisibleColumnsInDropdown;
            e->ShowSearch = Extra().FListShowSearch;
            e->ColumnAutoWidth = Extra().FListColumnAutoWidth;
        } else if (Extra().FListType == ltTreeList) {
            e->TreeList = Extra().FTreeList;
            e->FromProperty = Extra().FListFromProperty;
            e->ColumnsToShow = Extra().FListVisibleColumnsInDropdown;
            e->ShowSearch = Extra().FListShowSearch;
            e->ReturnFullPath = Extra().FListReturnFullPath;
            e->Show1Level = Extra().FListShow1Level;
            e->ShowOnlyTypes = Extra().FListShowOnlyTypes;
        } else if (Extra().FListType == ltAutoList) {
            e->OnPopup = [self](TqvEditProperties* ASender) {
                if (TqvProperty* p = self.Get())
                    p->AutoListPopup(ASender);
            };
        }
    }
    e->ImmediatePost = true;
    e->AutoSelect = false;
    if (e->SupportsPropertyEdit())
        e->qvProperty = this;
    e->ReadOnly = FUserLocked || FSystemLocked;
    // This call comes last so that it sees the finished settings and can still override any of
    // them.
    OnGetFormulaEditProperties(e);
    return e;
}

// Runs at each popup, so the items follow the current FSimpleList. With FParseFormulaInList the
// text is calculated first; without it the lines are taken literally.
void TqvProperty::SimpleListPopup(TqvEditProperties* ASender)
{
    QString text = Extra().FSimpleList;
    if (Extra().FParseFormulaInList) {
        Value v;
        CalculateValue(Extra().FSimpleList, v, true);
        text = VarToStringDef(v, QString());
    }
    SetItemsWhenChanged(ASender, text);
}

// The items come from the property of the same name in the "AutoLists" child of the Job above the
// owner. Without a job or that child the present items stay, but when just the property is missing
// they are cleared.
void TqvProperty::AutoListPopup(TqvEditProperties* ASender)
{
    TqvTreeObject* owner = Owner();
    TqvTreeObject* job = owner ? owner->ParentOfType(QStringLiteral("Job"), false) : nullptr;
    TqvTreeObject* lists = job ? job->FindChild(QStringLiteral("AutoLists")) : nullptr;
    if (!lists)
        return;
    TqvProperty* p = lists->Properties()->ByName(GetName());
    SetItemsWhenChanged(ASender, p ? p->ResultAsString() : QString());
}

// A text that cannot be calculated is returned as it stands, so a plain list works as well as a
// formula. A calculated value that does not convert to text gives an empty list.
QString TqvProperty::GetList()
{
    const QString& list = Extra().FList;
    if (list.isEmpty())
        return list;
    Value v;
    if (!CalculateValue(list, v, true))
        return list;
    return VarToStringDef(v, QString());
}

// Finds the object whose tree is offered. With FListFromProperty, FTreeList names another
// property: that property's own list object is the root, and its result selects the object below.
// If property A lists the object "Countries" and has the result "France", a property B naming A
// gets "France" under "Countries".
TqvTreeObject* TqvProperty::GetListObject()
{
    if (Extra().FListType != ltTreeList)
        return nullptr;
    TqvTreeObject* owner = Owner();
    if (!owner)
        return nullptr;
    if (!Extra().FListFromProperty)
        return owner->FindObject(Extra().FTreeList);
    // Properties that name each other would never end.
    static QSet<const TqvProperty*> visiting;
    // The set is shared by the nested calls. If A names B and B names A, the second visit to A
    // returns null, and so do B and the first call.
    if (visiting.contains(this))
        return nullptr;
    TqvProperty* other = owner->FindProperty(Extra().FTreeList);
    if (!other)
        return nullptr;
    visiting.insert(this);
    TqvTreeObject* root = nullptr;
    try {
        root = other->GetListObject();
    } catch (...) {
        // Without this removal an exception would leave the property marked, and each later call
        // for it would return null.
        visiting.remove(this);
        throw;
    }
    visiting.remove(this);
    return root ? root->FindObject(other->ResultAsString()) : nullptr;
}

// The first match wins, so the order is the priority: inheritance, then locks, then hiding. A
// property both inherited and locked shows an inherited style. The result is never null.
const TqvRowStyle* TqvProperty::GetStyle() const
{
    if (FIsInherited && !IsPassingItselfOn(FInheritAction))
        return &StyleInheritedNormal;
    if (FIsInherited)
        return &StyleInherited;
    if (IsPassingItselfOn(FInheritAction))
        return &StyleInherits;
    if (FUserLocked || FSystemLocked)
        return &StyleLocked;
    if (FUserHidden)
        return &StyleHidden;
    if (FSystemHidden)
        return &StyleSysHidden;
    return &StyleStandard;
}

// False just in the case for which GetStyle returns StyleInherited: inherited here and passed on
// again.
bool TqvProperty::ImmdediateEditFormula() const { return !(FIsInherited && IsPassingItselfOn(FInheritAction)); }

std::unique_ptr<IqvScript> TqvProperty::CreateScript() { return CreatePropertyScriptOf(this, sdPascal); }

// The class of the property decides: a script property runs itself, a large file is opened, and
// another property runs through CreateScript. AResult stays as the caller set it for a file, and
// when the result is not text.
void TqvProperty::ExecuteScript(const QStringList& AParams, Value& AResult)
{
    if (auto* script = dynamic_cast<TqvScriptProperty*>(this)) {
        script->Execute(AParams, AResult);
        return;
    }
    if (auto* file = dynamic_cast<TqvLargeFileProperty*>(this)) {
        // No storage, or an empty location from it, means there is no file to open, and the call
        // ends without an action.
        TqvStorage* storage = TqvStorage::NearestStorage(Owner(), true);
        const QString location = storage ? storage->GetFilePropertyLocation(file) : QString();
        if (!location.isEmpty())
            ExecuteFileCheckEmbed(location);
        return;
    }
    QString source;
    if (!TryVarAsString(GetResultValue(), source))
        return;
    std::unique_ptr<IqvScript> script = CreateScript();
    script->Execute(AParams, false, false, false);
    // ScriptResult is read after Execute and while the script still exists, since it is destroyed
    // on return.
    AResult = ValueFromVariant(script->ScriptResult);
}

// The folder of the file serves as working directory on each path below. The "_Embed" text is
// compared without regard to case, and another value, or none, means opening without embedding.
void TqvProperty::ExecuteFileCheckEmbed(const QString& AFileName)
{
    const QString params = SiblingText(this, QStringLiteral("_Parameters"));
    const QString embed = SiblingText(this, QStringLiteral("_Embed"));
    const QString folder = QFileInfo(AFileName).absolutePath();
    const bool screenTab = embed.compare(QLatin1String("Screen Tab"), Qt::CaseInsensitive) == 0;
    const bool sidebar = embed.compare(QLatin1String("Sidebar"), Qt::CaseInsensitive) == 0;
    if (!screenTab && !sidebar) {
        // The desktop's "open" takes no parameters: with some, the file is
        // started as a program with them; a file that does not start (no
        // program) is opened by the desktop after all.
        if (params.trimmed().isEmpty() || ExecAndGetProcessID(AFileName, folder, SplitParams(params)) == 0)
            ShellExecuteAsync(AFileName, folder);
        return;
    }
    // Other programs' windows cannot be embedded here: the program starts in
    // its folder on its own. The parameters reach it as an argument list,
    // never through a shell.
    ExecAndGetProcessID(AFileName, folder, SplitParams(params));
}

// ---- Installation ----------------------------------------------------------------------------

void InstallPropertyActions()
{
    // The runner calls straight through AProperty, so it needs a live property.
    SetPropertyScriptRunner([](TqvProperty* AProperty, const QStringList& AParams, Value& AResult) {
        AProperty->ExecuteScript(AParams, AResult);
    });
}
