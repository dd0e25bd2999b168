#pragma once
// The "Settings" work area of the home screen: a page tree on the left, one
// page per node on the right (the node's text is the page's caption), and
// every control bound to one setting of the settings object. One binding
// table drives loading (UpdateControls), following a setting changed
// elsewhere (SettingChanged) and storing a user's change; the work area holds
// no configuration of its own. Each stored change is one posted change group
// "Change Setting". Also the hot-key page, the default annotation styles and
// the digitizer tablet page.
#include "model/qvObjects.h"
#include "model/qvValue.h"
#include "shell/forms/qvDockForm.h"

#include <QDate>

#include <QList>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QFileDialog;
class THotKey;
class TqvRibbon;
class TqvRibbonGroup;
class TqvcxTreeList;
class TqvcxTreeListNode;

class TSettingsForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* AMainForm);
    ~TSettingsForm() override;
    int32_t GetDefaultIndex() const override { return 70; }

    // ---- Binding table ----------------------------------------------------------
    enum TBindKind { bkCheck, bkRadio, bkSlider, bkSpin, bkText, bkList, bkEditCombo, bkMemo, bkHotKey };
    enum TBindEffect : uint32_t {
        efNone = 0,
        efRepaint = 1,       // all plan views repaint
        efPreview = 2,       // the slider's size preview follows
        efSnapping = 4,      // the snapping boxes follow cbDigitizerSnap
        efOrtho = 8,         // SmartOrtho follows cbOrtho
        efSymbolCount = 16,  // the takeoff work area's symbol-count button
        efImageBuffers = 32, // the six image optimizations, buffers rebuilt
        efCaption = 64,      // the main window's caption
        efColorScheme = 128, // stored through the settings' SetColorScheme
        efAutoUpdate = 256,  // the three update buttons store both keys
        efNoStore = 512,     // shown only (cb_DevTools)
    };
    struct TBinding
    {
        QWidget* Control = nullptr;
        QString Key;
        TBindKind Kind = bkCheck;
        int Min = 0, Max = 0;
        bool Inverse = false;
        uint32_t Effects = efNone;
        // The value shown when loading, in place of the key's (nil: the key).
        std::function<Value()> Load;
    };
    const QList<TBinding>& Bindings() const { return FBindings; }
    // The binding of a key (flat form), nil when none.
    const TBinding* BindingOfKey(const QString& AKey) const;
    const TBinding* BindingOf(const QWidget* AControl) const;

    // ---- Operations ------------------------------------------------------------------
    void UpdateControls();
    void SettingChanged(TqvProperty* AProp) override;
    bool UpdatingControls() const { return FUpdatingControlsCount > 0; }
    void Localize() override;
    // Ctrl+Shift+End adds the "Tweaks" node once.
    void FormShortCut(int AKey, Qt::KeyboardModifiers AModifiers);
    void FormClose();
    void FormActivate();
    // Selects the page whose caption equals the text (case ignored).
    void ShowPage(const QString& ACaption);
    QWidget* ActivePage() const;

    void tsUserInfoShow();
    void cboLanguageDropDown();
    void cmbDefaultMetricUnitsDropDown();
    void btnPropGrpUpClick();
    void btnPropGrpDownClick();
    void btnSetWidthClick();
    void btnSetHeightClick();
    void cbShowUnderTheHoodScreenClick();
    // Ctrl+Shift+Alt+P on the Under The Hood box: the daily support code.
    void cbShowUnderTheHoodScreenKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
    void PinChange();

    // ---- Default annotation styles -----------------------------------------------------
    void btnLabelSettingClick();
    void btnNoteSettingClick();
    void btnDimensionSettingClick();
    void btnLegendSettingClick();
    void btnDefaultHighlitersettingsClick();

    // ---- Data storage list (SettingsFormStorages.cpp) ----------------------------------------
    void btnDSNewClick();
    void btnDSRemoveClick();
    void btnDSPropertiesClick();
    void tlDataStorageDblClick() { btnDSPropertiesClick(); }
    void tlDataStorageFocusedNodeChanged();
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    // The folder "Storages" under the root, made as a folder when missing.
    static TqvTreeObject* StoragesFolder();

    // ---- Plugin tools -------------------------------------------------------------------------
    void btnPluginManagerClick();
    void btnExportPluginPackageClick();
    void btnImportPluginPackageClick();
    void btnUploadToStoreClick();
    // Opens the plugin store's upload page for the file in the web browser.
    void UploadToPluginStore(const QString& AFileName);
    // Enables the plugin buttons by what the installed plugin tools offer.
    void UpdatePluginButtons();

    // ---- Digitizer tablet ----------------------------------------------------------------
    void btnConnectClick();
    void btnDisconnectClick();
    void TransducerListClick();

    // ---- Controls --------------------------------------------------------------------------
    TqvRibbon* dxRibbon1 = nullptr;
    QTreeWidget* TreeView = nullptr;
    QStackedWidget* PageControl = nullptr;
    QWidget *tsStorageLocations = nullptr, *tsMiscPreferences = nullptr, *tsUserInfo = nullptr,
            *tsShortcutKeys = nullptr, *tsInterfaceSettings = nullptr, *tsNavigation = nullptr,
            *tsAnnotations = nullptr, *tsGraphic = nullptr, *tsTakeoff = nullptr, *tsSnapping = nullptr,
            *tsNotifications = nullptr, *tsDigitizerTablet = nullptr, *tsPropertyGroups = nullptr,
            *tsAdvanced = nullptr, *tsTweaks = nullptr;
    QCheckBox *AutoJobNumber = nullptr, *cbAutoOpenLastJob = nullptr, *cbAutoSelectFirstPage = nullptr,
              *JumpLastView = nullptr, *cbUseIEProxy = nullptr, *cbDebugLanguage = nullptr,
              *cbSpeedPanning = nullptr, *cbHoverPan = nullptr, *cbDisableHovering = nullptr,
              *cbShowUnderTheHoodScreen = nullptr, *cbShowTypesTab = nullptr, *FullScreenCursor = nullptr,
              *cbDrawCrossHairsCursor = nullptr, *LargeScrollBars = nullptr, *cbFlyingToolHints = nullptr,
              *cbShowHoverHints = nullptr, *cbShowAutoCount = nullptr, *cb_DevTools = nullptr,
              *AutoLabelAreas = nullptr, *cbShowLegend = nullptr, *cbShowUnitsInLegend = nullptr,
              *cbShowValuesInLegend = nullptr, *AlwaysOptimize = nullptr, *InvertBlackWhite = nullptr,
              *BWCad = nullptr, *cbImageOptimize_UseTempFile = nullptr, *cbImageOptimize_LoadInThread = nullptr,
              *cbImageOptimize_NoEnhanceWhilePanZoom = nullptr, *Verify = nullptr, *cbConfirmDimens = nullptr,
              *cbDigitizerSnap = nullptr, *cbQuarvelleSnap = nullptr, *cbCADSnap = nullptr, *cbAxisSnap = nullptr,
              *cbOrtho = nullptr, *SmartOrtho = nullptr, *cbWarnIfNotInstalled = nullptr,
              *cbWarnIfCreateLocal = nullptr, *cbWarnIfCreateArchive = nullptr, *cbShowScaleDisclaimer = nullptr,
              *cbConfirmDeleteObjects = nullptr, *cbAskDeleteItem = nullptr, *cbConnectTabletOnStartup = nullptr,
              *cbLogPost = nullptr, *cbLogSaves = nullptr, *cbHideBETACaption = nullptr;
    QRadioButton *rbImageOptimize_None = nullptr, *rbImageOptimize_Buffer = nullptr,
                 *rbImageOptimize_Halftone = nullptr, *AutoUpdateNone = nullptr, *AutoUpdate = nullptr,
                 *AutoUpdateAll = nullptr;
    QLineEdit *IpodSyncPath = nullptr, *CustomerNumber = nullptr, *Pin = nullptr, *MyAffiliateID = nullptr;
    QToolButton* btnIpodSyncPath = nullptr;
    QComboBox *cmbUser = nullptr, *cmbEnglishDisplay = nullptr, *cmbEnglishEntry = nullptr,
              *cmbDefaultMetricUnits = nullptr, *cboLanguage = nullptr, *cmbDefaultMeasurementType = nullptr,
              *cmbColorScheme = nullptr;
    QSlider *PanSpeed = nullptr, *PanSpeedKeyboard = nullptr, *ZoomSpeed = nullptr, *ZoomSpeedKeyboard = nullptr,
            *PanSpeedHover = nullptr, *ZoomSpeedHover = nullptr, *HoverTransparency = nullptr,
            *DefaultAreaTransparency = nullptr, *DefaultLinearTransparency = nullptr,
            *DefaultSegmentTransparency = nullptr, *DefaultCountTransparency = nullptr,
            *DefaultNoteTransparency = nullptr, *PointSize = nullptr, *NodeSize = nullptr, *LineSize = nullptr;
    QSpinBox *spHoverDelay = nullptr, *seMaxInstances = nullptr, *sedtSetWidth = nullptr, *sedtSetHeight = nullptr;
    QPlainTextEdit* txtPropertyGroups = nullptr;
    QPushButton *btnPropGrpUp = nullptr, *btnPropGrpDown = nullptr, *btnSetWidth = nullptr, *btnSetHeight = nullptr;
    // The size previews: point (Shape2 in Panel15), node (Shape1 in Panel12),
    // line (Shape3 in Panel16).
    QFrame *Panel15 = nullptr, *Panel12 = nullptr, *Panel16 = nullptr, *Shape1 = nullptr, *Shape2 = nullptr,
           *Shape3 = nullptr;
    // The hot-key controls by their object names.
    QList<THotKey*> HotKeys;
    THotKey* HotKey(const QString& AName) const;
    QPushButton *btnLabelSetting = nullptr, *btnNoteSetting = nullptr, *btnDimensionSetting = nullptr,
                *btnLegendSetting = nullptr, *btnDefaultHighlitersettings = nullptr;
    // Tablet page.
    QPushButton *btnConnect = nullptr, *btnDisconnect = nullptr;
    QLabel* ControlVersion = nullptr;
    QLineEdit *Make = nullptr, *Model = nullptr, *Version = nullptr, *ProductID = nullptr, *XSize = nullptr,
              *YSize = nullptr, *ZSize = nullptr, *Resolution = nullptr, *Units = nullptr, *InterfaceType = nullptr,
              *Address = nullptr, *NetworkName = nullptr, *BatteryLevel = nullptr, *TransducerType = nullptr,
              *NumButtons = nullptr, *HasPressure = nullptr, *XCoord = nullptr, *YCoord = nullptr,
              *ZCoord = nullptr, *ButtonBox = nullptr, *PressureBox = nullptr, *ProxBox = nullptr,
              *AppPoint = nullptr, *FunctionBlockBox = nullptr, *TransducerBox = nullptr;
    QListWidget* TransducerList = nullptr;
    QPlainTextEdit* mmoDigitizer = nullptr;
    // The "Show Me How" button of each page, by page.
    QList<QPushButton*> ShowMeHowButtons;
    // Data storage list: "Name" and the colour swatch.
    TqvcxTreeList* tlDataStorage = nullptr;
    QPushButton *btnDSNew = nullptr, *btnDSRemove = nullptr, *btnDSProperties = nullptr;
    // The ribbon bar "Plugin Tools".
    QToolButton *btnPluginManager = nullptr, *btnExportPluginPackage = nullptr, *btnImportPluginPackage = nullptr,
                *btnUploadToStore = nullptr;
    // Made on the first "Upload to Plugin Store".
    QFileDialog* UploadToStoreDialog = nullptr;
    // The file filter of "Import Plugin Package".
    static const QString cPluginPackageFilter;

    // The daily support code of a date under a key (PC1 of the date's
    // "yyyymmdd" text).
    static QString SupportCode(const QDate& ADate, const QString& AKey);

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void FormCreate();
    void BuildPages();
    void BuildHotKeyPage();
    void BuildAnnotationButtons(QVBoxLayout* ALayout);
    void BuildTabletPage();
    void BuildStorageList(QVBoxLayout* ALayout);
    void BuildPluginTools(TqvRibbonGroup* AGroup);
    void FillStorageList();
    QWidget* AddPage(const QString& AName, const QString& ACaption, int AStringID, const QString& AShowMeHowTag,
                     QVBoxLayout** ABody);
    void Bind(QWidget* AControl, const QString& AKey, TBindKind AKind, uint32_t AEffects = efNone, int AMin = 0,
              int AMax = 0, bool AInverse = false, std::function<Value()> ALoad = nullptr);
    void Caption(QObject* AObject, int AStringID);
    // Sets the control from a value (the guard is up).
    void ShowValue(const TBinding& ABinding, const Value& AValue);
    // Stores the control's state under its key in one posted change group.
    void ControlChanged(const TBinding& ABinding);
    void StoreValue(const QString& AKey, const Value& AValue, TqvClass AClass = nullptr);
    void ApplyEffects(const TBinding& ABinding);
    void UpdateEnables();
    void UpdateSymbolCountButton();
    void UpdatePreviews();
    void FillLanguageList();
    void MovePropertyGroup(int ADelta);
    void EditDefaultAnnotation(int ARow);
    void TabletConnected();
    void TabletMessage(int AMsg, qintptr AWParam, qintptr ALParam);

    int32_t FUpdatingControlsCount = 0;
    QList<TBinding> FBindings;
    struct TCaption
    {
        QObject* Object;
        int StringID;
        QString Original;
    };
    QList<TCaption> FCaptions;
    bool FShown = false;
};

extern TSettingsForm* SettingsForm;

// Registers the work area for the home screen (program set-up).
void RegisterSettingsForm();
