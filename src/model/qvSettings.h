#pragma once
// The program's configuration: one tree object whose properties (and the
// properties of folders below it) are the settings. Readers ask by flat name
// with their own default; writers use SetSetting or the property list's
// SetValue, so setting changes are recorded and undone like other edits.
// The few settings the plan view reads on every mouse move are cached in
// fields and refreshed whenever their property changes; every change reaches
// the forms through the broadcaster's SettingChanged.
#include "model/qvTreeObjects.h"
#include "base/qvWindows.h"
#include "pages/qvColors.h"

#include <QKeyCombination>
#include <QStringList>

class TqvSettings;

enum TqvColorScheme { csBlack = 0, csBlue = 1, csSilver = 2 };
// The stored texts of the colour schemes, indexed by TqvColorScheme.
extern const QStringList qvColorSchemePropertyText;

struct THoverHint
{
    bool Enabled = true;
    int32_t Delay = 500;
    int32_t FadeInTime = 250;
};

// Stored shortcuts (virtual-key code plus 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt; see platform/qvKeys.h), 0 meaning no key.
struct THotKeys
{
    uint16_t ZoomIn = 0, ZoomIn2 = 0, ZoomOut = 0, ZoomOut2 = 0;
    uint16_t ScrollUp = 0, ScrollUp2 = 0, ScrollDown = 0, ScrollDown2 = 0;
    uint16_t ScrollLeft = 0, ScrollLeft2 = 0, ScrollRight = 0, ScrollRight2 = 0;
    uint16_t Magnifier = 0, Magnifier2 = 0;
};

// The custom colours of the colour pickers, one colour text per line. Setting
// them through SetColors also writes the setting "CustomColors".
class TqvRzCustomColors
{
public:
    explicit TqvRzCustomColors(TqvSettings* ASettings) : FSettings(ASettings) {}
    const QStringList& Colors() const { return FColors; }
    // Stores the lines and writes them to "CustomColors" (undoable, group
    // "Color Pickers").
    void SetColors(const QStringList& AColors);
    // Takes the lines without writing anything back (the cache refresh).
    void AssignQuiet(const QStringList& AColors) { FColors = AColors; }

private:
    TqvSettings* FSettings;
    QStringList FColors;
};

class TqvSettings : public TqvTreeObject
{
    QV_CLASS(TqvSettings)
public:
    TqvSettings();
    ~TqvSettings() override;

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    // Replaces the tree object's handling: a removed cached setting makes its
    // getter's default apply again.
    void PropertyRemoved(TqvProperty* AProperty) override;

    // ---- Generic access ------------------------------------------------------
    // A setting path is a property name, optionally after folder names and
    // "\"; names match by flat form.
    Value GetSetting(const QString& SettingPath, const Value& ADefault);
    QString GetSettingAsString(const QString& SettingPath, const QString& ADefault);
    int32_t GetSettingAsInteger(const QString& SettingPath, int32_t ADefault);
    double GetSettingAsFloat(const QString& SettingPath, double ADefault);
    bool GetSettingAsBoolean(const QString& SettingPath, bool ADefault);
    // Writes a setting, creating the folders of the path and the property
    // when missing. Undoable false keeps the write out of the undo history
    // also for an existing property.
    void SetSetting(const QString& SettingPath, const Value& AValue, bool Undoable = true,
                    const QString& DefaultGroup = QString(), TqvClass DefaultType = nullptr);

    // ---- Typed operations ------------------------------------------------------
    int32_t GetPanSpeed();   // 1 to 9, default 5
    int32_t GetPointSize();  // default 10
    bool GetSpeedPanning();  // default true
    int32_t GetLineSize();   // default 5
    TqvColorScheme GetColorScheme();
    void SetColorScheme(TqvColorScheme AValue);
    void SetFreehand(bool AValue);
    void SetPanZoomHover(bool AValue);
    // The next colour of the cycle ("Colors" folder, else ColorList); 0 for
    // a nil settings object.
    static TColor PickNewColor(TqvSettings* ASettings);
    TColor PickNewColor() { return PickNewColor(this); }
    // The property list of "Docking\Current" (made from "Docking\_Default"
    // when missing).
    TqvPropertyList* DockingLayoutProperties();
    void GetProxySettings(QString& Host, int& Port, bool& ProxyEnabled);
    // The settings hot keys (DigitizerSnapHotKey, ToggleOrthoHotkey) while
    // the plan view is the active form. AKey is a virtual-key code.
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled);
    void ProcessKeyDown(QKeyCombination AKey, bool& Handled);
    void ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled) {}

    // ---- Cached fields (read-only) -----------------------------------------------
    int32_t NodeSize() const { return FNodeSize; }
    bool DigitizerSnap() const { return FDigitizerSnap; }
    bool QuarvelleSnap() const { return FQuarvelleSnap; }
    bool CADSnap() const { return FCADSnap; }
    bool AxisSnap() const { return FAxisSnap; }
    bool Ortho() const { return FOrtho; }
    bool SmartOrtho() const { return FSmartOrtho; }
    bool PanZoomHover() const { return FPanZoomHover; }
    uint32_t PanZoomHoverDelay() const { return FPanZoomHoverDelay; }
    bool PanZoomDisableHover() const { return FPanZoomDisableHover; }
    int32_t PanHoverSpeed() const { return FPanHoverSpeed; }
    int32_t ZoomHoverSpeed() const { return FZoomHoverSpeed; }
    int32_t PanZoomHoverTransparency() const { return FPanZoomHoverTransparency; }
    bool ShowFullScreenCursor() const { return FShowFullScreenCursor; }
    bool DrawCrossHairsCursorOnImage() const { return FDrawCrossHairsCursor; }
    int32_t SegmentTransparency() const { return FSegmentTransparency; }
    int32_t CountTransparency() const { return FCountTransparency; }
    int32_t NoteTransparency() const { return FNoteTransparency; }
    int32_t LinearTransparency() const { return FLinearTransparency; }
    int32_t AreaTransparency() const { return FAreaTransparency; }
    int32_t LegendTransparency() const { return FLegendTransparency; }
    double TextHeight() const { return FTextHeight; }
    QString TextHeightUnits() const { return FTextHeightUnits; }
    bool Freehand() const { return FFreehand; }
    bool DimensionMoveLock() const { return FDimensionMoveLock; }
    bool NotesMoveLock() const { return FNotesMoveLock; }
    bool DigitizerMoveLock() const { return FDigitizerMoveLock; }
    const THoverHint& HoverHint() const { return FHoverHint; }
    const THotKeys& Hotkeys() const { return FHotKeys; }
    bool ImageOptimize_None() const { return FImageOptimize_None; }
    bool ImageOptimize_Buffer() const { return FImageOptimize_Buffer; }
    bool ImageOptimize_Halftone() const { return FImageOptimize_Halftone; }
    bool ImageOptimize_UseTempFile() const { return FImageOptimize_UseTempFile; }
    bool ImageOptimize_LoadInThread() const { return FImageOptimize_LoadInThread; }
    bool ImageOptimize_NoEnhanceWhilePanZoom() const { return FImageOptimize_NoEnhanceWhilePanZoom; }
    int32_t ZoomSpeed() const { return FZoomSpeed; }
    bool FlyingToolHints() const { return FFlyingToolHints; }

    TqvRzCustomColors* CustomColors = nullptr;

private:
    int32_t* IntegerField(const QString& AFlat);
    bool* BooleanField(const QString& AFlat);
    uint16_t* HotKeyField(const QString& AFlat);
    int32_t CachedInteger(Value& ACache, const char* AName, int32_t ADefault);

    Value FSpeedPanning, FPanSpeed, FPointSize, FLineSize;
    int32_t FNodeSize = 0;
    bool FDigitizerSnap = false;
    bool FQuarvelleSnap = true;
    bool FCADSnap = true;
    bool FAxisSnap = true;
    bool FOrtho = false;
    bool FSmartOrtho = false;
    bool FPanZoomHover = false;
    uint32_t FPanZoomHoverDelay = 0;
    bool FPanZoomDisableHover = false;
    int32_t FPanHoverSpeed = 0;
    int32_t FZoomHoverSpeed = 0;
    int32_t FPanZoomHoverTransparency = 0;
    bool FShowFullScreenCursor = false;
    bool FDrawCrossHairsCursor = false;
    int32_t FSegmentTransparency = 0;
    int32_t FCountTransparency = cDefaultCountTransparency;
    int32_t FNoteTransparency = 200;
    int32_t FLinearTransparency = cDefaultLinearTransparency;
    int32_t FAreaTransparency = cDefaultAreaTransparency;
    int32_t FLegendTransparency = 0;
    double FTextHeight = 0;
    QString FTextHeightUnits;
    bool FFreehand = false;
    bool FDimensionMoveLock = false;
    bool FNotesMoveLock = false;
    bool FDigitizerMoveLock = true;
    THoverHint FHoverHint;
    THotKeys FHotKeys;
    bool FImageOptimize_None = false;
    bool FImageOptimize_Buffer = true;
    bool FImageOptimize_Halftone = false;
    bool FImageOptimize_UseTempFile = true;
    bool FImageOptimize_LoadInThread = false;
    bool FImageOptimize_NoEnhanceWhilePanZoom = false;
    int32_t FZoomSpeed = 4;
    bool FFlyingToolHints = false;
};

// ---- Unit globals ------------------------------------------------------------------
// The settings object; the root sets it when it creates or finds it, and it
// clears itself when destroyed.
TqvSettings* Settings();
void SetSettings(TqvSettings* ASettings);
// A setting's value, or the default when no settings object is there (early
// start-up, shut-down, tools that run without a job).
QString SettingText(const QString& AName, const QString& ADefault = QString());
bool SettingBool(const QString& AName, bool ADefault);
int SettingInt(const QString& AName, int ADefault);
// Writes a dialog's choice outside the undo history, so that a cancelled
// dialog or wizard keeps it; AType is the class a missing setting gets.
void StoreSettingWithoutUndo(const QString& AName, const Value& AValue, TqvClass AType = nullptr);

// The executable's version with 4, 1 and 2 parts.
extern const QString CurrentVersion4;
extern const QString CurrentVersion1;
extern const QString CurrentVersion2;
// True until the main block ends the start-up.
extern bool StartingUp;
// Set by long-running commands so that tree loading and type application
// keep the window responsive.
extern bool ProcessMessagesWhileLoadingTree;
extern bool ProcessMessagesWhileApplyingType;
// The colour cycle used when the settings hold none (Windows colour values,
// blue in the high byte).
extern const TColor ColorList[12];

// Registers TqvSettings in the class registry (done at start-up; repeating it
// does nothing).
void RegisterSettingsClass();

// ---- Key table -----------------------------------------------------------------------
enum TqvSettingKind { skBoolean, skInteger, skNumber, skText, skMemo, skColor, skShortcut };
struct TqvSettingKey
{
    const char* Key;      // as written (readers use its flat form)
    TqvSettingKind Kind;
    const char* Default;  // what readers assume when absent; nullptr: none
};
// Every setting key the program reads, with its default.
const QList<TqvSettingKey>& SettingKeys();
// The default of a key (matched by flat form); empty when it has none or the
// key is unknown.
Value SettingDefault(const QString& AKey);
