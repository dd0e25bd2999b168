/*
 * Keeps the program's settings as properties on a tree object and mirrors the often-read ones in
 * plain fields, so that frequent readers skip a property lookup. A write goes through SetSetting
 * or the property list, and DoUpdateRapidFireVariables then brings the matching field up to date
 * and tells the forms and pointer tools. PropertyRemoved puts fields back to the defaults held in
 * the table of SettingKeys. The free functions reach the current object through one shared pointer
 * and fall back to the caller's default while it is null. Property names are compared in a flat
 * form, upper case without spaces, so "Pan Speed" and "PANSPEED" are the same setting.
 */
#include "model/qvSettings.h"

#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"
#include "base/qvSystem.h"
#include "platform/qvKeys.h"

#include <QCursor>
#include <QFile>
#include <memory>

// The position of a text is its TqvColorScheme value: GetColorScheme casts the index to the enum
// and SetColorScheme indexes the list with the enum. Reordering the texts or adding one in the
// middle changes what stored schemes mean.
const QStringList qvColorSchemePropertyText{QStringLiteral("Black"), QStringLiteral("Blue"),
                                            QStringLiteral("Silver")};

namespace {
// Reads the version of the running executable through its /proc link. It runs while the constants
// below are being initialised, where an escaping exception would end the program, so an
// EqvException becomes a null string instead.
QString versionOfProgram(int ADigits)
{
    try {
        return GetVersion(QStringLiteral("/proc/self/exe"), ADigits);
    } catch (const EqvException&) {
        return QString();
    }
}

// Returns a reference to the pointer, so the same function serves for reading and for assigning.
// As a local static the pointer is ready even when code in another unit asks for it during static
// initialisation.
TqvSettings*& settingsObject()
{
    static TqvSettings* s = nullptr;
    return s;
}

// The folder and item classes of the items unit when registered; a plain
// tree object otherwise.
TqvClass folderClass()
{
    // Looked up by name on each call and not cached, so a class registered later, or a registry
    // that was cleared, is noticed the next time.
    TqvClass c = FindQvClass(QStringLiteral("Folder"));
    return c ? c : TqvTreeObject::StaticClass();
}
TqvClass itemClass()
{
    TqvClass c = FindQvClass(QStringLiteral("Item"));
    return c ? c : TqvTreeObject::StaticClass();
}

// A copy of ASource under AParent with new GUIDs, named AName.
TqvTreeObject* copyAsNew(TqvTreeObject* ASource, TqvTreeObject* AParent, const QString& AName)
{
    // Class, item type and parent come from the arguments, and AName replaces the source's name.
    // The copy must not go under ASource itself or one of its descendants, because the child loop
    // below would then walk a list that the copy has joined. DockingLayoutProperties passes the
    // source's own parent, which avoids this.
    TqvTreeObject* copy = TqvTreeObject::New(ASource->ClassType(), AParent, false, ASource->ItemType(), AName);
    TqvPropertyList* props = ASource->Properties();
    for (int i = 0; i < props->Count(); ++i) {
        TqvProperty* p = props->GetProperty(i);
        // The copy already has its own identity and was given its name by New. Copying these two
        // properties would put the source's values over them.
        if (p->NameFlatIs(QStringLiteral("GUID")) || p->NameFlatIs(QStringLiteral("NAME")))
            continue;
        TqvProperty* c = p->CreateCopy(copy->Properties(), QStringLiteral("<ignore>"));
        // The property copy gets a fresh GUID as well, so source and copy do not share property
        // identities.
        c->SetGUID(NewGUIDText());
    }
    TqvTreeObjectList* children = ASource->Items();
    // Descendants keep their names; the new name applies to the top object alone. The recursion
    // ends at objects without children.
    for (int i = 0; i < children->Count(); ++i)
        copyAsNew(children->GetItem(i), copy, children->GetItem(i)->GetName());
    return copy;
}

// Turns the stored memo text into one string per line. Both CRLF and bare LF are accepted, since
// SetColors writes CRLF while the fallback text in DoUpdateRapidFireVariables is joined with LF.
QStringList colorLines(const QString& AText)
{
    QString t = AText;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // Trailing empty lines go, but empty lines between colours stay, so later entries keep their
    // position. For example "a\r\n\r\nb\r\n" gives "a", "" and "b". An empty text splits into one
    // empty string, which is removed here, leaving an empty list.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The constructor of this object registers the settings class during static initialisation, before
// main runs.
const struct RegisterAtStart
{
    RegisterAtStart() { RegisterSettingsClass(); }
} registerAtStart;
}

// Each of these constants asks for the version once at start-up with a different number of digits,
// and is a null string when the version could not be read.
const QString CurrentVersion4 = versionOfProgram(4);
const QString CurrentVersion1 = versionOfProgram(1);
const QString CurrentVersion2 = versionOfProgram(2);
bool StartingUp = true;
bool ProcessMessagesWhileLoadingTree = false;
bool ProcessMessagesWhileApplyingType = false;
// The cycle of colours PickNewColor uses when the settings hold none of their own. The second six
// repeat the first six at full intensity, so entry 6 (0x0000FF) is the bright form of entry 0
// (0x000080).
const TColor ColorList[12] = {0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                              0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// May be null: before SetSettings is called, and again after the current object has been
// destroyed. Callers that use the pointer directly have to check it, as the helpers below do.
TqvSettings* Settings() { return settingsObject(); }
void SetSettings(TqvSettings* ASettings) { settingsObject() = ASettings; }

// This helper and the two after it can be called at any time, because ADefault is returned while
// there is no settings object.
QString SettingText(const QString& AName, const QString& ADefault)
{
    return Settings() ? Settings()->GetSettingAsString(AName, ADefault) : ADefault;
}

bool SettingBool(const QString& AName, bool ADefault)
{
    return Settings() ? Settings()->GetSettingAsBoolean(AName, ADefault) : ADefault;
}

int SettingInt(const QString& AName, int ADefault)
{
    return Settings() ? Settings()->GetSettingAsInteger(AName, ADefault) : ADefault;
}

// With no settings object the value is dropped silently. The whole call runs inside WithoutUndo,
// so folders created for a path such as "Reports\LastLoadedLayout" are covered along with the
// value itself.
void StoreSettingWithoutUndo(const QString& AName, const Value& AValue, TqvClass AType)
{
    if (TqvSettings* s = Settings())
        WithoutUndo([&] { s->SetSetting(AName, AValue, false, QString(), AType); });
}

void RegisterSettingsClass()
{
    // Registering again is harmless: the shut-down clears the registry and
    // a later start-up registers anew.
    RegisterQvClass(TqvSettings::StaticClass());
}

// ---- TqvRzCustomColors ----------------------------------------------------------------

void TqvRzCustomColors::SetColors(const QStringList& AColors)
{
    // The list is updated before the setting is written, so code that reacts to the write already
    // sees the new colours.
    FColors = AColors;
    // Without a settings object the colours live in this list alone. With one they are stored as a
    // single undoable memo of lines, which colorLines splits again; the group and the memo type
    // matter just when the property does not exist yet.
    if (FSettings)
        FSettings->SetSetting(QStringLiteral("CustomColors"), Value(AColors.join(QStringLiteral("\r\n"))), true,
                              QStringLiteral("Color Pickers"), TqvMemoProperty::StaticClass());
}

// ---- TqvSettings ------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvSettings, TqvTreeObject)
void TqvSettings::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Settings") << QStringLiteral("TqvSettings");
}

TqvSettings::TqvSettings() : CustomColors(new TqvRzCustomColors(this)) {}

TqvSettings::~TqvSettings()
{
    // The shared pointer is cleared only if it refers to this object, so destroying another
    // settings object leaves the current one in place. Clearing comes before the members are
    // freed, so Settings() stops handing out an object that is being torn down.
    if (settingsObject() == this)
        settingsObject() = nullptr;
    delete CustomColors;
    CustomColors = nullptr;
}

// Finds the plain integer field behind a flat property name, or null when there is none, which
// lets the callers use it as a test in their else-if chains. The table holds member pointers and
// not addresses, so one static table serves all settings objects; the pointer returned leads into
// this object and is valid as long as it lives.
int32_t* TqvSettings::IntegerField(const QString& AFlat)
{
    static const QHash<QString, int32_t TqvSettings::*> fields{
        {QStringLiteral("NODESIZE"), &TqvSettings::FNodeSize},
        {QStringLiteral("PANHOVERSPEED"), &TqvSettings::FPanHoverSpeed},
        {QStringLiteral("PANZOOMHOVERTRANSPARENCY"), &TqvSettings::FPanZoomHoverTransparency},
        {QStringLiteral("ZOOMHOVERSPEED"), &TqvSettings::FZoomHoverSpeed},
        {QStringLiteral("DEFAULTAREATRANSPARENCY"), &TqvSettings::FAreaTransparency},
        {QStringLiteral("DEFAULTLINEARTRANSPARENCY"), &TqvSettings::FLinearTransparency},
        {QStringLiteral("DEFAULTSEGMENTTRANSPARENCY"), &TqvSettings::FSegmentTransparency},
        {QStringLiteral("DEFAULTCOUNTTRANSPARENCY"), &TqvSettings::FCountTransparency},
        {QStringLiteral("DEFAULTNOTETRANSPARENCY"), &TqvSettings::FNoteTransparency},
        {QStringLiteral("DEFAULTLEGENDTRANSPARENCY"), &TqvSettings::FLegendTransparency},
        {QStringLiteral("ZOOMSPEED"), &TqvSettings::FZoomSpeed},
    };
    // The hint values sit inside the nested FHoverHint structure, which a pointer to a TqvSettings
    // member cannot reach, so they are matched by hand ahead of the table.
    if (AFlat == QLatin1String("HOVERHINTDELAY"))
        return &FHoverHint.Delay;
    if (AFlat == QLatin1String("HOVERHINTFADEINTIME"))
        return &FHoverHint.FadeInTime;
    const auto it = fields.constFind(AFlat);
    return it == fields.constEnd() ? nullptr : &(this->*(*it));
}

// The boolean counterpart of IntegerField, with the same null result for unknown names. A toggle
// belongs in this table if assigning the field is all its change requires; "DRAWCROSSHAIRSCURSOR"
// is absent because it must also change the cursor, and has its own branch in
// DoUpdateRapidFireVariables.
bool* TqvSettings::BooleanField(const QString& AFlat)
{
    static const QHash<QString, bool TqvSettings::*> fields{
        {QStringLiteral("DIGITIZERSNAP"), &TqvSettings::FDigitizerSnap},
        {QStringLiteral("QUARVELLESNAP"), &TqvSettings::FQuarvelleSnap},
        {QStringLiteral("CADSNAP"), &TqvSettings::FCADSnap},
        {QStringLiteral("AXISSNAP"), &TqvSettings::FAxisSnap},
        {QStringLiteral("ORTHO"), &TqvSettings::FOrtho},
        {QStringLiteral("SMARTORTHO"), &TqvSettings::FSmartOrtho},
        {QStringLiteral("PANZOOMHOVER"), &TqvSettings::FPanZoomHover},
        {QStringLiteral("PANZOOMDISABLEHOVER"), &TqvSettings::FPanZoomDisableHover},
        {QStringLiteral("FULLSCREENCURSOR"), &TqvSettings::FShowFullScreenCursor},
        {QStringLiteral("FREEHAND"), &TqvSettings::FFreehand},
        {QStringLiteral("DIMENSIONMOVELOCK"), &TqvSettings::FDimensionMoveLock},
        {QStringLiteral("NOTESMOVELOCK"), &TqvSettings::FNotesMoveLock},
        {QStringLiteral("DIGITIZERMOVELOCK"), &TqvSettings::FDigitizerMoveLock},
        {QStringLiteral("FLYINGTOOLHINTS"), &TqvSettings::FFlyingToolHints},
        {QStringLiteral("IMAGEOPTIMIZE_NONE"), &TqvSettings::FImageOptimize_None},
        {QStringLiteral("IMAGEOPTIMIZE_BUFFER"), &TqvSettings::FImageOptimize_Buffer},
        {QStringLiteral("IMAGEOPTIMIZE_HALFTONE"), &TqvSettings::FImageOptimize_Halftone},
        {QStringLiteral("IMAGEOPTIMIZE_USETEMPFILE"), &TqvSettings::FImageOptimize_UseTempFile},
        {QStringLiteral("IMAGEOPTIMIZE_LOADINTHREAD"), &TqvSettings::FImageOptimize_LoadInThread},
        {QStringLiteral("IMAGEOPTIMIZE_NOENHANCEWHILEPANZOOM"), &TqvSettings::FImageOptimize_NoEnhanceWhilePanZoom},
    };
    if (AFlat == QLatin1String("HOVERHINTENABLED"))
        return &FHoverHint.Enabled;
    const auto it = fields.constFind(AFlat);
    return it == fields.constEnd() ? nullptr : &(this->*(*it));
}

// Here the member pointers refer to THotKeys and are applied to FHotKeys. The fields hold 16-bit
// shortcut codes, in which 0 stands for no key assigned.
uint16_t* TqvSettings::HotKeyField(const QString& AFlat)
{
    static const QHash<QString, uint16_t THotKeys::*> fields{
        {QStringLiteral("MAGNIFIERHOTKEY"), &THotKeys::Magnifier},
        {QStringLiteral("MAGNIFIERHOTKEY2"), &THotKeys::Magnifier2},
        {QStringLiteral("ZOOMINHOTKEY"), &THotKeys::ZoomIn},
        {QStringLiteral("ZOOMINHOTKEY2"), &THotKeys::ZoomIn2},
        {QStringLiteral("ZOOMOUTHOTKEY"), &THotKeys::ZoomOut},
        {QStringLiteral("ZOOMOUTHOTKEY2"), &THotKeys::ZoomOut2},
        {QStringLiteral("SCROLLUPHOTKEY"), &THotKeys::ScrollUp},
        {QStringLiteral("SCROLLUPHOTKEY2"), &THotKeys::ScrollUp2},
        {QStringLiteral("SCROLLDOWNHOTKEY"), &THotKeys::ScrollDown},
        {QStringLiteral("SCROLLDOWNHOTKEY2"), &THotKeys::ScrollDown2},
        {QStringLiteral("SCROLLLEFTHOTKEY"), &THotKeys::ScrollLeft},
        {QStringLiteral("SCROLLLEFTHOTKEY2"), &THotKeys::ScrollLeft2},
        {QStringLiteral("SCROLLRIGHTHOTKEY"), &THotKeys::ScrollRight},
        {QStringLiteral("SCROLLRIGHTHOTKEY2"), &THotKeys::ScrollRight2},
    };
    const auto it = fields.constFind(AFlat);
    return it == fields.constEnd() ? nullptr : &(FHotKeys.*(*it));
}

// Brings the fields in line with one changed property. The first matching branch wins, so a name
// should appear in one branch or one table. A name with no branch changes no field but is still
// passed to the listeners at the end. The present field value is given as the fallback for most
// conversions, so that a result that cannot be converted leaves the field as it was.
void TqvSettings::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    const QString flat = AProperty->NameFlat();
    // Any of the three counts as loading: this object, the whole tree or the property list. Later
    // steps use it to tell a value read from storage from one changed during work.
    const bool loading = Loading() || GetTreeLoading() || Properties()->Loading();

    // A page name formula of more than 150 characters is emptied; one of exactly 150 is kept.
    if (flat == QLatin1String("PAGENAMEFORMULA") && AProperty->GetFormula().size() > 150)
        AProperty->SetFormula(QString());

    // These four values are marked pending and not evaluated here. The getters work them out on
    // the next read, so several changes in a row cost one evaluation.
    if (flat == QLatin1String("PANSPEED")) {
        FPanSpeed = varPending();
    } else if (flat == QLatin1String("SPEEDPANNING")) {
        FSpeedPanning = varPending();
    } else if (flat == QLatin1String("POINTSIZE")) {
        FPointSize = varPending();
    } else if (flat == QLatin1String("LINESIZE")) {
        FLineSize = varPending();
    } else if (int32_t* i = IntegerField(flat)) {
        *i = AProperty->ResultAsInteger(*i);
    } else if (flat == QLatin1String("PANZOOMHOVERDELAY")) {
        // This field is unsigned and so does not fit the table of IntegerField. The casts carry it
        // through the signed conversion and back.
        FPanZoomHoverDelay = uint32_t(AProperty->ResultAsInteger(int32_t(FPanZoomHoverDelay)));
    } else if (bool* b = BooleanField(flat)) {
        *b = AProperty->ResultAsBoolean(*b);
    } else if (uint16_t* h = HotKeyField(flat)) {
        *h = uint16_t(AProperty->ResultAsInteger(*h));
    } else if (flat == QLatin1String("DRAWCROSSHAIRSCURSOR")) {
        FDrawCrossHairsCursor = AProperty->ResultAsBoolean(FDrawCrossHairsCursor);
        // With the view drawing its own cross hairs the screen cursor is empty.
        SetProgramCursor(crCrosshairs, QCursor(FDrawCrossHairsCursor ? Qt::BlankCursor : Qt::CrossCursor));
    } else if (flat == QLatin1String("TEXTHEIGHT")) {
        double d = 0;
        // Text that is not a number gives a height of 1, not 0. The units are taken from the
        // property separately, because the number alone does not carry them.
        FTextHeight = TryVarAsFloat(AProperty->GetResultValue(), d) ? d : 1;
        FTextHeightUnits = AProperty->GetUnits();
    } else if (flat == QLatin1String("CUSTOMCOLORS")) {
        // AssignQuiet is used and not SetColors, since SetColors would write the very setting
        // whose change is being handled here. The present colours serve as the fallback text.
        CustomColors->AssignQuiet(colorLines(AProperty->ResultAsString(CustomColors->Colors().join(QLatin1Char('\n')))));
    } else if (flat == QLatin1String("SHOWUNDERTHEHOODSCREEN")) {
        // The developer screen never reopens by itself at start-up.
        if (loading)
            AProperty->SetFormula(QStringLiteral("false"));
        // The forced formula may not have reached the cached result yet.
        ShellServices()->ShowUnderTheHoodScreen(!loading && AProperty->ResultAsBoolean(false));
    } else if (flat == QLatin1String("LANGUAGE")) {
        const QString language = AProperty->ResultAsString();
        // The flag is raised only for a real change of language, while SetLanguage is called in
        // either case.
        if (language != gsLanguage)
            TranslationMade = true;
        SetLanguage(language);
    } else if (flat == QLatin1String("DEBUGLANGUAGE")) {
        // The present flag is the fallback, so an unreadable value counts as no change and the
        // block below is skipped.
        const bool debug = AProperty->ResultAsBoolean(DebugLanguage);
        if (debug != DebugLanguage) {
            TranslationMade = true;
            DebugLanguage = debug;
            // Switching the debug mode on removes the log of an earlier run, so the new one starts
            // empty. Switching it off leaves the log on disk to be read.
            if (debug && QFile::exists(LocaleLogFileName()))
                QFile::remove(LocaleLogFileName());
            // The language stays the same; it is set again so that it is loaded under the new
            // debug flag.
            SetLanguage(gsLanguage);
        }
    }

    // The listeners come last because they may read the fields, which by now hold the new value.
    // The forms are told during loading too, whereas the pointer tools hear only of changes made
    // after it.
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->SettingChanged(AProperty);
    if (!loading)
        PointerTools()->SettingChanged(AProperty);
}

// Puts the field of a removed property back to its default. The values of the first four branches
// become empty and not pending: empty means there is no property, so the getter uses its default
// without a lookup that might still find the property on its way out. Plain fields take theirs
// from SettingDefault: "DigitizerMoveLock" goes back to true, "Ortho" to false and "ZoomSpeed" to
// 4.
void TqvSettings::PropertyRemoved(TqvProperty* AProperty)
{
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("POINTSIZE"))
        FPointSize = Value();
    else if (flat == QLatin1String("PANSPEED"))
        FPanSpeed = Value();
    else if (flat == QLatin1String("SPEEDPANNING"))
        FSpeedPanning = Value();
    else if (flat == QLatin1String("LINESIZE"))
        FLineSize = Value();
    else if (uint16_t* h = HotKeyField(flat))
        // An undone new hot key must stop working at once.
        *h = uint16_t(VarToIntDef(SettingDefault(AProperty->GetName()), 0));
    else if (int32_t* i = IntegerField(flat)) {
        // An integer without a fixed default keeps its last value. This differs from toggles,
        // which become false, and from hot keys, which become 0.
        const Value d = SettingDefault(AProperty->GetName());
        if (!d.IsEmpty())
            *i = VarToIntDef(d, *i);
    } else if (bool* b = BooleanField(flat)) {
        // A toggle whose property goes (an undo of the write that made it)
        // reads its default again, as before the property was there.
        const Value d = SettingDefault(AProperty->GetName());
        *b = d.IsEmpty() ? false : VarToBoolDef(d, false);
    }
}

// ---- Generic access ----------------------------------------------------------------------

Value TqvSettings::GetSetting(const QString& SettingPath, const Value& ADefault)
{
    // ADefault is for a missing property; an existing one returns its result whatever that is, an
    // empty value included.
    TqvProperty* p = FindProperty(SettingPath);
    return p ? p->GetResultValue() : ADefault;
}

// ADefault does double duty here and in the integer, float and boolean versions below: it is
// returned when the property is missing, and handed to the conversion when the property exists.
QString TqvSettings::GetSettingAsString(const QString& SettingPath, const QString& ADefault)
{
    TqvProperty* p = FindProperty(SettingPath);
    return p ? p->ResultAsString(ADefault) : ADefault;
}

int32_t TqvSettings::GetSettingAsInteger(const QString& SettingPath, int32_t ADefault)
{
    TqvProperty* p = FindProperty(SettingPath);
    return p ? p->ResultAsInteger(ADefault) : ADefault;
}

double TqvSettings::GetSettingAsFloat(const QString& SettingPath, double ADefault)
{
    TqvProperty* p = FindProperty(SettingPath);
    return p ? p->ResultAsFloat(ADefault) : ADefault;
}

bool TqvSettings::GetSettingAsBoolean(const QString& SettingPath, bool ADefault)
{
    TqvProperty* p = FindProperty(SettingPath);
    return p ? p->ResultAsBoolean(ADefault) : ADefault;
}

// Writes a setting, creating the property and the folders of its path when they are missing.
// DefaultGroup and DefaultType apply to a new property; an existing one keeps its own group and
// type and just gets a new formula. A backslash separates folders, and the last part is the
// property name.
void TqvSettings::SetSetting(const QString& SettingPath, const Value& AValue, bool Undoable,
                             const QString& DefaultGroup, TqvClass DefaultType)
{
    TqvProperty* p = FindProperty(SettingPath);
    if (!p) {
        // For "Estimating\Printing\RowsPerPage" the last backslash is at position 19, so the
        // folders are "Estimating" and "Printing" and the property is "RowsPerPage". A name
        // without a backslash gives -1, no folders, and a property directly on the settings
        // object.
        const qsizetype sep = SettingPath.lastIndexOf(QLatin1Char('\\'));
        TqvTreeObject* folder = this;
        const QStringList names =
            sep >= 0 ? SettingPath.left(sep).split(QLatin1Char('\\'), Qt::SkipEmptyParts) : QStringList();
        // Counts the leading folders that already exist, moving folder down to the deepest of
        // them. If "Estimating" exists but "Printing" does not, it ends at 1 and makeFolders
        // starts with "Printing". The search and the creation are apart so that undo is suspended
        // only when something has to be made.
        qsizetype found = 0;
        for (; found < names.size(); ++found) {
            TqvTreeObject* next = folder->Items()->ByName(names[found]);
            if (!next)
                break;
            folder = next;
        }
        // The captures are by reference, so folder points to the innermost new folder once this
        // has run, which the SetValue call below relies on.
        const auto makeFolders = [&] {
            for (qsizetype i = found; i < names.size(); ++i)
                folder = folder->Items()->FindOrNew(names[i], folderClass());
        };
        // The folders a write kept out of the undo history makes stay out too.
        if (found < names.size()) {
            if (Undoable)
                makeFolders();
            else
                WithoutUndo(makeFolders);
        }
        // With no backslash sep is -1, so mid(0) yields the whole name.
        folder->Properties()->SetValue(SettingPath.mid(sep + 1), AValue, DefaultType, DefaultGroup, Undoable);
        return;
    }
    TqvTreeObject* owner = p->Owner();
    // Undo is held off on the property's owner for just this one change. The begin and end calls
    // must stay paired under the same condition, and a property without an owner is written with
    // neither.
    if (!Undoable && owner)
        owner->BeginNotUndoable();
    // The value is stored as formula text; one that has no text form becomes an empty formula.
    p->SetFormula(VarToStringDef(AValue, QString()));
    if (!Undoable && owner)
        owner->EndNotUndoable();
}

// ---- Typed operations -------------------------------------------------------------------

int32_t TqvSettings::CachedInteger(Value& ACache, const char* AFlatName, int32_t ADefault)
{
    // The cache has three states. Pending means the property changed and must be looked up; empty
    // means there is no such property; anything else is the value itself. The lookup therefore
    // happens once after each change and not on each read.
    if (VarIsPending(ACache)) {
        TqvProperty* p = Properties()->ByNameFlat(QLatin1String(AFlatName));
        // A missing property is cached as empty and not as ADefault, so the default stays the
        // business of the getter and matches the state PropertyRemoved leaves behind.
        ACache = p ? Value(p->ResultAsInteger(ADefault)) : Value();
    }
    return ACache.IsEmpty() ? ADefault : VarToIntDef(ACache, ADefault);
}

// The stored value may be anything, so it is limited to 1 to 9 on reading: 0 gives 1, 12 gives 9,
// and no property gives 5. The property itself is not corrected.
int32_t TqvSettings::GetPanSpeed() { return qBound(1, CachedInteger(FPanSpeed, "PANSPEED", 5), 9); }

int32_t TqvSettings::GetPointSize() { return CachedInteger(FPointSize, "POINTSIZE", 10); }

int32_t TqvSettings::GetLineSize() { return CachedInteger(FLineSize, "LINESIZE", 5); }

// The boolean form of CachedInteger with the same three states; a missing property means true.
bool TqvSettings::GetSpeedPanning()
{
    if (VarIsPending(FSpeedPanning)) {
        TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("SPEEDPANNING"));
        FSpeedPanning = p ? Value(p->ResultAsBoolean(true)) : Value();
    }
    return FSpeedPanning.IsEmpty() ? true : VarToBoolDef(FSpeedPanning, true);
}

TqvColorScheme TqvSettings::GetColorScheme()
{
    const QString text = Properties()->GetValueStringFlat(QStringLiteral("COLORSCHEME"), QStringLiteral("Black"));
    // An unknown text, or one in different case such as "black", gives -1 and so the black scheme.
    // "Silver" gives 2.
    const qsizetype i = qvColorSchemePropertyText.indexOf(text); // case-sensitive
    return i < 0 ? csBlack : TqvColorScheme(i);
}

void TqvSettings::SetColorScheme(TqvColorScheme AValue)
{
    Properties()->SetValue(QStringLiteral("Color Scheme"), Value(qvColorSchemePropertyText.value(AValue)));
}

// Writes the property and leaves FFreehand alone; the field is set in DoUpdateRapidFireVariables,
// which also tells the listeners. Assigning the field directly would leave the stored setting
// behind. SetPanZoomHover works the same way.
void TqvSettings::SetFreehand(bool AValue) { Properties()->SetValue(QStringLiteral("Freehand"), Value(AValue)); }

void TqvSettings::SetPanZoomHover(bool AValue)
{
    Properties()->SetValue(QStringLiteral("PanZoomHover"), Value(AValue));
}

// Returns the next colour of a repeating cycle and stores its position, so each call moves the
// cycle on by one. Without settings there is nowhere to keep a position, and the result is 0.
TColor TqvSettings::PickNewColor(TqvSettings* ASettings)
{
    if (!ASettings)
        return 0;
    QList<TColor> colors;
    if (TqvTreeObject* folder = ASettings->Items()->ByName(QStringLiteral("Colors"))) {
        // The list is made for this call and freed by the unique_ptr. Sorting by name gives the
        // cycle a fixed order that does not depend on the order in which the properties were
        // added.
        std::unique_ptr<TqvSimplePropertyList> list(folder->Properties()->AsSimplePropertyList());
        list->SortByName();
        // Other properties in the folder are passed over; the name must begin with "Color" in any
        // case. A colour that does not convert to a number joins the cycle as 0.
        for (int i = 0; i < list->Count(); ++i) {
            TqvProperty* p = list->GetItem(i);
            if (p->GetName().left(5).compare(QLatin1String("Color"), Qt::CaseInsensitive) == 0)
                colors << p->ResultAsInteger(0);
        }
    }
    // With no folder or no fitting property the twelve built-in colours are used, so the list is
    // not empty from here on and the access at the end has an element to return.
    if (colors.isEmpty())
        colors = QList<TColor>(std::begin(ColorList), std::end(ColorList));
    // The setting holds the position used last. When it is missing, -1 + 1 starts at the first
    // colour; with twelve colours a stored 10 gives 11, and a stored 11 gives 12, which the check
    // below turns into 0. The check also covers a colour list that has become shorter since the
    // position was stored.
    int index = ASettings->Properties()->GetValueIntFlat(QStringLiteral("LASTCOLORUSED"), -1) + 1;
    // A stored position outside the cycle (also a negative one) starts it again.
    if (index < 0 || index >= colors.size())
        index = 0;
    if (TqvProperty* p = ASettings->Properties()->SetValue(QStringLiteral("LastColorUsed"), Value(int32_t(index))))
        p->Invalidate();
    return colors.at(index);
}

// Returns the properties of the current docking layout, creating what is missing on the way, so a
// call that only means to read may still add objects to the tree.
TqvPropertyList* TqvSettings::DockingLayoutProperties()
{
    TqvTreeObject* docking = Items()->FindOrNew(QStringLiteral("Docking"), folderClass());
    // The first use starts from a copy of the "_Default" layout, which itself stays untouched.
    // This has to come before the FindOrNew below, which would otherwise create an empty "Current"
    // and the default would no longer be copied. If there is no default either, the empty item is
    // what the caller gets.
    if (!docking->Items()->ByName(QStringLiteral("Current")))
        if (TqvTreeObject* def = docking->Items()->ByName(QStringLiteral("_Default")))
            copyAsNew(def, docking, QStringLiteral("Current"));
    return docking->Items()->FindOrNew(QStringLiteral("Current"), itemClass())->Properties();
}

// Host and Port are filled by GetProxy without regard to the user's setting, so callers must go by
// ProxyEnabled. It is true only when the system's proxy is enabled and "UseIEProxy" is set as
// well.
void TqvSettings::GetProxySettings(QString& Host, int& Port, bool& ProxyEnabled)
{
    bool enabled = false;
    GetProxy(Host, Port, enabled);
    ProxyEnabled = enabled && Properties()->GetValueBoolFlat(QStringLiteral("USEIEPROXY"), false);
}

// Toggles the digitizer snap and ortho settings from their hot keys. Keys are ignored unless the
// image form is the active one, so typing in other windows does not flip the toggles.
void TqvSettings::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    IqvFormBroadcaster* forms = qvFormList();
    if (!forms || forms->ActiveFormClassName() != QLatin1String("TImageForm"))
        return;
    const int shortcut = ShortCutOf(AKey, AShift);
    // An unassigned hot key reads as 0, so a key without a shortcut code would match it and flip a
    // toggle. This return prevents that.
    if (shortcut == 0)
        return;
    TqvPropertyList* props = Properties();
    // The two tests are independent: if both settings have the same hot key, one press flips both.
    // The new state is written as a property, so the field and the listeners follow by the usual
    // way.
    if (shortcut == props->GetValueIntFlat(QStringLiteral("DIGITIZERSNAPHOTKEY"), 0))
        props->SetValue(QStringLiteral("DigitizerSnap"),
                        Value(!props->GetValueBoolFlat(QStringLiteral("DIGITIZERSNAP"), false)));
    if (shortcut == props->GetValueIntFlat(QStringLiteral("TOGGLEORTHOHOTKEY"), 0))
        props->SetValue(QStringLiteral("Ortho"), Value(!props->GetValueBoolFlat(QStringLiteral("ORTHO"), false)));
}

// Adapter for Qt key events. It splits the packed shortcut into the plain key code and the shift
// flags the other overload expects, which then joins them again to compare with the stored hot
// keys.
void TqvSettings::ProcessKeyDown(QKeyCombination AKey, bool& Handled)
{
    const uint16_t shortcut = qvKeys::KeyCombinationToShortcut(AKey);
    TShiftState shift = 0;
    if (shortcut & qvKeys::scShift)
        shift |= ssShift;
    if (shortcut & qvKeys::scCtrl)
        shift |= ssCtrl;
    if (shortcut & qvKeys::scAlt)
        shift |= ssAlt;
    ProcessKeyDown(shortcut & qvKeys::scKeyMask, shift, Handled);
}

// ---- Key table ----------------------------------------------------------------------------

const QList<TqvSettingKey>& SettingKeys()
{
    // One entry per setting: its name, its kind and its default as text. A null default means
    // there is no fixed one, and SettingDefault then returns an empty value. Boolean defaults must
    // be spelled "True" exactly to count as true. Names with a backslash are paths as SetSetting
    // takes them. The defaults in the typed getters, such as 5 for the pan speed, are written
    // separately there, so a change here has to be made in both places.
    static const QList<TqvSettingKey> keys{
        {"AutoOpenLastJob", skBoolean, "True"},
        {"AutoSelectFirstPage", skBoolean, "False"},
        {"Max Instances", skInteger, "1"},
        {"Language", skText, "English"},
        {"Debug Language", skBoolean, "False"},
        {"Default Measurement Type", skText, "English"},
        {"DefaultMetricUnits", skText, "M"},
        {"MeasurementEntry", skText, nullptr},
        {"Color Scheme", skText, "Black"},
        {"AutoUpdate", skBoolean, "True"},
        {"AutoUpdateAll", skBoolean, "False"},
        {"ConnectTabletOnStartup", skBoolean, "False"},
        {"Show Under The Hood Screen", skBoolean, "False"},
        {"Under The Hood Password", skText, "quietwing"}, // compared exactly, never logged
        {"Support Code Key", skText, "QvDailySupport26"}, // PC1 key of the daily support code
        {"English Display Type", skText, "English"},
        {"PluginDevTools", skBoolean, "False"},
        {"Show Job Data Screen", skBoolean, "False"},
        {"UseIEProxy", skBoolean, "False"},
        {"CustomerNum", skText, nullptr},
        {"MyAffiliateID", skText, nullptr},
        {"YourName", skText, nullptr},
        {"YourEmailAddress", skText, nullptr},
        {"TEMPPATH", skText, nullptr}, // the system's temporary folder
        {"SendFilesZip", skBoolean, "False"},
        {"SENDPLANSCONTACTSPAGE", skInteger, "1"},
        {"ImageBundleMaxEntries", skInteger, "10000"}, // files an image bundle may hold
        {"ImageBundleMaxMegabytes", skInteger, "4096"}, // what it may extract to
        {"IpodSyncPath", skText, nullptr},
        {"InstallGUID", skText, nullptr},
        {"Log Post Changes", skBoolean, "False"},
        {"Log File Saving", skBoolean, "False"},
        {"BEEPACKNOWLEDGED", skBoolean, "True"},
        {"Allow DLL Calls", skBoolean, nullptr},
        {"Use Script Files", skBoolean, nullptr},
        {"Search Path", skMemo, nullptr},
        {"RecordMode", skText, nullptr},
        {"DigitizerSnap", skBoolean, "False"},
        {"QuarvelleSnap", skBoolean, "True"},
        {"CADSnap", skBoolean, "True"},
        {"AxisSnap", skBoolean, "True"},
        {"Ortho", skBoolean, "False"},
        {"SmartOrtho", skBoolean, "False"},
        {"Verify", skBoolean, "False"},
        {"Freehand", skBoolean, "False"},
        {"AutoLabelAreas", skBoolean, "False"},
        {"ConfirmDimensions", skBoolean, "False"},
        {"ConfirmDeleteObjects", skBoolean, "True"},
        {"NoAskDeleteItemOnLastObject", skBoolean, nullptr},
        {"JumpLastView", skBoolean, "False"},
        {"Show Overview", skBoolean, "True"},
        {"LargeScrollBars", skBoolean, nullptr},
        {"EnhancedImage", skBoolean, nullptr},
        {"AlwaysOptimize", skBoolean, nullptr},
        {"BlackWhite", skBoolean, "False"},
        {"BWCad", skBoolean, "False"},
        {"ShowLegendByDefault", skBoolean, "False"},
        {"Show Units In Legend", skBoolean, "True"},
        {"Show Values In Legend", skBoolean, "True"},
        {"SuppressAutoScaleDisclaimer", skBoolean, "False"},
        {"AutoDimenOnScale", skBoolean, "True"},
        {"Selected Overlay Color", skColor, "255"},
        {"Highlighter Color", skColor, "65535"},
        {"SENDDATADELAY", skInteger, "100"},
        {"Pan Speed", skInteger, "5"},
        {"Speed Panning", skBoolean, "True"},
        {"ZoomSpeed", skInteger, "4"},
        {"PanZoomHover", skBoolean, "False"},
        {"PanZoomDisableHover", skBoolean, "False"},
        {"PanZoomHoverDelay", skInteger, "0"},
        {"PanHoverSpeed", skInteger, "0"},
        {"ZoomHoverSpeed", skInteger, "0"},
        {"PanZoomHoverTransparency", skInteger, "0"},
        {"FullScreenCursor", skBoolean, "False"},
        {"Draw CrossHairs Cursor", skBoolean, "False"},
        {"Point Size", skInteger, "10"},
        {"LineSize", skInteger, "5"},
        {"NodeSize", skInteger, "0"},
        {"DefaultAreaTransparency", skInteger, "191"},     // cDefaultAreaTransparency
        {"DefaultLinearTransparency", skInteger, "96"},    // cDefaultLinearTransparency
        {"DefaultSegmentTransparency", skInteger, "0"},
        {"DefaultCountTransparency", skInteger, "128"},    // cDefaultCountTransparency
        {"DefaultLegendTransparency", skInteger, "0"},
        {"DefaultNoteTransparency", skInteger, "200"},
        {"Text Height", skNumber, "0"}, // 1 when not a number
        {"DimensionMoveLock", skBoolean, "False"},
        {"NotesMoveLock", skBoolean, "False"},
        {"DigitizerMoveLock", skBoolean, "True"},
        {"HoverHintEnabled", skBoolean, "True"},
        {"HoverHintDelay", skInteger, "500"},
        {"HoverHintFadeInTime", skInteger, "250"},
        {"FlyingToolHints", skBoolean, "False"},
        {"ImageOptimize_None", skBoolean, "False"},
        {"ImageOptimize_Buffer", skBoolean, "True"},
        {"ImageOptimize_Halftone", skBoolean, "False"},
        {"ImageOptimize_UseTempFile", skBoolean, "True"},
        {"ImageOptimize_LoadInThread", skBoolean, "False"},
        {"ImageOptimize_NoEnhanceWhilePanZoom", skBoolean, "False"},
        {"CustomColors", skMemo, nullptr},
        {"LastColorUsed", skInteger, "-1"},
        {"ZoomInHotKey", skShortcut, "0"},
        {"ZoomInHotKey2", skShortcut, "0"},
        {"ZoomOutHotKey", skShortcut, "0"},
        {"ZoomOutHotKey2", skShortcut, "0"},
        {"ScrollUpHotkey", skShortcut, "0"},
        {"ScrollUpHotkey2", skShortcut, "0"},
        {"ScrollDownHotkey", skShortcut, "0"},
        {"ScrollDownHotkey2", skShortcut, "0"},
        {"ScrollLeftHotkey", skShortcut, "0"},
        {"ScrollLeftHotkey2", skShortcut, "0"},
        {"ScrollRightHotkey", skShortcut, "0"},
        {"ScrollRightHotkey2", skShortcut, "0"},
        {"MagnifierHotKey", skShortcut, "0"},
        {"MagnifierHotKey2", skShortcut, "0"},
        {"NewAreaHotKey", skShortcut, nullptr},
        {"NewLinearHotKey", skShortcut, nullptr},
        {"NewSegmentHotKey", skShortcut, nullptr},
        {"NewCountHotKey", skShortcut, nullptr},
        {"NewNoteHotKey", skShortcut, nullptr},
        {"ZoomHotkey", skShortcut, nullptr},
        {"ZoomHotkey2", skShortcut, nullptr},
        {"NewSectionHotKey", skShortcut, nullptr},
        {"ContinueWithHotkey", skShortcut, nullptr},
        {"ContinueWithHotkey2", skShortcut, nullptr},
        {"CreateBookmarkHotkey", skShortcut, nullptr},
        {"CreateBookmarkHotkey2", skShortcut, nullptr},
        {"ZoomToFitHotkey", skShortcut, nullptr},
        {"ZoomToFitHotkey2", skShortcut, nullptr},
        {"ToggleImageEstimatingHotKey", skShortcut, nullptr},
        {"RecordHotKey", skShortcut, "82"},     // the R key
        {"QuickSearchHotKey", skShortcut, "32"}, // the space bar
        {"DigitizerSnapHotKey", skShortcut, "0"},
        {"ToggleOrthoHotkey", skShortcut, "0"},
        {"SearchBookmarksHotkey", skShortcut, nullptr},
        {"SearchBookmarksHotkey2", skShortcut, nullptr},
        {"ToggleVerifyHotKey", skShortcut, nullptr},
        {"ZoomPrevHotkey", skShortcut, nullptr},
        {"ZoomPrevHotkey2", skShortcut, nullptr},
        {"PanspeedKeyboard", skInteger, "1"},   // the slider's lower end
        {"ZoomSpeedKeyboard", skInteger, "5"},  // the slider's lower end
        {"ZoomClick", skBoolean, "False"},
        {"WrapTabs", skBoolean, "False"},
        {"KeepOriginalFilenames", skBoolean, "False"},
        {"AutoSelectRibbonTabs", skBoolean, "False"},
        {"OnlyLoadOneLevel", skBoolean, "False"},
        {"AutoItemNumber", skBoolean, "False"},
        {"AutoSaveOnDigMove", skBoolean, "False"},
        {"AUTOCOUNTWIZARD", skBoolean, "False"},
        {"EnhancedZoom", skBoolean, "False"},
        {"InvalidateAllOnApplyFromVorneDepot", skBoolean, "False"},
        {"InvalidateAllOnNodeMoved", skBoolean, "False"},
        {"InvalidateAllOnStopRecording", skBoolean, "False"},
        {"HideBetaCaption", skBoolean, "False"},
        {"NoAskOnNotInstalled", skBoolean, "False"},
        {"ConfirmOnNewLocal", skBoolean, "False"},
        {"ConfirmOnNewArchive", skBoolean, "False"},
        {"HideMetricWarning", skBoolean, "False"},
        {"User", skText, nullptr},
        {"AutoJobNumber", skBoolean, "False"},
        {"PageNameFormula", skText, "[Title][-][Pg#]"},
        {"UsePageNameDefault", skBoolean, "True"},
        {"PDFConvertPDF", skText, nullptr},
        {"Add Pages - No Images Checked - Do Not Ask", skBoolean, "False"},
        {"ADDPAGESBROWSELOCATION", skText, nullptr},
        {"Add Page Dialog\\Last Browse Location", skText, nullptr},
        {"New Job Dialog\\Last Browse Location", skText, nullptr},
        {"New Job Dialog\\Last Job Location", skText, nullptr},
        {"FileAttachmentList", skMemo, nullptr},
        {"ExcelImportTemplateList", skMemo, nullptr},
        {"Hide Types Tab", skBoolean, "True"},
        {"Templates\\Hidden Tabs", skText, nullptr},
        {"Templates Sidebar Selected Item", skText, nullptr},
        {"Property Groups", skMemo, nullptr},
        {"Estimating\\LastLoadedLayout", skText, nullptr},
        {"Reports\\LastLoadedLayout", skText, nullptr},
        {"Estimating\\Printing\\RowsPerPage", skInteger, "50"},
        {"Estimating\\Printing\\LeftMargin", skNumber, "0.25"},
        {"Estimating\\Printing\\RightMargin", skNumber, "0.25"},
        {"Estimating\\Printing\\TopMargin", skNumber, "0.25"},
        {"Estimating\\Printing\\BottomMargin", skNumber, "0.25"},
        {"Takeoff Summary\\Column", skText, "Qty"},
        {"PartsWindow\\Column", skText, "Qty"},
        {"Input Sidebar\\Column Width", skInteger, nullptr}, // the column's present width
        {"Script Editor\\Left", skInteger, nullptr},         // the window's present bounds
        {"Script Editor\\Top", skInteger, nullptr},
        {"Script Editor\\Width", skInteger, nullptr},
        {"Script Editor\\Height", skInteger, nullptr},
        {"WIDTH", skInteger, "750"},
        {"HEIGHT", skInteger, "550"},
        {"LEFT", skInteger, nullptr}, // centred on the screen
        {"TOP", skInteger, nullptr},
        {"SearchWidth", skInteger, "450"},
        {"SearchHeight", skInteger, "200"},
    };
    return keys;
}

// Returns the default of a setting in the type of its kind. The table is searched from the start
// with both names flattened, so spacing and case do not matter and the first match wins. The
// search flattens entries anew on each call, which suits rare uses such as PropertyRemoved better
// than frequent reads.
Value SettingDefault(const QString& AKey)
{
    const QString flat = StripSpacesUpper(AKey);
    for (const TqvSettingKey& k : SettingKeys()) {
        if (StripSpacesUpper(QString::fromUtf8(k.Key)) != flat)
            continue;
        // A known setting without a fixed default gives the same empty value as an unknown name at
        // the end, so callers cannot tell the two apart and just test IsEmpty.
        if (!k.Default)
            return Value();
        const QString d = QString::fromUtf8(k.Default);
        switch (k.Kind) {
        case skBoolean: return Value(d == QLatin1String("True"));
        case skInteger:
        case skColor:
        // Colours and shortcuts are kept as decimal text and returned as plain integers: "65535"
        // becomes 65535. Text that is no number would give 0.
        case skShortcut: return Value(int32_t(d.toInt()));
        case skNumber: return Value(d.toDouble());
        // Texts and memos are returned as they stand in the table.
        default: return Value(d);
        }
    }
    return Value();
}
