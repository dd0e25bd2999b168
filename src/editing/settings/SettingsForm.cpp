/*
 * Builds the settings window: a tree of page names on the left, a stack of pages on the right, and
 * a table of bindings that ties controls to setting keys. BuildPages creates the controls and Bind
 * records key, kind, range and effects; from then on ControlChanged turns a user's change into a
 * stored value, while UpdateControls and SettingChanged bring stored values back through
 * ShowValue. Both directions share FUpdatingControlsCount, which is raised while controls are
 * filled by code so that filling does not store. Pages must exist before FormCreate loads them,
 * and tree nodes find their page by caption.
 */
#include "editing/settings/SettingsForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "editing/settings/qvHotKey.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvUserPIN.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "scripting/qvPC1.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvHelpVideos.h"
#include "workspace/TakeoffForm.h"
#include "workspace/tools/qvActiveView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Registration hands out the address of this pointer, so it has to stay a global; the destructor
// sets it back to null when the form it points to goes away.
TSettingsForm* SettingsForm = nullptr;

namespace {
// Name of the change groups in which this form stores settings; the default annotation edits use
// their button's caption instead.
const QString cChangeSetting = QStringLiteral("Change Setting");

// A combo box that tells before its list drops down (the language and
// metric-unit lists are filled then).
class TDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Optional; while it is empty the box behaves like a plain QComboBox.
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        // The callback runs before the base class opens the list, so the popup is laid out for the
        // new items and not for the old ones.
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// Finds the property of a setting by its flat name, so a key may be written with other spacing or
// case: "Auto Update", "AutoUpdate" and "AUTOUPDATE" mean the same setting. The result is null
// when there are no settings or the key has no property, and callers must then fall back to a
// default.
TqvProperty* settingProperty(const QString& AKey)
{
    TqvSettings* s = Settings();
    return s ? s->Properties()->ByNameFlat(StripSpacesUpper(AKey)) : nullptr;
}

// The stored value of a key, else the catalogue's one default.
Value readSetting(const QString& AKey)
{
    if (TqvProperty* p = settingProperty(AKey))
        return p->GetResultValue();
    return SettingDefault(AKey);
}

// Reads a setting as a yes/no value. The catalogue default is handed to the conversion as its
// fallback and is also the answer when no property exists; a default that is itself no boolean
// counts as false.
bool readBool(const QString& AKey)
{
    if (TqvProperty* p = settingProperty(AKey))
        return p->ResultAsBoolean(VarToBoolDef(SettingDefault(AKey), false));
    return VarToBoolDef(SettingDefault(AKey), false);
}

// Without a frame the field looks like label text, yet its content can still be selected and
// copied.
QLineEdit* readOnlyField(QWidget* AParent, const char* AName)
{
    auto* e = new QLineEdit(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setReadOnly(true);
    e->setFrame(false);
    return e;
}

// One row of the hot-key page.
struct THotKeyRow
{
    // English text of the label, also recorded as the original when the label is registered for
    // translation.
    const char* Label;
    int StringID;
    // Object name of the control, by which HotKey() finds it; the member after it is the setting
    // key.
    const char* Primary;
    const char* PrimaryKey;
    const char* Secondary; // nullptr: none
    const char* SecondaryKey;
};
// The order of the rows is the layout: the first cHotKeyFirstColumnRows rows fill the left column
// and the rest the right one, so a row added to the upper part needs that constant raised as well.
// Keys written in capitals, such as SCROLLUPHOTKEY2, work like the others because keys are looked
// up in flat form.
const THotKeyRow cHotKeyRows[] = {
    {"Zoom to Fit:", 5046, "ZoomToFit", "ZoomToFitHotkey", "ZoomToFit2", "ZoomToFitHotkey2"},
    {"Zoom:", 5047, "Zoom", "ZoomHotkey", "Zoom2", "ZoomHotkey2"},
    {"Previous Zoom:", 5048, "PrevZoom", "ZoomPrevHotkey", "PrevZoom2", "ZoomPrevHotkey2"},
    {"Scroll Up:", 5051, "ScrollUp", "ScrollUpHotkey", "ScrollUp2", "SCROLLUPHOTKEY2"},
    {"Scroll Down:", 5052, "ScrollDown", "ScrollDownHotkey", "ScrollDown2", "ScrollDownHotkey2"},
    {"Scroll Left:", 5053, "ScrollLeft", "ScrollLeftHotkey", "ScrollLeft2", "ScrollLeftHotkey2"},
    {"Scroll Right:", 5054, "ScrollRight", "ScrollRightHotkey", "ScrollRight2", "ScrollRightHotkey2"},
    {"Magnifier:", 5060, "Magnifier", "MagnifierHotKey", "Magnifier2", "MagnifierHotKey2"},
    {"Create Bookmark:", 5061, "CreateBookmark", "CreateBookmarkHotkey", "CreateBookmark2", "CreateBookmarkHotkey2"},
    {"Search Bookmarks:", 5062, "SearchBookmarks", "SearchBookmarksHotkey", "SearchBookmarks2",
     "SearchBookmarksHotkey2"},
    {"Continue With:", 5063, "hkContinueWith", "ContinueWithHotkey", "hkContinueWith2", "ContinueWithHotkey2"},
    {"Toggle Digitizer Snap:", 5068, "hkDigitizerSnap", "DigitizerSnapHotKey", nullptr, nullptr},
    {"Toggle Angle Snap (Ortho):", 5069, "hkOrtho", "ToggleOrthoHotkey", nullptr, nullptr},
    {"Toggle Verify Points:", 5070, "hkVerifyPoints", "ToggleVerifyHotKey", nullptr, nullptr},
    {"Quick Search:", 5071, "hkQuickSearch", "QuickSearchHotKey", nullptr, nullptr},
    {"Smooth Zoom In:", 5049, "ZoomIn", "ZoomInHotKey", "ZoomIn2", "ZOOMINHOTKEY2"},
    {"Smooth Zoom Out:", 5050, "ZoomOut", "ZoomOutHotKey", "ZoomOut2", "ZOOMOUTHOTKEY2"},
    {"New Area:", 5056, "hkNewArea", "NewAreaHotKey", nullptr, nullptr},
    {"New Linear:", 5057, "hkNewLinear", "NewLinearHotKey", nullptr, nullptr},
    {"New Segment:", 5058, "hkNewSegment", "NewSegmentHotKey", nullptr, nullptr},
    {"New Count:", 5059, "hkNewCount", "NewCountHotKey", nullptr, nullptr},
    {"Start/Stop Point Recording:", 5064, "hkRecord", "RecordHotKey", nullptr, nullptr},
    {"New Section:", 5065, "hkNewSection", "NewSectionHotKey", nullptr, nullptr},
    {"Toggle Image/Estimating Window:", 5066, "hkToggleImageEstimating", "ToggleImageEstimatingHotKey", nullptr,
     nullptr},
    {"New Note:", 5067, "hkNewNote", "NewNoteHotKey", nullptr, nullptr},
};
// The table has 25 rows, so rows 0 to 14 stand on the left and rows 15 to 24 on the right.
constexpr int cHotKeyFirstColumnRows = 15;

// One level of a default annotation type's path.
struct TTypeLevel
{
    bool Item; // TqvItem, else a plain tree object
    const char* Type;
    const char* Name;
};
// One default annotation button.
struct TAnnotationRow
{
    const char* Button;
    const char* Caption;
    int StringID; // 0: not localized
    // Has to resolve before the edit starts; the object found is used for that test alone.
    const char* BasePath;
    // Where an existing type item is looked for first; Levels is used when this search finds
    // nothing.
    const char* TypePath;
    QList<TTypeLevel> Levels; // below \Types, the type item last
    // Handed to the item's DoEdit as it stands, so the spelling in the table counts.
    const char* PageSetting;
    // Handed to ReApplyTypesOnTree after the edit.
    const char* TypeName;
    const char* Error;
};
// The position in this list is a contract: BuildAnnotationButtons pairs row i with the i-th button
// member, and the click methods pass the fixed numbers 0 to 4. Moving a row without changing those
// places would open the editor of another type. The list is built at the first call and kept from
// then on.
const QList<TAnnotationRow>& annotationRows()
{
    static const QList<TAnnotationRow> rows{
        {"btnLabelSetting", "Default Label Settings", 5097, "\\_Types\\!Find(_Label)", "\\Types\\!Find(Label)",
         {{true, "_All", "All"},
          {false, "_Page Item", "Page Item"},
          {false, "_Note", "Note"},
          {false, "_Label", "Label"}},
         "Label Settings", "Label", "Default label item not found.\r\nYou may need to reinstall."},
        {"btnNoteSetting", "Default Note Settings", 5098, "\\_Types\\!Find(_Note)", "\\Types\\!Find(Note)",
         {{true, "_All", "All"}, {false, "_Page Item", "Page Item"}, {false, "_Note", "Note"}}, "Note Settings",
         "Note", "Default note item not found.\r\nYou may need to reinstall."},
        {"btnDimensionSetting", "Default Dimension Settings", 5099, "\\_Types\\!Find(_Dimension)",
         "\\Types\\!Find(Dimension)",
         {{true, "_All", "All"}, {true, "_Page Item", "Page Item"}, {true, "_Dimension", "Dimension"}},
         "Dimension Setting", "Dimension", "Default dimension not found.\r\nYou may need to reinstall."},
        {"btnLegendSetting", "Default Legend Settings", 5100, "\\_Types\\!Find(_Legend)", "\\Types\\!Find(Legend)",
         {{true, "_All", "All"}, {true, "_Page Item", "Page Item"}, {true, "_Legend", "Legend"}}, "Legend Settings",
         "Legend", "Default legend item not found.\r\nYou may need to reinstall."},
        {"btnDefaultHighlitersettings", "Default Highlighter Settings", 0, "\\_Types\\!Find(_Highlighter)",
         "\\Types\\!Find(Highlighter)",
         {{true, "_All", "All"}, {true, "_Page Item", "Page Item"}, {true, "_Highlighter", "Highlighter"}},
         "Highter Settings", "Highlighter", "Default highlighter item not found.\r\nYou may need to reinstall."},
    };
    return rows;
}

// Same order as the controls array in ControlChanged, which writes the state of control i under
// key i.
const char* const cImageOptimizeKeys[] = {"ImageOptimize_None",        "ImageOptimize_Buffer",
                                          "ImageOptimize_Halftone",    "ImageOptimize_UseTempFile",
                                          "ImageOptimize_LoadInThread", "ImageOptimize_NoEnhanceWhilePanZoom"};
}

// ---- Construction ------------------------------------------------------------------------------

TSettingsForm::TSettingsForm(QWidget* AMainForm) : TqvFormDockForm(AMainForm)
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    // Records the title set just above as the original text, so the title has to be set first.
    Caption(this, 5000);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // One ribbon tab with hidden headers: the bar of plugin tools.
    dxRibbon1 = new TqvRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    TqvRibbonTab* tab = dxRibbon1->AddTab(QStringLiteral("Settings"));
    TqvRibbonGroup* plugins = tab->AddGroup(QStringLiteral("Plugin Tools"));
    plugins->setObjectName(QStringLiteral("dxBarPluginTools"));
    Caption(plugins, 5005);
    BuildPluginTools(plugins);
    dxRibbon1->SetShowTabs(false);
    layout->addWidget(dxRibbon1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    TreeView = new QTreeWidget(splitter);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(false);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setMinimumWidth(160);
    PageControl = new QStackedWidget(splitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    splitter->addWidget(TreeView);
    splitter->addWidget(PageControl);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 700});
    layout->addWidget(splitter, 1);
    // A null item arrives when the tree loses its current node; the page on show then stays where
    // it is.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* AItem) {
        if (AItem)
            ShowPage(AItem->text(0));
    });

    // The tree and the page stack exist by now, which AddPage needs because it adds to both.
    // FormCreate has to come after BuildPages, since it loads values into the finished controls.
    BuildPages();
    FormCreate();
}

// Hiding the form removes the application-wide event filter, but a form destroyed while shown
// still has it installed. qApp can be null late in the shutdown. The global is cleared when it
// points to this very form, so the pointer to another instance is not lost.
TSettingsForm::~TSettingsForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (SettingsForm == this)
        SettingsForm = nullptr;
}

// Registers an object for translation together with its present text. Localize passes that
// original along at each change of language, so switching several times starts from the same text
// and not from the last translation. The text must therefore be set before this call.
void TSettingsForm::Caption(QObject* AObject, int AStringID)
{
    QString original;
    // Buttons, labels and group boxes are widgets too, so the general test that takes the window
    // title has to come last.
    if (auto* b = qobject_cast<QAbstractButton*>(AObject))
        original = b->text();
    else if (auto* l = qobject_cast<QLabel*>(AObject))
        original = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(AObject))
        original = g->title();
    else if (auto* w = qobject_cast<QWidget*>(AObject))
        original = w->windowTitle();
    FCaptions.append({AObject, AStringID, original});
}

// Adds a scrollable page and, for all names but one, its tree node, and hands back through ABody
// the layout inside the titled frame that the caller fills. The page's window title is its
// identity: ShowPage compares it with the node's text, so both get the same caption. The order of
// the calls fixes the order of both lists, on which Localize relies when it pairs node i with page
// i. An AStringID of 0 leaves the page untranslated, and an empty tag leaves out the help button.
QWidget* TSettingsForm::AddPage(const QString& AName, const QString& ACaption, int AStringID,
                                const QString& AShowMeHowTag, QVBoxLayout** ABody)
{
    auto* scroll = new QScrollArea(PageControl);
    scroll->setObjectName(AName);
    scroll->setWindowTitle(ACaption);
    // Lets the content follow the size of the page; without it the inner widget would keep its own
    // size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* outer = new QVBoxLayout(inner);
    auto* group = new QGroupBox(ACaption, inner);
    group->setObjectName(AName + QStringLiteral("Group"));
    auto* body = new QVBoxLayout(group);
    outer->addWidget(group);
    // Takes up the spare height, so that the frame stays at the top of the page at its natural
    // height.
    outer->addStretch(1);
    if (!AShowMeHowTag.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* button = new QPushButton(QStringLiteral("Show Me How"), inner);
        button->setObjectName(AName + QStringLiteral("ShowMeHow"));
        // Kept on the button because FormCreate reads the tag back when it settles whether the
        // button is visible.
        button->setProperty("ShowMeHowTag", AShowMeHowTag);
        row->addWidget(button);
        outer->addLayout(row);
        ShowMeHowButtons << button;
    }
    scroll->setWidget(inner);
    PageControl->addWidget(scroll);
    if (AStringID > 0) {
        Caption(scroll, AStringID);
        Caption(group, AStringID);
    }
    // "Tweaks" has a page but no node until Ctrl+Shift+End adds it.
    if (AName != QLatin1String("tsTweaks")) {
        auto* node = new QTreeWidgetItem(TreeView, QStringList(ACaption));
        // Localize reads this id back; a node whose id is 0 keeps its text.
        node->setData(0, Qt::UserRole, AStringID);
    }
    *ABody = body;
    return scroll;
}

// Ties a control to a setting key: the binding goes into the table and the control's change signal
// is led to ControlChanged. AMin and AMax matter for sliders and spin boxes, AInverse for check
// boxes and radio buttons whose key means the opposite of their text, and ALoad, where given,
// replaces the plain read of the key. AKind must match the real class of the control, because the
// casts here and in ShowValue and ControlChanged are not checked at run time.
void TSettingsForm::Bind(QWidget* AControl, const QString& AKey, TBindKind AKind, uint32_t AEffects, int AMin,
                         int AMax, bool AInverse, std::function<Value()> ALoad)
{
    TBinding b;
    b.Control = AControl;
    b.Key = AKey;
    b.Kind = AKind;
    b.Min = AMin;
    b.Max = AMax;
    b.Inverse = AInverse;
    b.Effects = AEffects;
    b.Load = std::move(ALoad);
    FBindings.append(b);
    // The lambda keeps the index and not a reference, because later calls append to the list and
    // may move its elements in memory.
    const int index = int(FBindings.size()) - 1;
    auto changed = [this, index] {
        if (!UpdatingControls())
            ControlChanged(FBindings.at(index));
    };
    // Where Qt has a signal for user actions alone (clicked, textEdited, activated), that one is
    // used. The signals of sliders, spin boxes, edit combos and memos also fire when code sets the
    // value, which is why the lambda asks UpdatingControls first.
    switch (AKind) {
    case bkCheck:
    case bkRadio: connect(static_cast<QAbstractButton*>(AControl), &QAbstractButton::clicked, this, changed); break;
    case bkSlider: {
        auto* s = static_cast<QSlider*>(AControl);
        // Set before connecting: a new range can move the value, and that must not be taken for a
        // change by the user.
        s->setRange(AMin, AMax);
        connect(s, &QSlider::valueChanged, this, changed);
        break;
    }
    case bkSpin: {
        auto* s = static_cast<QSpinBox*>(AControl);
        s->setRange(AMin, AMax);
        connect(s, &QSpinBox::valueChanged, this, changed);
        break;
    }
    case bkText: connect(static_cast<QLineEdit*>(AControl), &QLineEdit::textEdited, this, changed); break;
    case bkList: connect(static_cast<QComboBox*>(AControl), &QComboBox::activated, this, changed); break;
    case bkEditCombo:
        connect(static_cast<QComboBox*>(AControl), &QComboBox::currentTextChanged, this, changed);
        break;
    case bkMemo: connect(static_cast<QPlainTextEdit*>(AControl), &QPlainTextEdit::textChanged, this, changed); break;
    case bkHotKey: connect(static_cast<THotKey*>(AControl), &THotKey::HotKeyChanged, this, changed); break;
    }
}

// Looks a binding up by key in flat form and returns the first match, or null. The pointer leads
// into FBindings and is good until the next Bind call.
const TSettingsForm::TBinding* TSettingsForm::BindingOfKey(const QString& AKey) const
{
    const QString flat = StripSpacesUpper(AKey);
    for (const TBinding& b : FBindings)
        if (StripSpacesUpper(b.Key) == flat)
            return &b;
    return nullptr;
}

// Returns null for a control without a binding. The lambdas for IpodSyncPath and AutoUpdate
// dereference the result at once, so these two controls must stay bound.
const TSettingsForm::TBinding* TSettingsForm::BindingOf(const QWidget* AControl) const
{
    for (const TBinding& b : FBindings)
        if (b.Control == AControl)
            return &b;
    return nullptr;
}

// Finds a hot-key box by the object name given in cHotKeyRows, or returns null. The comparison is
// case-sensitive: "hkOrtho" is found, "hkortho" is not.
THotKey* TSettingsForm::HotKey(const QString& AName) const
{
    for (THotKey* h : HotKeys)
        if (h->objectName() == AName)
            return h;
    return nullptr;
}

// Creates the pages in tree order. Most settings follow one pattern: a helper makes the control,
// adds it to the layout and returns it, and the Bind call around it ties the control to its key.
// The bound values are not loaded here but in UpdateControls. Tweaks must stay the last page,
// since it is the one without a permanent node and a page added after it would shift the pairing
// of nodes and pages.
void TSettingsForm::BuildPages()
{
    QVBoxLayout* body = nullptr;
    // The box takes its parent from the layout, so the layout must already sit on a widget.
    // Returning the box lets the call stand as the first argument of Bind.
    auto check = [this](QVBoxLayout* ALayout, QCheckBox*& ABox, const char* AName, const QString& AText,
                        int AStringID = 0) {
        ABox = new QCheckBox(AText, ALayout->parentWidget());
        ABox->setObjectName(QString::fromLatin1(AName));
        ALayout->addWidget(ABox);
        if (AStringID)
            Caption(ABox, AStringID);
        return ABox;
    };
    // A string id of 0 leaves the label out of the translation.
    auto label = [this](QWidget* AParent, const QString& AText, int AStringID) {
        auto* l = new QLabel(AText, AParent);
        if (AStringID)
            Caption(l, AStringID);
        return l;
    };

    // Data Storage: the storage list (SettingsFormStorages.cpp) and two settings.
    tsStorageLocations = AddPage(QStringLiteral("tsStorageLocations"), QStringLiteral("Data Storage"), 5008,
                                 QStringLiteral("Settings Data Storage"), &body);
    BuildStorageList(body);
    Bind(check(body, AutoJobNumber, "AutoJobNumber", QStringLiteral("Automatic Job Numbering for New Jobs"), 5024),
         QStringLiteral("AutoJobNumber"), bkCheck);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("iPhone/iPod/Mobile Device Sync Path:"), body->parentWidget()));
        IpodSyncPath = new QLineEdit(body->parentWidget());
        IpodSyncPath->setObjectName(QStringLiteral("IpodSyncPath"));
        row->addWidget(IpodSyncPath, 1);
        btnIpodSyncPath = new QToolButton(body->parentWidget());
        btnIpodSyncPath->setObjectName(QStringLiteral("btnIpodSyncPath"));
        btnIpodSyncPath->setText(QStringLiteral("..."));
        row->addWidget(btnIpodSyncPath);
        body->addLayout(row);
        Bind(IpodSyncPath, QStringLiteral("IpodSyncPath"), bkText);
        connect(btnIpodSyncPath, &QToolButton::clicked, this, [this] {
            const QString folder = QFileDialog::getExistingDirectory(this, QString(), IpodSyncPath->text());
            // Cancelling the dialog gives an empty path, and the old one is kept.
            if (folder.isEmpty())
                return;
            // Setting the text by code raises no textEdited, so the store has to be started by
            // hand on the next line.
            IpodSyncPath->setText(folder);
            ControlChanged(*BindingOf(IpodSyncPath));
        });
    }

    // General.
    tsMiscPreferences = AddPage(QStringLiteral("tsMiscPreferences"), QStringLiteral("General"), 5010,
                                QStringLiteral("Settings General"), &body);
    Bind(check(body, cbAutoOpenLastJob, "cbAutoOpenLastJob",
               QStringLiteral("Automatically open the last job when Quarvelle opens"), 5032),
         QStringLiteral("AutoOpenLastJob"), bkCheck);
    Bind(check(body, cbAutoSelectFirstPage, "cbAutoSelectFirstPage",
               QStringLiteral("Automatically open the first page of a job when opening"), 5033),
         QStringLiteral("AutoSelectFirstPage"), bkCheck);
    Bind(check(body, JumpLastView, "JumpLastView",
               QStringLiteral("Automatic jump to the last view when opening a page"), 5034),
         QStringLiteral("JumpLastView"), bkCheck);
    Bind(check(body, cbUseIEProxy, "cbUseIEProxy", QStringLiteral("Use Internet Explorer Proxy Settings"), 5037),
         QStringLiteral("UseIEProxy"), bkCheck);
    {
        QWidget* parent = body->parentWidget();
        auto* english = new QGroupBox(QStringLiteral("English"), parent);
        Caption(english, 194);
        auto* ef = new QFormLayout(english);
        cmbEnglishDisplay = new QComboBox(english);
        cmbEnglishDisplay->setObjectName(QStringLiteral("cmbEnglishDisplay"));
        // For list bindings the item texts are the stored values: loading searches the list for
        // the stored text, and a choice stores the current text. That is why they are not
        // registered for translation, unlike the labels beside them.
        cmbEnglishDisplay->addItems({QStringLiteral("English"), QStringLiteral("FIS")});
        ef->addRow(label(english, QStringLiteral("Display:"), 5038), cmbEnglishDisplay);
        cmbEnglishEntry = new QComboBox(english);
        cmbEnglishEntry->setObjectName(QStringLiteral("cmbEnglishEntry"));
        cmbEnglishEntry->addItems({QStringLiteral("English"), QStringLiteral("FIS")});
        ef->addRow(label(english, QStringLiteral("Entry:"), 5039), cmbEnglishEntry);
        auto* metric = new QGroupBox(QStringLiteral("Metric"), parent);
        Caption(metric, 195);
        auto* mf = new QFormLayout(metric);
        auto* units = new TDropDownCombo(metric);
        // Being editable, the box can hold a unit that its list does not offer.
        units->setEditable(true);
        units->OnDropDown = [this] { cmbDefaultMetricUnitsDropDown(); };
        cmbDefaultMetricUnits = units;
        cmbDefaultMetricUnits->setObjectName(QStringLiteral("cmbDefaultMetricUnits"));
        mf->addRow(label(metric, QStringLiteral("Default Units:"), 5040), cmbDefaultMetricUnits);
        auto* row = new QHBoxLayout;
        row->addWidget(english);
        row->addWidget(metric);
        body->addLayout(row);
        auto* form = new QFormLayout;
        auto* language = new TDropDownCombo(parent);
        language->OnDropDown = [this] { cboLanguageDropDown(); };
        cboLanguage = language;
        cboLanguage->setObjectName(QStringLiteral("cboLanguage"));
        form->addRow(label(parent, QStringLiteral("Language"), 5041), cboLanguage);
        cmbDefaultMeasurementType = new QComboBox(parent);
        cmbDefaultMeasurementType->setObjectName(QStringLiteral("cmbDefaultMeasurementType"));
        cmbDefaultMeasurementType->addItems({QStringLiteral("English"), QStringLiteral("Metric")});
        form->addRow(label(parent, QStringLiteral("Default Measurement Type:"), 5165), cmbDefaultMeasurementType);
        body->addLayout(form);
        // The loader asks the settings object's getter instead of reading the key, and takes the
        // catalogue default when there is no settings object.
        Bind(cmbEnglishDisplay, QStringLiteral("English Display Type"), bkList, efNone, 0, 0, false, [] {
            TqvSettings* s = Settings();
            return s ? s->GetEnglishDisplayType() : SettingDefault(QStringLiteral("English Display Type"));
        });
        Bind(cmbEnglishEntry, QStringLiteral("MeasurementEntry"), bkList);
        Bind(cmbDefaultMetricUnits, QStringLiteral("DefaultMetricUnits"), bkEditCombo);
        // Without a stored property the box falls back to gsLanguage and not to the catalogue
        // default.
        Bind(cboLanguage, QStringLiteral("Language"), bkList, efNone, 0, 0, false, [] {
            TqvProperty* p = settingProperty(QStringLiteral("Language"));
            return p ? p->GetResultValue() : Value(gsLanguage);
        });
        Bind(cmbDefaultMeasurementType, QStringLiteral("Default Measurement Type"), bkList);
    }
    Bind(check(body, cbDebugLanguage, "cbDebugLanguage", QStringLiteral("Debug Language"), 5042),
         QStringLiteral("Debug Language"), bkCheck);

    // Company.
    tsUserInfo = AddPage(QStringLiteral("tsUserInfo"), QStringLiteral("Company"), 5009,
                         QStringLiteral("Settings Company"), &body);
    {
        QWidget* parent = body->parentWidget();
        auto* form = new QFormLayout;
        CustomerNumber = new QLineEdit(parent);
        CustomerNumber->setObjectName(QStringLiteral("CustomerNumber"));
        form->addRow(label(parent, QStringLiteral("Customer #:"), 5027), CustomerNumber);
        Pin = new QLineEdit(parent);
        Pin->setObjectName(QStringLiteral("Pin"));
        Pin->setEchoMode(QLineEdit::Password);
        form->addRow(label(parent, QStringLiteral("Pin #:"), 5028), Pin);
        cmbUser = new QComboBox(parent);
        cmbUser->setObjectName(QStringLiteral("cmbUser"));
        cmbUser->setEditable(true);
        form->addRow(label(parent, QStringLiteral("User:"), 5029), cmbUser);
        MyAffiliateID = new QLineEdit(parent);
        MyAffiliateID->setObjectName(QStringLiteral("MyAffiliateID"));
        form->addRow(label(parent, QStringLiteral("My Affiliate ID:"), 5030), MyAffiliateID);
        body->addLayout(form);
        Bind(CustomerNumber, QStringLiteral("CustomerNum"), bkText);
        Bind(cmbUser, QStringLiteral("User"), bkEditCombo);
        Bind(MyAffiliateID, QStringLiteral("MyAffiliateID"), bkText);
        // The PIN is no setting: it lives in its own file (UserPIN).
        connect(Pin, &QLineEdit::textEdited, this, [this] { PinChange(); });
    }

    BuildHotKeyPage();

    // Interface.
    tsInterfaceSettings = AddPage(QStringLiteral("tsInterfaceSettings"), QStringLiteral("Interface"), 5017,
                                  QStringLiteral("Settings Interface"), &body);
    {
        QWidget* parent = body->parentWidget();
        auto* form = new QFormLayout;
        cmbColorScheme = new QComboBox(parent);
        cmbColorScheme->setObjectName(QStringLiteral("cmbColorScheme"));
        cmbColorScheme->addItems(qvColorSchemePropertyText);
        form->addRow(label(parent, QStringLiteral("Color Scheme:"), 5073), cmbColorScheme);
        body->addLayout(form);
        // This list works by index and not by text: the position in qvColorSchemePropertyText is
        // taken as the scheme, so those texts have to be in the order of TqvColorScheme.
        // efColorScheme selects this path both in ShowValue and in ControlChanged.
        Bind(cmbColorScheme, QStringLiteral("Color Scheme"), bkList, efColorScheme, 0, 0, false, [] {
            TqvSettings* s = Settings();
            return Value(int32_t(s ? s->GetColorScheme() : csBlack));
        });
    }
    check(body, cbShowUnderTheHoodScreen, "cbShowUnderTheHoodScreen", QStringLiteral("Show Under The Hood Screen"),
          5074);
    // efNoStore keeps ControlChanged from writing the key at the click; the handler connected on
    // the next line stores the outcome itself.
    Bind(cbShowUnderTheHoodScreen, QStringLiteral("Show Under The Hood Screen"), bkCheck, efNoStore);
    connect(cbShowUnderTheHoodScreen, &QCheckBox::clicked, this, [this] { cbShowUnderTheHoodScreenClick(); });
    cbShowUnderTheHoodScreen->installEventFilter(this);
    // The key says hide and the box says show, so the binding is inverse: a ticked box stores
    // false.
    Bind(check(body, cbShowTypesTab, "cbShowTypesTab", QStringLiteral("Show Types Tab in Templates Screen"), 5075),
         QStringLiteral("Hide Types Tab"), bkCheck, efNone, 0, 0, true);
    Bind(check(body, FullScreenCursor, "FullScreenCursor", QStringLiteral("Show Full Screen Cursor"), 5076),
         QStringLiteral("FullScreenCursor"), bkCheck);
    Bind(check(body, cbDrawCrossHairsCursor, "cbDrawCrossHairsCursor",
               QStringLiteral("Draw Cross Hairs Cursor on Image"), 5077),
         QStringLiteral("Draw CrossHairs Cursor"), bkCheck);
    Bind(check(body, LargeScrollBars, "LargeScrollBars", QStringLiteral("Large Scroll Bars"), 5078),
         QStringLiteral("LargeScrollBars"), bkCheck);
    Bind(check(body, cbFlyingToolHints, "cbFlyingToolHints", QStringLiteral("Show Flying Tool Hints"), 5079),
         QStringLiteral("FlyingToolHints"), bkCheck);
    Bind(check(body, cbShowHoverHints, "cbShowHoverHints", QStringLiteral("Show Hover Hints")),
         QStringLiteral("HoverHintEnabled"), bkCheck);
    Bind(check(body, cbShowAutoCount, "cbShowAutoCount", QStringLiteral("Show ZuriZezir Wizard")),
         QStringLiteral("AUTOCOUNTWIZARD"), bkCheck, efSymbolCount);
    // Shown only: nothing reads or writes it but a script's "PluginDevTools".
    Bind(check(body, cb_DevTools, "cb_DevTools", QStringLiteral("Show Dev Tools on Plugins Tab")),
         QStringLiteral("PluginDevTools"), bkCheck, efNoStore, 0, 0, false, [] { return Value(false); });

    // Zoom / Pan.
    tsNavigation = AddPage(QStringLiteral("tsNavigation"), QStringLiteral("Zoom / Pan"), 5011,
                           QStringLiteral("Settings Zoom"), &body);
    {
        QWidget* parent = body->parentWidget();
        auto* grid = new QGridLayout;
        int row = 0;
        // parent and row are captured by reference, so changing them further down sends later
        // calls to the hover group and its own grid. The ranges are left to Bind.
        auto slider = [&](QSlider*& ASlider, const char* AName, const QString& AText, int AStringID,
                          QGridLayout* AGrid) {
            ASlider = new QSlider(Qt::Horizontal, parent);
            ASlider->setObjectName(QString::fromLatin1(AName));
            AGrid->addWidget(label(parent, AText, AStringID), row, 0);
            AGrid->addWidget(label(parent, QStringLiteral("Slow"), 5083), row, 1);
            AGrid->addWidget(ASlider, row, 2);
            AGrid->addWidget(label(parent, QStringLiteral("Fast"), 5084), row, 3);
            ++row;
            return ASlider;
        };
        // Without settings the slider shows 5, the middle of its range from 1 to 9.
        Bind(slider(PanSpeed, "PanSpeed", QStringLiteral("Pan Speed (Mouse)"), 5085, grid), QStringLiteral("PanSpeed"),
             bkSlider, efNone, 1, 9, false, [] { return Value(Settings() ? Settings()->GetPanSpeed() : 5); });
        Bind(slider(PanSpeedKeyboard, "PanSpeedKeyboard", QStringLiteral("Pan Speed (Keyboard)"), 5086, grid),
             QStringLiteral("PanspeedKeyboard"), bkSlider, efNone, 1, 100);
        Bind(slider(ZoomSpeed, "ZoomSpeed", QStringLiteral("Zoom Speed (Mouse)"), 5087, grid),
             QStringLiteral("ZoomSpeed"), bkSlider, efNone, 1, 10);
        Bind(slider(ZoomSpeedKeyboard, "ZoomSpeedKeyboard", QStringLiteral("Zoom Speed (Keyboard)"), 5088, grid),
             QStringLiteral("ZoomSpeedKeyboard"), bkSlider, efNone, 5, 100);
        body->addLayout(grid);
        Bind(check(body, cbSpeedPanning, "cbSpeedPanning", QStringLiteral("Enable speed panning with middle button"),
                   5090),
             QStringLiteral("Speed Panning"), bkCheck, efNone, 0, 0, false,
             [] { return Value(Settings() ? Settings()->GetSpeedPanning() : true); });
        auto* hover = new QGroupBox(QStringLiteral("Hover Pan/Zoom"), parent);
        Caption(hover, 5089);
        auto* hl = new QVBoxLayout(hover);
        body->addWidget(hover);
        Bind(check(hl, cbHoverPan, "cbHoverPan", QStringLiteral("Enable Hover Pan/Zoom"), 5091),
             QStringLiteral("PanZoomHover"), bkCheck);
        Bind(check(hl, cbDisableHovering, "cbDisableHovering", QStringLiteral("Activate only when dragging"), 5168),
             QStringLiteral("PanZoomDisableHover"), bkCheck);
        auto* hg = new QGridLayout;
        // The row count starts again for the second grid, and with the new parent the slider
        // helper creates its widgets inside the hover group.
        row = 0;
        parent = hover;
        Bind(slider(PanSpeedHover, "PanSpeedHover", QStringLiteral("Pan Speed:"), 5092, hg),
             QStringLiteral("PanHoverSpeed"), bkSlider, efNone, 5, 100);
        Bind(slider(ZoomSpeedHover, "ZoomSpeedHover", QStringLiteral("Zoom Speed:"), 5093, hg),
             QStringLiteral("ZoomHoverSpeed"), bkSlider, efNone, 5, 100);
        Bind(slider(HoverTransparency, "HoverTransparency", QStringLiteral("Transparency:"), 5094, hg),
             QStringLiteral("PanZoomHoverTransparency"), bkSlider, efNone, 0, 100);
        spHoverDelay = new QSpinBox(hover);
        spHoverDelay->setObjectName(QStringLiteral("spHoverDelay"));
        // The three sliders have taken rows 0 to 2, so the delay goes to row 3, with its box in
        // the sliders' column.
        hg->addWidget(label(hover, QStringLiteral("Delay:"), 5095), row, 0);
        hg->addWidget(spHoverDelay, row, 2);
        Bind(spHoverDelay, QStringLiteral("PanZoomHoverDelay"), bkSpin, efNone, 0, 99999);
        hl->addLayout(hg);
    }

    // Annotations.
    tsAnnotations = AddPage(QStringLiteral("tsAnnotations"), QStringLiteral("Annotations"), 5021,
                            QStringLiteral("Settings Annotations"), &body);
    Bind(check(body, AutoLabelAreas, "AutoLabelAreas", QStringLiteral("Auto Label Area"), 5101),
         QStringLiteral("AutoLabelAreas"), bkCheck);
    Bind(check(body, cbShowLegend, "cbShowLegend", QStringLiteral("Show Legend by Default"), 5102),
         QStringLiteral("ShowLegendByDefault"), bkCheck);
    Bind(check(body, cbShowUnitsInLegend, "cbShowUnitsInLegend", QStringLiteral("Show units in legend")),
         QStringLiteral("Show Units In Legend"), bkCheck, efRepaint);
    Bind(check(body, cbShowValuesInLegend, "cbShowValuesInLegend", QStringLiteral("Show values in legend")),
         QStringLiteral("Show Values In Legend"), bkCheck, efRepaint);
    BuildAnnotationButtons(body);

    // Graphics.
    tsGraphic = AddPage(QStringLiteral("tsGraphic"), QStringLiteral("Graphics"), 5022,
                        QStringLiteral("Settings Graphics"), &body);
    Bind(check(body, AlwaysOptimize, "AlwaysOptimize",
               QStringLiteral("Automatically optimize large B&&W images - faster navigation (recommended)"), 5105),
         QStringLiteral("AlwaysOptimize"), bkCheck);
    Bind(check(body, InvertBlackWhite, "InvertBlackWhite",
               QStringLiteral("Show CAD Drawings with black background (Inverted)"), 5106),
         QStringLiteral("BlackWhite"), bkCheck);
    Bind(check(body, BWCad, "BWCad", QStringLiteral("Convert Colored CAD (DWG/DXF) Drawings to Black && White"),
               5107),
         QStringLiteral("BWCad"), bkCheck);
    {
        // The three radio buttons get this group box as their common parent, and through that Qt
        // makes them exclude one another. The check boxes that follow in the same frame stay
        // independent.
        auto* group = new QGroupBox(QStringLiteral("Image Optimizations "), body->parentWidget());
        group->setObjectName(QStringLiteral("gbImageOptimizations"));
        auto* gl = new QVBoxLayout(group);
        body->addWidget(group);
        auto radio = [&](QRadioButton*& AButton, const char* AName, const QString& AText) {
            AButton = new QRadioButton(AText, group);
            AButton->setObjectName(QString::fromLatin1(AName));
            gl->addWidget(AButton);
            return AButton;
        };
        // This is a pointer to the accessor and not to the settings object: each load asks anew,
        // so settings created or replaced later are picked up, and each lambda has its own answer
        // for null.
        TqvSettings* (*s)() = &Settings;
        Bind(radio(rbImageOptimize_None, "rbImageOptimize_None",
                   QStringLiteral("No Antialias (Fastest, but lowest quality)")),
             QStringLiteral("ImageOptimize_None"), bkRadio, efImageBuffers, 0, 0, false,
             [s] { return Value(s() ? s()->ImageOptimize_None() : false); });
        Bind(radio(rbImageOptimize_Buffer, "rbImageOptimize_Buffer",
                   QStringLiteral("Antialias Buffer (Better quality, but a little slower)")),
             QStringLiteral("ImageOptimize_Buffer"), bkRadio, efImageBuffers, 0, 0, false,
             [s] { return Value(s() ? s()->ImageOptimize_Buffer() : true); });
        Bind(radio(rbImageOptimize_Halftone, "rbImageOptimize_Halftone",
                   QStringLiteral("Halftone (Lowest memory usage, but slower)")),
             QStringLiteral("ImageOptimize_Halftone"), bkRadio, efImageBuffers, 0, 0, false,
             [s] { return Value(s() ? s()->ImageOptimize_Halftone() : false); });
        Bind(check(gl, cbImageOptimize_UseTempFile, "cbImageOptimize_UseTempFile",
                   QStringLiteral("Use Temp file (uses less memory, but a little slower)")),
             QStringLiteral("ImageOptimize_UseTempFile"), bkCheck, efImageBuffers, 0, 0, false,
             [s] { return Value(s() ? s()->ImageOptimize_UseTempFile() : true); });
        Bind(check(gl, cbImageOptimize_LoadInThread, "cbImageOptimize_LoadInThread",
                   QStringLiteral("Load in thread (image will load fast, then antialias shortly after)")),
             QStringLiteral("ImageOptimize_LoadInThread"), bkCheck, efImageBuffers, 0, 0, false,
             [s] { return Value(s() ? s()->ImageOptimize_LoadInThread() : false); });
        Bind(check(gl, cbImageOptimize_NoEnhanceWhilePanZoom, "cbImageOptimize_NoEnhanceWhilePanZoom",
                   QStringLiteral("Do not Antialias while panning/zooming")),
             QStringLiteral("ImageOptimize_NoEnhanceWhilePanZoom"), bkCheck, efImageBuffers, 0, 0, false,
             [s] { return Value(s() ? s()->ImageOptimize_NoEnhanceWhilePanZoom() : false); });
    }

    // Takeoff Tools.
    tsTakeoff = AddPage(QStringLiteral("tsTakeoff"), QStringLiteral("Takeoff Tools"), 5013,
                        QStringLiteral("Settings Takeoff"), &body);
    {
        QWidget* parent = body->parentWidget();
        auto* grid = new QGridLayout;
        int row = 0;
        // Like the helper on the zoom page, but with tick marks: one per 10 steps on the scales up
        // to 255, one per step on the short ones.
        auto slider = [&](QSlider*& ASlider, const char* AName, const QString& AText, int AStringID, int AMin,
                          int AMax) {
            ASlider = new QSlider(Qt::Horizontal, parent);
            ASlider->setObjectName(QString::fromLatin1(AName));
            ASlider->setTickPosition(QSlider::TicksBelow);
            ASlider->setTickInterval(AMax > 100 ? 10 : 1);
            ASlider->setRange(AMin, AMax);
            grid->addWidget(label(parent, AText, AStringID), row, 0);
            grid->addWidget(ASlider, row, 1);
            ++row;
            return ASlider;
        };
        const uint32_t transparency = efRepaint;
        Bind(slider(DefaultAreaTransparency, "DefaultAreaTransparency", QStringLiteral("Area"), 5110, 0, 255),
             QStringLiteral("DefaultAreaTransparency"), bkSlider, transparency, 0, 255);
        Bind(slider(DefaultLinearTransparency, "DefaultLinearTransparency", QStringLiteral("Linear"), 5111, 0, 255),
             QStringLiteral("DefaultLinearTransparency"), bkSlider, transparency, 0, 255);
        Bind(slider(DefaultSegmentTransparency, "DefaultSegmentTransparency", QStringLiteral("Segment"), 5112, 0,
                    255),
             QStringLiteral("DefaultSegmentTransparency"), bkSlider, transparency, 0, 255);
        Bind(slider(DefaultCountTransparency, "DefaultCountTransparency", QStringLiteral("Count"), 5113, 0, 255),
             QStringLiteral("DefaultCountTransparency"), bkSlider, transparency, 0, 255);
        Bind(slider(DefaultNoteTransparency, "DefaultNoteTransparency", QStringLiteral("Note"), 5114, 0, 255),
             QStringLiteral("DefaultNoteTransparency"), bkSlider, transparency, 0, 255);
        // Puts a panel of 64 by 64 beside the slider made just before; that helper has already
        // moved row on, hence row - 1. The shape starts as a square of 2 by 2 at 31, 31, so its
        // centre at 32 is the middle of the panel, and UpdatePreviews keeps that centre when it
        // resizes the shape.
        auto preview = [&](QFrame*& APanel, QFrame*& AShape, const char* APanelName, const char* AShapeName) {
            APanel = new QFrame(parent);
            APanel->setObjectName(QString::fromLatin1(APanelName));
            APanel->setFixedSize(64, 64);
            APanel->setFrameShape(QFrame::StyledPanel);
            AShape = new QFrame(APanel);
            AShape->setObjectName(QString::fromLatin1(AShapeName));
            AShape->setAutoFillBackground(true);
            QPalette pal = AShape->palette();
            pal.setColor(QPalette::Window, Qt::black);
            AShape->setPalette(pal);
            AShape->setGeometry(31, 31, 2, 2);
            grid->addWidget(APanel, row - 1, 2);
        };
        // Two effects are combined: efPreview resizes the sample beside the slider, efRepaint
        // redraws the image forms.
        Bind(slider(PointSize, "PointSize", QStringLiteral("Point"), 5115, 1, 20), QStringLiteral("Point Size"),
             bkSlider, efRepaint | efPreview, 1, 20);
        preview(Panel15, Shape2, "Panel15", "Shape2");
        Bind(slider(NodeSize, "NodeSize", QStringLiteral("Node"), 5116, 2, 30), QStringLiteral("NodeSize"), bkSlider,
             efRepaint | efPreview, 2, 30);
        preview(Panel12, Shape1, "Panel12", "Shape1");
        Bind(slider(LineSize, "LineSize", QStringLiteral("Line Size"), 0, 1, 15), QStringLiteral("LineSize"),
             bkSlider, efRepaint | efPreview, 1, 15);
        preview(Panel16, Shape3, "Panel16", "Shape3");
        // The line sample is a bar 56 wide, which leaves 4 on either side of the panel;
        // UpdatePreviews changes its height alone.
        Shape3->setGeometry(4, 30, 56, 2);
        body->addLayout(grid);
        Bind(check(body, Verify, "Verify", QStringLiteral("Verify points when recording"), 5117),
             QStringLiteral("Verify"), bkCheck);
        Bind(check(body, cbConfirmDimens, "cbConfirmDimens", QStringLiteral("Confirm when recording dimensions"), 5118),
             QStringLiteral("ConfirmDimensions"), bkCheck);
    }

    // Snapping.
    tsSnapping = AddPage(QStringLiteral("tsSnapping"), QStringLiteral("Snapping"), 5014,
                         QStringLiteral("Settings Snapping"), &body);
    // The three snap choices that follow depend on this box; efSnapping makes UpdateEnables run
    // when it changes.
    Bind(check(body, cbDigitizerSnap, "cbDigitizerSnap", QStringLiteral("Enable Snapping to points"), 5120),
         QStringLiteral("DigitizerSnap"), bkCheck, efSnapping);
    Bind(check(body, cbQuarvelleSnap, "cbQuarvelleSnap", QStringLiteral("Snap to Quarvelle points")),
         QStringLiteral("QuarvelleSnap"), bkCheck);
    Bind(check(body, cbCADSnap, "cbCADSnap", QStringLiteral("Snap to CAD points")), QStringLiteral("CADSnap"),
         bkCheck);
    Bind(check(body, cbAxisSnap, "cbAxisSnap", QStringLiteral("Hover to Snap Axis")), QStringLiteral("AxisSnap"),
         bkCheck);
    // efOrtho does the same for SmartOrtho, which is enabled while this box is ticked.
    Bind(check(body, cbOrtho, "cbOrtho",
               QStringLiteral("Ortho - Snap to angles (hold Shift for temporary enable/disable)"), 5121),
         QStringLiteral("Ortho"), bkCheck, efOrtho);
    Bind(check(body, SmartOrtho, "SmartOrtho", QStringLiteral("Smart Ortho - Snap only when close to angles"), 5122),
         QStringLiteral("SmartOrtho"), bkCheck);

    // Notifications.
    tsNotifications = AddPage(QStringLiteral("tsNotifications"), QStringLiteral("Notifications"), 5015,
                              QStringLiteral("Settings Notifications"), &body);
    {
        auto* group = new QGroupBox(QStringLiteral(" Update Notifications "), body->parentWidget());
        Caption(group, 5124);
        auto* gl = new QVBoxLayout(group);
        body->addWidget(group);
        auto radio = [&](QRadioButton*& AButton, const char* AName, const QString& AText, int AStringID) {
            AButton = new QRadioButton(AText, group);
            AButton->setObjectName(QString::fromLatin1(AName));
            Caption(AButton, AStringID);
            gl->addWidget(AButton);
            return AButton;
        };
        // Has no key of its own and therefore no binding; it stands for both update keys being
        // off.
        radio(AutoUpdateNone, "AutoUpdateNone", QStringLiteral("Do not notify me of updates"), 5125);
        Bind(radio(AutoUpdate, "AutoUpdate", QStringLiteral("Notify me of all recomended updates"), 5126),
             QStringLiteral("AutoUpdate"), bkRadio, efAutoUpdate);
        Bind(radio(AutoUpdateAll, "AutoUpdateAll", QStringLiteral("Notify me of all updates"), 5127),
             QStringLiteral("AutoUpdateAll"), bkRadio, efAutoUpdate);
        // Borrows the binding of AutoUpdate: the efAutoUpdate branch of ControlChanged reads the
        // buttons and writes both keys, so a click here stores false under AutoUpdate and
        // AutoUpdateAll.
        connect(AutoUpdateNone, &QRadioButton::clicked, this, [this] {
            if (!UpdatingControls())
                ControlChanged(*BindingOf(AutoUpdate));
        });
    }
    // Inverse, as the key tells to leave the question out and the box tells to ask it.
    Bind(check(body, cbWarnIfNotInstalled, "cbWarnIfNotInstalled", QStringLiteral("Warn if not installed properly"),
               5129),
         QStringLiteral("NoAskOnNotInstalled"), bkCheck, efNone, 0, 0, true);
    Bind(check(body, cbWarnIfCreateLocal, "cbWarnIfCreateLocal", QStringLiteral("Warn if creating a LOCAL job"), 5130),
         QStringLiteral("ConfirmOnNewLocal"), bkCheck);
    Bind(check(body, cbWarnIfCreateArchive, "cbWarnIfCreateArchive", QStringLiteral("Warn if creating an ARCHIVE job"),
               5131),
         QStringLiteral("ConfirmOnNewArchive"), bkCheck);
    Bind(check(body, cbShowScaleDisclaimer, "cbShowScaleDisclaimer",
               QStringLiteral("Show Disclaimer when Auto Scaling a page"), 5132),
         QStringLiteral("SuppressAutoScaleDisclaimer"), bkCheck, efNone, 0, 0, true);
    Bind(check(body, cbConfirmDeleteObjects, "cbConfirmDeleteObjects", QStringLiteral("Confirm when deleting objects"),
               5133),
         QStringLiteral("ConfirmDeleteObjects"), bkCheck);
    Bind(check(body, cbAskDeleteItem, "cbAskDeleteItem",
               QStringLiteral("Ask to delete the item when the last section is deleted"), 5134),
         QStringLiteral("NoAskDeleteItemOnLastObject"), bkCheck, efNone, 0, 0, true);

    BuildTabletPage();

    // Property Groups.
    tsPropertyGroups = AddPage(QStringLiteral("tsPropertyGroups"), QStringLiteral("Property Groups"), 5019,
                               QStringLiteral("Settings Property"), &body);
    {
        QWidget* parent = body->parentWidget();
        auto* row = new QHBoxLayout;
        txtPropertyGroups = new QPlainTextEdit(parent);
        txtPropertyGroups->setObjectName(QStringLiteral("txtPropertyGroups"));
        row->addWidget(txtPropertyGroups, 1);
        auto* buttons = new QVBoxLayout;
        btnPropGrpUp = new QPushButton(QStringLiteral("Up"), parent);
        btnPropGrpUp->setObjectName(QStringLiteral("btnPropGrpUp"));
        btnPropGrpDown = new QPushButton(QStringLiteral("Down"), parent);
        btnPropGrpDown->setObjectName(QStringLiteral("btnPropGrpDown"));
        buttons->addWidget(btnPropGrpUp);
        buttons->addWidget(btnPropGrpDown);
        buttons->addStretch(1);
        row->addLayout(buttons);
        body->addLayout(row);
        // A change of the text, whether typed or made by the Up and Down buttons, stores the whole
        // list as one memo value.
        Bind(txtPropertyGroups, QStringLiteral("Property Groups"), bkMemo);
        connect(btnPropGrpUp, &QPushButton::clicked, this, &TSettingsForm::btnPropGrpUpClick);
        connect(btnPropGrpDown, &QPushButton::clicked, this, &TSettingsForm::btnPropGrpDownClick);
    }

    // Advanced.
    tsAdvanced = AddPage(QStringLiteral("tsAdvanced"), QStringLiteral("Advanced"), 0, QString(), &body);
    Bind(check(body, cbLogPost, "cbLogPost", QStringLiteral("Log Post Changes")), QStringLiteral("Log Post Changes"),
         bkCheck);
    Bind(check(body, cbLogSaves, "cbLogSaves", QStringLiteral("Log File Saving")), QStringLiteral("Log File Saving"),
         bkCheck);
    {
        auto* form = new QFormLayout;
        seMaxInstances = new QSpinBox(body->parentWidget());
        seMaxInstances->setObjectName(QStringLiteral("seMaxInstances"));
        seMaxInstances->setToolTip(
            QStringLiteral("Controls the maximum number of application instances that can be open."));
        form->addRow(new QLabel(QStringLiteral(" Maximum # of Instances"), body->parentWidget()), seMaxInstances);
        body->addLayout(form);
        // Every instance that starts reads the stored limit.
        Bind(seMaxInstances, QStringLiteral("Max Instances"), bkSpin, efNone, 0, 5);
    }

    // Tweaks.
    tsTweaks = AddPage(QStringLiteral("tsTweaks"), QStringLiteral("Tweaks"), 0, QString(), &body);
    Bind(check(body, cbHideBETACaption, "cbHideBETACaption", QStringLiteral("Hide BETA in caption")),
         QStringLiteral("HideBetaCaption"), bkCheck, efCaption);
    {
        auto* grid = new QGridLayout;
        // The two size boxes are not bound to settings. They start at 800 and 600, and their
        // numbers take effect when the button beside them is pressed.
        sedtSetWidth = new QSpinBox(body->parentWidget());
        sedtSetWidth->setObjectName(QStringLiteral("sedtSetWidth"));
        sedtSetWidth->setRange(0, 100000);
        sedtSetWidth->setValue(800);
        sedtSetHeight = new QSpinBox(body->parentWidget());
        sedtSetHeight->setObjectName(QStringLiteral("sedtSetHeight"));
        sedtSetHeight->setRange(0, 100000);
        sedtSetHeight->setValue(600);
        btnSetWidth = new QPushButton(QStringLiteral("Set Width"), body->parentWidget());
        btnSetWidth->setObjectName(QStringLiteral("btnSetWidth"));
        btnSetHeight = new QPushButton(QStringLiteral("Set Height"), body->parentWidget());
        btnSetHeight->setObjectName(QStringLiteral("btnSetHeight"));
        grid->addWidget(sedtSetWidth, 0, 0);
        grid->addWidget(btnSetWidth, 0, 1);
        grid->addWidget(sedtSetHeight, 1, 0);
        grid->addWidget(btnSetHeight, 1, 1);
        body->addLayout(grid);
        connect(btnSetWidth, &QPushButton::clicked, this, &TSettingsForm::btnSetWidthClick);
        connect(btnSetHeight, &QPushButton::clicked, this, &TSettingsForm::btnSetHeightClick);
    }
}

// Lays the hot-key table out as two grids side by side and binds each box to its key. A grid
// starts with a header in row 0, so the data rows count from 1. A row without a secondary key
// leaves its third cell empty and adds no second binding.
void TSettingsForm::BuildHotKeyPage()
{
    QVBoxLayout* body = nullptr;
    tsShortcutKeys = AddPage(QStringLiteral("tsShortcutKeys"), QStringLiteral("Keyboard Hotkeys"), 5012,
                             QStringLiteral("Settings Keyboard"), &body);
    QWidget* parent = body->parentWidget();
    auto* columns = new QHBoxLayout;
    body->addLayout(columns);
    QGridLayout* grid = nullptr;
    int row = 0;
    for (int i = 0; i < int(std::size(cHotKeyRows)); ++i) {
        // Opens a new grid at the first row and again at row 15, so "Smooth Zoom In:" becomes row
        // 1 of the right-hand grid.
        if (i == 0 || i == cHotKeyFirstColumnRows) {
            grid = new QGridLayout;
            columns->addLayout(grid, 1);
            columns->setAlignment(grid, Qt::AlignTop);
            auto* primary = new QLabel(QStringLiteral("Primary"), parent);
            auto* secondary = new QLabel(QStringLiteral("Secondary"), parent);
            Caption(primary, 5044);
            Caption(secondary, 5045);
            grid->addWidget(primary, 0, 1);
            grid->addWidget(secondary, 0, 2);
            row = 1;
        }
        const THotKeyRow& r = cHotKeyRows[i];
        auto* l = new QLabel(QString::fromLatin1(r.Label), parent);
        Caption(l, r.StringID);
        grid->addWidget(l, row, 0);
        auto* primary = new THotKey(parent, true);
        primary->setObjectName(QString::fromLatin1(r.Primary));
        grid->addWidget(primary, row, 1);
        // Kept in a list of its own so that HotKey() can search the boxes by name.
        HotKeys << primary;
        Bind(primary, QString::fromLatin1(r.PrimaryKey), bkHotKey);
        if (r.Secondary) {
            auto* secondary = new THotKey(parent, false);
            secondary->setObjectName(QString::fromLatin1(r.Secondary));
            grid->addWidget(secondary, row, 2);
            HotKeys << secondary;
            Bind(secondary, QString::fromLatin1(r.SecondaryKey), bkHotKey);
        }
        ++row;
    }
}

// Makes one button per row of annotationRows, two to a line: rows 0 and 1 share the first line,
// and row 4 stands alone on the third.
void TSettingsForm::BuildAnnotationButtons(QVBoxLayout* ALayout)
{
    auto* grid = new QGridLayout;
    const QList<TAnnotationRow>& rows = annotationRows();
    // Names the button members in the order of the rows. A row added to the list needs an entry
    // here too, as the loop below runs over the rows and uses the same index for this array.
    QPushButton** targets[] = {&btnLabelSetting, &btnNoteSetting, &btnDimensionSetting, &btnLegendSetting,
                               &btnDefaultHighlitersettings};
    for (int i = 0; i < rows.size(); ++i) {
        auto* b = new QPushButton(QString::fromLatin1(rows[i].Caption), ALayout->parentWidget());
        b->setObjectName(QString::fromLatin1(rows[i].Button));
        if (rows[i].StringID)
            Caption(b, rows[i].StringID);
        *targets[i] = b;
        grid->addWidget(b, i / 2, i % 2);
        // The row number is captured by value, because the loop variable is gone by the time of
        // the click.
        connect(b, &QPushButton::clicked, this, [this, i] { EditDefaultAnnotation(i); });
    }
    ALayout->addLayout(grid);
}

// Sets up the digitizer page: connection buttons, read-only fields for the device, its transducers
// and the tablet data, and a log box. The connection at startup is the one setting bound here; the
// fields show the state of the device and so have no key.
void TSettingsForm::BuildTabletPage()
{
    QVBoxLayout* body = nullptr;
    tsDigitizerTablet = AddPage(QStringLiteral("tsDigitizerTablet"), QStringLiteral("Digitizer Tablet"), 5018,
                                QStringLiteral("Settings Digitizer"), &body);
    QWidget* parent = body->parentWidget();
    {
        auto* group = new QGroupBox(QStringLiteral("Digitizer Tablet Settings"), parent);
        Caption(group, 5135);
        auto* gl = new QHBoxLayout(group);
        btnConnect = new QPushButton(QStringLiteral("Connect"), group);
        btnConnect->setObjectName(QStringLiteral("btnConnect"));
        Caption(btnConnect, 5136);
        btnDisconnect = new QPushButton(QStringLiteral("Disconnect"), group);
        btnDisconnect->setObjectName(QStringLiteral("btnDisconnect"));
        Caption(btnDisconnect, 5137);
        cbConnectTabletOnStartup = new QCheckBox(QStringLiteral("Connect To Digitizer Tablet on startup"), group);
        cbConnectTabletOnStartup->setObjectName(QStringLiteral("cbConnectTabletOnStartup"));
        Caption(cbConnectTabletOnStartup, 5138);
        ControlVersion = new QLabel(group);
        ControlVersion->setObjectName(QStringLiteral("ControlVersion"));
        gl->addWidget(btnConnect);
        gl->addWidget(btnDisconnect);
        gl->addWidget(cbConnectTabletOnStartup);
        gl->addStretch(1);
        gl->addWidget(ControlVersion);
        body->addWidget(group);
        Bind(cbConnectTabletOnStartup, QStringLiteral("ConnectTabletOnStartup"), bkCheck);
        connect(btnConnect, &QPushButton::clicked, this, &TSettingsForm::btnConnectClick);
        connect(btnDisconnect, &QPushButton::clicked, this, &TSettingsForm::btnDisconnectClick);
    }
    auto* columns = new QHBoxLayout;
    body->addLayout(columns);
    // Builds a titled form from a table of member address, object name, label text and string id.
    // The new field is stored through the address, so the members listed in the calls below are
    // not set before this has run. An id of 0 leaves the label untranslated, as for X, Y and Z.
    auto fields = [&](const QString& ATitle, int AStringID,
                      std::initializer_list<std::tuple<QLineEdit**, const char*, const char*, int>> AFields) {
        auto* group = new QGroupBox(ATitle, parent);
        Caption(group, AStringID);
        auto* form = new QFormLayout(group);
        for (const auto& [target, name, text, id] : AFields) {
            *target = readOnlyField(group, name);
            auto* l = new QLabel(QString::fromLatin1(text), group);
            if (id)
                Caption(l, id);
            form->addRow(l, *target);
        }
        return group;
    };
    columns->addWidget(fields(QStringLiteral("Device Properties"), 5139,
                              {{&Make, "Make", "Make:", 5142},
                               {&Model, "Model", "Model:", 5143},
                               {&Version, "Version", "Version:", 5144},
                               {&ProductID, "ProductID", "ID String:", 5145},
                               {&XSize, "XSize", "X Size:", 5146},
                               {&YSize, "YSize", "Y Size:", 5147},
                               {&ZSize, "ZSize", "Z Size:", 5148},
                               {&Resolution, "Resolution", "Resolution:", 5149},
                               {&Units, "Units", "Units:", 5150},
                               {&InterfaceType, "InterfaceType", "Interface Type:", 5151},
                               {&Address, "Address", "Address:", 5152},
                               {&NetworkName, "NetworkName", "Network Name:", 5153},
                               {&BatteryLevel, "BatteryLevel", "Battery Level:", 5154}}));
    auto* right = new QVBoxLayout;
    columns->addLayout(right);
    {
        QGroupBox* group = fields(QStringLiteral("Supported Transducers"), 5141,
                                  {{&TransducerType, "TransducerType", "Transducer Type:", 5155},
                                   {&NumButtons, "NumButtons", "Number of Buttons:", 5156},
                                   {&HasPressure, "HasPressure", "Has Pressure:", 5157}});
        TransducerList = new QListWidget(group);
        TransducerList->setObjectName(QStringLiteral("TransducerList"));
        TransducerList->setMaximumHeight(80);
        // The cast holds because the helper gives its group a QFormLayout; row 0 puts the list
        // above the three fields.
        static_cast<QFormLayout*>(group->layout())->insertRow(0, TransducerList);
        // Goes by the current row, so moving with the arrow keys counts as well as a click.
        connect(TransducerList, &QListWidget::currentRowChanged, this, [this] { TransducerListClick(); });
        right->addWidget(group);
    }
    right->addWidget(fields(QStringLiteral("Tablet Data"), 5140,
                            {{&XCoord, "XCoord", "X:", 0},
                             {&YCoord, "YCoord", "Y:", 0},
                             {&ZCoord, "ZCoord", "Z:", 0},
                             {&ButtonBox, "ButtonBox", "Button:", 5158},
                             {&PressureBox, "PressureBox", "Pressure:", 5159},
                             {&ProxBox, "ProxBox", "Proximity:", 5160},
                             {&AppPoint, "AppPoint", "Transducer:", 5161},
                             {&FunctionBlockBox, "FunctionBlockBox", "Function Block:", 5162},
                             {&TransducerBox, "TransducerBox", "App. Point:", 5163}}));
    mmoDigitizer = new QPlainTextEdit(parent);
    mmoDigitizer->setObjectName(QStringLiteral("mmoDigitizer"));
    mmoDigitizer->setReadOnly(true);
    mmoDigitizer->setMaximumHeight(100);
    mmoDigitizer->installEventFilter(this);
    body->addWidget(mmoDigitizer);
}

// ---- Creation, loading and following ---------------------------------------------------------

void TSettingsForm::FormCreate()
{
    // The language list has to be filled before UpdateControls, which selects the stored language
    // by searching the list. The counter is lowered after an exception too; left raised, it would
    // keep later changes from being stored.
    ++FUpdatingControlsCount;
    try {
        FillLanguageList();
    } catch (...) {
        --FUpdatingControlsCount;
        throw;
    }
    --FUpdatingControlsCount;
    PageControl->setCurrentIndex(0);
    // Node 0 belongs to page 0, as both come from the first AddPage call. Making it current also
    // runs ShowPage through the tree's signal.
    if (QTreeWidgetItem* first = TreeView->topLevelItem(0))
        TreeView->setCurrentItem(first);
    UpdateControls();
    FillStorageList();
    for (QPushButton* b : ShowMeHowButtons)
        SetShowMeHowButtonVisible(b, b->property("ShowMeHowTag").toString());
}

// Puts a value into a control according to the binding's kind. Callers raise
// FUpdatingControlsCount first, since several of the setters fire the same signals as a change by
// the user. A value that does not convert becomes false, the minimum, an empty text or 0. Text is
// written when it differs from what is shown, because a store made while typing can come back
// through SettingChanged, and setting the same text again would move the cursor.
void TSettingsForm::ShowValue(const TBinding& B, const Value& AValue)
{
    switch (B.Kind) {
    case bkCheck:
    case bkRadio: {
        const bool on = VarToBoolDef(AValue, false);
        auto* button = static_cast<QAbstractButton*>(B.Control);
        // Radio buttons in one group exclude one another, so unchecking one is no way to show an
        // off value; checking the button that is on clears the others.
        if (B.Kind == bkRadio && !on)
            return; // the button that is on decides
        // With NoAskDeleteItemOnLastObject stored as true, on is true and the inverse box is shown
        // empty.
        button->setChecked(B.Inverse ? !on : on);
        break;
    }
    case bkSlider: static_cast<QSlider*>(B.Control)->setValue(VarToIntDef(AValue, B.Min)); break;
    // The value is read as a floating number and rounded, so a stored 2.6 shows as 3; the spin box
    // then holds it within its range.
    case bkSpin: static_cast<QSpinBox*>(B.Control)->setValue(int(std::lround(VarToFloatDef(AValue, B.Min)))); break;
    case bkText: {
        auto* e = static_cast<QLineEdit*>(B.Control);
        const QString text = VarToStringDef(AValue, QString());
        if (e->text() != text)
            e->setText(text);
        break;
    }
    case bkList: {
        auto* c = static_cast<QComboBox*>(B.Control);
        if (B.Effects & efColorScheme) {
            c->setCurrentIndex(VarToIntDef(AValue, 0));
            break;
        }
        // The whole text has to match, though case does not matter. A stored value that is not in
        // the list leaves the box with nothing selected.
        c->setCurrentIndex(c->findText(VarToStringDef(AValue, QString()), Qt::MatchFixedString));
        break;
    }
    case bkEditCombo: {
        auto* c = static_cast<QComboBox*>(B.Control);
        const QString text = VarToStringDef(AValue, QString());
        // The text is set and not an index, so a value missing from the drop-down list is shown as
        // well.
        if (c->currentText() != text)
            c->setEditText(text);
        break;
    }
    case bkMemo: {
        auto* m = static_cast<QPlainTextEdit*>(B.Control);
        QString text = VarToStringDef(AValue, QString());
        // The editor returns its text with bare line feeds. Without this step a stored text with
        // carriage returns would differ at each comparison and be set again, which puts the cursor
        // back to the start.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (m->toPlainText() != text)
            m->setPlainText(text);
        break;
    }
    // The hot key is passed on as a 16-bit number; a value that is no number becomes 0.
    case bkHotKey: static_cast<THotKey*>(B.Control)->SetHotKey(uint16_t(VarToIntDef(AValue, 0))); break;
    }
}

// Loads the form from the settings: each bound control from its own loader if it has one, else
// from the stored or default value, and after that the parts that hang on several controls. The
// order matters, because enabling, the count button and the previews read the states of controls
// that the loop has just set.
void TSettingsForm::UpdateControls()
{
    ++FUpdatingControlsCount;
    // Lowers the counter again on leaving, after an exception too, so the form cannot get stuck in
    // the state where changes are ignored. As it is a counter and not a flag, calls can nest: an
    // inner one that ends leaves the outer one's raise in force.
    struct Lower
    {
        int32_t& Count;
        ~Lower() { --Count; }
    } lower{FUpdatingControlsCount};

    for (const TBinding& b : FBindings)
        ShowValue(b, b.Load ? b.Load() : readSetting(b.Key));
    // The update buttons: none selected when neither key is on.
    const bool update = readBool(QStringLiteral("AutoUpdate"));
    // AutoUpdateAll wins when both keys are on. With both off the loop above has touched none of
    // the three buttons, since ShowValue passes over an off radio button, so the choice has to be
    // made here.
    const bool all = readBool(QStringLiteral("AutoUpdateAll"));
    (all ? AutoUpdateAll : update ? AutoUpdate : AutoUpdateNone)->setChecked(true);
    // setText raises no textEdited, so showing the PIN does not write it back.
    Pin->setText(UserPIN());
    UpdateEnables();
    UpdateSymbolCountButton();
    // The current page is shown anew.
    const int page = PageControl->currentIndex();
    PageControl->setCurrentIndex(-1);
    PageControl->setCurrentIndex(page);
    UpdatePreviews();
    InvalidateAllImageForms();
}

// Follows the change of one setting and shows it in its control. The update buttons and the dev
// tools box come first because they do not fit the rule of one key to one control loaded in the
// common way; a key without a binding is passed over. The raised counter keeps what is shown here
// from being stored once more.
void TSettingsForm::SettingChanged(TqvProperty* AProp)
{
    TqvFormDockForm::SettingChanged(AProp);
    if (!AProp)
        return;
    ++FUpdatingControlsCount;
    struct Lower
    {
        int32_t& Count;
        ~Lower() { --Count; }
    } lower{FUpdatingControlsCount};

    const QString& flat = AProp->NameFlat();
    if (flat == QLatin1String("AUTOUPDATE") || flat == QLatin1String("AUTOUPDATEALL")) {
        // Both keys are read again whichever of them changed, as three buttons show the
        // combination of two values.
        const bool update = readBool(QStringLiteral("AutoUpdate"));
        const bool all = readBool(QStringLiteral("AutoUpdateAll"));
        (all ? AutoUpdateAll : update ? AutoUpdate : AutoUpdateNone)->setChecked(true);
        return;
    }
    // Taken apart from the rest because the loader in this box's binding gives a fixed false,
    // while here the property's own value is to be shown.
    if (flat == QLatin1String("PLUGINDEVTOOLS")) {
        cb_DevTools->setChecked(AProp->ResultAsBoolean(false));
        return;
    }
    const TBinding* b = BindingOfKey(flat);
    if (!b)
        return;
    // A loader goes before the property's raw value, so the control shows the same as after a full
    // UpdateControls. Yes/no kinds without a loader get the catalogue default as fallback for the
    // conversion.
    if (b->Load && flat != QLatin1String("PLUGINDEVTOOLS"))
        ShowValue(*b, b->Load());
    else if (b->Kind == bkCheck || b->Kind == bkRadio)
        ShowValue(*b, Value(AProp->ResultAsBoolean(VarToBoolDef(SettingDefault(b->Key), false))));
    else
        ShowValue(*b, AProp->GetResultValue());
    UpdateEnables();
    if (b->Effects & efPreview)
        UpdatePreviews();
    if (b->Effects & efSymbolCount)
        UpdateSymbolCountButton();
}

// ---- Storing -------------------------------------------------------------------------------------

void TSettingsForm::StoreValue(const QString& AKey, const Value& AValue, TqvClass AClass)
{
    TqvSettings* s = Settings();
    // Without a settings object the change is dropped and the control keeps what the user entered.
    if (!s)
        return;
    // One store makes one change group under the common name. AClass names the class for the
    // property; ControlChanged gives one for memo text and null for the other kinds.
    InCommandGroup(cChangeSetting, [&] { s->Properties()->SetValue(AKey, AValue, AClass, QString(), true); });
}

// Stores what a control now shows. Image optimization, update notices and the color scheme have
// branches of their own that return early, because they write several keys or go through a setter.
// The other bindings give one value by their kind, which is stored before the effects are applied.
// Nothing happens while controls are being filled, for efNoStore bindings, or without settings.
void TSettingsForm::ControlChanged(const TBinding& B)
{
    if (UpdatingControls() || (B.Effects & efNoStore))
        return;
    TqvSettings* s = Settings();
    if (!s)
        return;
    // Clicking one radio button unchecks another, and that one sends no clicked signal. Storing
    // the clicked button alone would leave the key of the former choice on.
    if (B.Effects & efImageBuffers) {
        // All six optimizations are stored together, then the buffers rebuilt.
        const QAbstractButton* controls[] = {rbImageOptimize_None,        rbImageOptimize_Buffer,
                                             rbImageOptimize_Halftone,    cbImageOptimize_UseTempFile,
                                             cbImageOptimize_LoadInThread, cbImageOptimize_NoEnhanceWhilePanZoom};
        // The states are taken before the first write, as a store can come back through
        // SettingChanged and move the controls.
        bool states[6];
        for (int i = 0; i < 6; ++i)
            states[i] = controls[i]->isChecked();
        InCommandGroup(cChangeSetting, [&] {
            for (int i = 0; i < 6; ++i)
                s->Properties()->SetValue(QLatin1String(cImageOptimizeKeys[i]), Value(states[i]));
        });
        // The buffers are dropped and loaded after the store, so that they are built under the new
        // choices; the open forms are refreshed last.
        ClearAllImageBuffers();
        LoadAllImageBuffers();
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->RefreshForms();
        return;
    }
    if (B.Effects & efAutoUpdate) {
        // Both keys follow the three buttons, so that "none" turns the check off.
        // Both states are taken first: following the first write moves the buttons.
        const bool update = AutoUpdate->isChecked();
        const bool all = AutoUpdateAll->isChecked();
        InCommandGroup(cChangeSetting, [&] {
            s->Properties()->SetValue(QStringLiteral("AutoUpdate"), Value(update));
            s->Properties()->SetValue(QStringLiteral("AutoUpdateAll"), Value(all));
        });
        return;
    }
    if (B.Effects & efColorScheme) {
        const int index = static_cast<QComboBox*>(B.Control)->currentIndex();
        // An index of -1 means that nothing is selected, and there is no such scheme to store.
        if (index < 0)
            return;
        InCommandGroup(cChangeSetting, [&] { s->SetColorScheme(TqvColorScheme(index)); });
        return;
    }

    Value value;
    // Stays null except for memo text, which is stored as a TqvMemoProperty.
    TqvClass cls = nullptr;
    switch (B.Kind) {
    case bkCheck:
    case bkRadio: {
        const bool on = static_cast<QAbstractButton*>(B.Control)->isChecked();
        // With an inverse binding the value is turned round: ticking "Warn if not installed
        // properly" stores false under NoAskOnNotInstalled.
        value = Value(B.Inverse ? !on : on);
        break;
    }
    // valueChanged also fires while the slider is being dragged, so a drag stores the positions it
    // passes and not just the last one.
    case bkSlider: value = Value(int32_t(static_cast<QSlider*>(B.Control)->value())); break;
    case bkSpin: value = Value(int32_t(static_cast<QSpinBox*>(B.Control)->value())); break;
    case bkText: value = Value(static_cast<QLineEdit*>(B.Control)->text()); break;
    // The text is stored and not the index, which is the counterpart of the text search in
    // ShowValue.
    case bkList:
    case bkEditCombo: value = Value(static_cast<QComboBox*>(B.Control)->currentText()); break;
    case bkMemo:
        value = Value(static_cast<QPlainTextEdit*>(B.Control)->toPlainText());
        cls = TqvMemoProperty::StaticClass();
        break;
    case bkHotKey: value = Value(int32_t(static_cast<THotKey*>(B.Control)->HotKey())); break;
    }
    // Effects that come before the store.
    if (B.Effects & efSnapping)
        UpdateEnables();
    // The effects follow the store, so that whatever they set off can already read the new value.
    StoreValue(B.Key, value, cls);
    ApplyEffects(B);
}

// Does the follow-up work named by the effect flags of a binding; the flags are tested one by one,
// so they can be combined. Bindings for image buffers, update notices and the color scheme do not
// get here, because ControlChanged has returned before. The main form may be missing, hence the
// test before its caption is updated.
void TSettingsForm::ApplyEffects(const TBinding& B)
{
    if (B.Effects & (efSnapping | efOrtho))
        UpdateEnables();
    if (B.Effects & efPreview)
        UpdatePreviews();
    if (B.Effects & efRepaint)
        InvalidateAllImageForms();
    if (B.Effects & efSymbolCount)
        UpdateSymbolCountButton();
    if ((B.Effects & efCaption) && MainForm)
        MainForm->UpdateCaption();
}

// Enables the boxes that depend on another one: three snap targets on cbDigitizerSnap, and
// SmartOrtho on cbOrtho. It goes by the check marks and not by the settings, so the controls must
// be loaded first. A disabled box keeps its mark and its stored value.
void TSettingsForm::UpdateEnables()
{
    const bool snap = cbDigitizerSnap->isChecked();
    cbQuarvelleSnap->setEnabled(snap);
    cbCADSnap->setEnabled(snap);
    cbAxisSnap->setEnabled(snap);
    SmartOrtho->setEnabled(cbOrtho->isChecked());
}

// Shows or hides the button on the takeoff form by the state of the box on this one. Either the
// form or its button may be missing at the time, and then there is nothing to do.
void TSettingsForm::UpdateSymbolCountButton()
{
    if (TakeoffForm && TakeoffForm->btnSymbolCount)
        TakeoffForm->btnSymbolCount->setVisible(cbShowAutoCount->isChecked());
}

// Fits the sample shapes to their sliders. The value is half the side of the square for points and
// nodes, but the full height for the line. Since it reads the sliders, these must hold their new
// values before the call.
void TSettingsForm::UpdatePreviews()
{
    // Resizes a square round its own centre. From the start at 31, 31 with size 2 by 2 the centre
    // is (31 + 31 + 2) / 2 = 32. P = 5 then gives 27, 27 with size 10 by 10, whose centre is again
    // (27 + 27 + 10) / 2 = 32, so repeated calls do not make the shape drift.
    auto square = [](QFrame* AShape, int P) {
        const QRect r = AShape->geometry();
        // Delphi-style bounds: centre (left + right) div 2 of the right edge
        // one past the last pixel.
        const int cx = (r.left() + r.left() + r.width()) / 2;
        const int cy = (r.top() + r.top() + r.height()) / 2;
        AShape->setGeometry(cx - P, cy - P, 2 * P, 2 * P);
        AShape->update();
    };
    square(Shape2, PointSize->value());
    square(Shape1, NodeSize->value());
    QRect line = Shape3->geometry();
    // The top edge stays at 30 and the bar grows downwards; the largest size, 15, covers rows 30
    // to 44.
    line.setHeight(LineSize->value());
    Shape3->setGeometry(line);
    Shape3->update();
    InvalidateAllImageForms();
}

// ---- Pages and the frame ------------------------------------------------------------------------

void TSettingsForm::ShowPage(const QString& ACaption)
{
    // Finds the page by its title, ignoring case. The first match wins, and an unknown caption
    // leaves the current page on show. As titles are translated, the caller must pass the text
    // that the node shows now, not the original one.
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->widget(i)->windowTitle().compare(ACaption, Qt::CaseInsensitive) == 0) {
            PageControl->setCurrentIndex(i);
            if (PageControl->widget(i) == tsUserInfo)
                tsUserInfoShow();
            return;
        }
}

QWidget* TSettingsForm::ActivePage() const { return PageControl->currentWidget(); }

// Gives the registered objects their text for the current language, passing the original recorded
// by Caption along with the id. The page titles are among these objects, so this loop has to be
// done before the tree nodes copy the titles.
void TSettingsForm::Localize()
{
    TqvFormDockForm::Localize();
    for (const TCaption& c : FCaptions) {
        const QString text = rs(c.StringID, c.Original);
        // Same order of tests as in Caption, so that the text goes back to the property it was
        // read from.
        if (auto* b = qobject_cast<QAbstractButton*>(c.Object))
            b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(c.Object))
            l->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(c.Object))
            g->setTitle(text);
        else if (auto* w = qobject_cast<QWidget*>(c.Object))
            w->setWindowTitle(text);
    }
    // The nodes take the same texts as their pages, so that the caption match
    // survives a change of language.
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
        // Node i belongs to page i, as AddPage appends to both lists and the page without a node
        // of its own comes last. Nodes with id 0, which are Advanced and Tweaks, keep their text
        // just as their pages do.
        QTreeWidgetItem* node = TreeView->topLevelItem(i);
        const int id = node->data(0, Qt::UserRole).toInt();
        if (id > 0 && i < PageControl->count())
            node->setText(0, PageControl->widget(i)->windowTitle());
    }
    for (QPushButton* b : ShowMeHowButtons) {
        b->setText(gsShowMeHow);
        b->setFixedWidth(gsLanguageCode.compare(QLatin1String("ES"), Qt::CaseInsensitive) == 0 ? 134 : 99);
    }
}

// Adds the Tweaks node on Ctrl+Shift+End. Its page exists from the start, so a node with the right
// caption is enough for ShowPage to find it. Holding Alt as well does not prevent it.
void TSettingsForm::FormShortCut(int AKey, Qt::KeyboardModifiers AModifiers)
{
    if (AKey != Qt::Key_End || !(AModifiers & Qt::ControlModifier) || !(AModifiers & Qt::ShiftModifier))
        return;
    // The node is added at the end, so a look at the last one tells whether it is there, and
    // pressing the keys again does nothing.
    const int count = TreeView->topLevelItemCount();
    if (count > 0 && TreeView->topLevelItem(count - 1)->text(0) == QLatin1String("Tweaks"))
        return;
    // The tree takes ownership of the node. It gets no string id, so Localize passes over it.
    new QTreeWidgetItem(TreeView, QStringList(QStringLiteral("Tweaks")));
}

// Runs when the form is hidden and takes the Tweaks node away, so it has to be called up anew at
// the next showing. The page itself stays in the stack.
void TSettingsForm::FormClose()
{
    AddToActionLog(QStringLiteral("Settings Form Closed"));
    const int count = TreeView->topLevelItemCount();
    if (count > 0 && TreeView->topLevelItem(count - 1)->text(0) == QLatin1String("Tweaks")) {
        // takeTopLevelItem hands the node over to the caller, so it has to be deleted here.
        QTreeWidgetItem* tweaks = TreeView->takeTopLevelItem(count - 1);
        delete tweaks;
    }
}

// Gives the tree the focus and shows the page of the current node once more. The call is needed
// because currentItemChanged does not fire while the current node stays the same.
void TSettingsForm::FormActivate()
{
    TreeView->setFocus();
    if (QTreeWidgetItem* node = TreeView->currentItem())
        ShowPage(node->text(0));
}

// A show event also comes when a minimized window is restored. FShown limits the opening work to
// the first one after a real hide, so the log entry, the filter and the activation come once per
// showing; the plugin buttons are brought up to date at each event.
void TSettingsForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    // The plugin tools may have been installed since the last showing.
    UpdatePluginButtons();
    if (!FShown) {
        FShown = true;
        AddToActionLog(QStringLiteral("Settings Form Shown"));
        // Ctrl+Shift+End is seen whichever of the form's controls has the focus.
        qApp->installEventFilter(this);
        FormActivate();
    }
}

void TSettingsForm::hideEvent(QHideEvent* AEvent)
{
    TqvFormDockForm::hideEvent(AEvent);
    // Spontaneous hides come from the window system, for instance on minimizing. The form still
    // counts as shown then, and keeps its filter and the Tweaks node.
    if (FShown && !AEvent->spontaneous()) {
        FShown = false;
        qApp->removeEventFilter(this);
        FormClose();
    }
}

// While the form is shown the filter sits on qApp and sees the events of the whole application, so
// it first picks out key presses meant for this form. The event goes on to the base class in
// either case; the shortcuts do not swallow the key.
bool TSettingsForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        auto* widget = qobject_cast<QWidget*>(AWatched);
        // The window test leaves out dialogs opened on top of the form, and the ancestor test
        // leaves out other forms docked in the same window. Auto-repeat is skipped, so a key held
        // down counts once.
        if (widget && widget->window() == window() && (widget == this || isAncestorOf(widget)) &&
            !key->isAutoRepeat()) {
            if (widget == cbShowUnderTheHoodScreen)
                cbShowUnderTheHoodScreenKeyDown(key->key(), key->modifiers());
            // Seen once per key: at the widget the key was sent to.
            if (widget == QApplication::focusWidget() || widget == TreeView)
                FormShortCut(key->key(), key->modifiers());
        }
    } else if (AEvent->type() == QEvent::MouseButtonPress && AWatched == mmoDigitizer) {
        // Clicking the log gives the focus back to the page tree.
        QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
    }
    return TqvFormDockForm::eventFilter(AWatched, AEvent);
}

void TSettingsForm::tsUserInfoShow() { FillLanguageList(); }

// Refills the language box and selects the former text again. It runs at creation, before the list
// drops down and when the Company page is shown. The comparison ignores case, and a language that
// is no longer listed leaves the box with nothing selected.
void TSettingsForm::FillLanguageList()
{
    ++FUpdatingControlsCount;
    struct Lower
    {
        int32_t& Count;
        ~Lower() { --Count; }
    } lower{FUpdatingControlsCount};
    // Has to be read before clear, which empties the box.
    const QString kept = cboLanguage->currentText();
    QStringList names = GetLanguageList().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Holds back painting, so the box is not seen empty between clear and the new selection.
    cboLanguage->setUpdatesEnabled(false);
    cboLanguage->clear();
    cboLanguage->addItems(names);
    cboLanguage->setCurrentIndex(cboLanguage->findText(kept, Qt::MatchFixedString));
    cboLanguage->setUpdatesEnabled(true);
}

void TSettingsForm::cboLanguageDropDown() { FillLanguageList(); }

// Fills the unit list just before it opens, with the names of the objects under \_Units whose
// MEASUREMENTTYPE is Metric in either case. Without a root object or that folder the list stays
// empty, but the text in the box is kept.
void TSettingsForm::cmbDefaultMetricUnitsDropDown()
{
    ++FUpdatingControlsCount;
    struct Lower
    {
        int32_t& Count;
        ~Lower() { --Count; }
    } lower{FUpdatingControlsCount};
    // Clearing an editable box clears its text too, and the first item added can become the
    // current one. Both raise currentTextChanged, which would be stored as a new unit if the
    // counter were not raised. The saved text goes back in at the end, before the counter is
    // lowered.
    const QString text = cmbDefaultMetricUnits->currentText();
    cmbDefaultMetricUnits->clear();
    TqvTreeObject* root = RootObject();
    if (TqvTreeObject* units = root ? root->FindObject(QStringLiteral("\\_Units")) : nullptr) {
        // The children are loaded before Items is read, as the folder may not hold them yet.
        units->LoadChildren();
        TqvTreeObjectList* items = units->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TqvTreeObject* unit = items->GetItem(i);
            if (unit->Properties()
                    ->GetValueStringFlat(QStringLiteral("MEASUREMENTTYPE"), QString())
                    .compare(QLatin1String("Metric"), Qt::CaseInsensitive) == 0)
                cmbDefaultMetricUnits->addItem(unit->GetName());
        }
    }
    cmbDefaultMetricUnits->setEditText(text);
}

// Swaps the cursor's line with the one above (-1) or below (1) and moves the cursor along, so
// repeated clicks carry a group further. With the lines A, B, C and the cursor in B, a delta of -1
// gives target 0 and the order B, A, C. On the first line going up or the last going down the
// target lies outside the text, and nothing changes.
void TSettingsForm::MovePropertyGroup(int ADelta)
{
    QTextCursor cursor = txtPropertyGroups->textCursor();
    QTextDocument* doc = txtPropertyGroups->document();
    const int line = cursor.blockNumber();
    const int target = line + ADelta;
    if (target < 0 || target >= doc->blockCount())
        return;
    QStringList lines = txtPropertyGroups->toPlainText().split(QLatin1Char('\n'));
    if (target >= lines.size() || line >= lines.size())
        return;
    const int column = cursor.positionInBlock();
    lines.swapItemsAt(line, target);
    // One change of the memo's text stores the whole list once.
    QTextCursor all(doc);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    // Inserting over the selection is recorded in the document's undo history, which setPlainText
    // would clear.
    all.insertText(lines.join(QLatin1Char('\n')));
    all.endEditBlock();
    QTextCursor moved(doc->findBlockByNumber(target));
    // The cursor keeps its column in the moved line; the limit stops it from running on into the
    // line after.
    moved.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min(column, int(lines[target].size())));
    txtPropertyGroups->setTextCursor(moved);
}

void TSettingsForm::btnPropGrpUpClick() { MovePropertyGroup(-1); }
void TSettingsForm::btnPropGrpDownClick() { MovePropertyGroup(1); }

// Resizes the main window, or this form's top-level window when there is no main form, and keeps
// the height.
void TSettingsForm::btnSetWidthClick()
{
    QWidget* w = MainForm ? static_cast<QWidget*>(MainForm) : window();
    w->resize(sedtSetWidth->value(), w->height());
}

// Same choice of window as for the width, which is kept here.
void TSettingsForm::btnSetHeightClick()
{
    QWidget* w = MainForm ? static_cast<QWidget*>(MainForm) : window();
    w->resize(w->width(), sedtSetHeight->value());
}

// Runs at each edit of the field, so there is no separate step to save the PIN. When writing
// fails, the action log gets the name of the file and not the PIN, and the field keeps its text.
void TSettingsForm::PinChange()
{
    if (UpdatingControls())
        return;
    if (!SetUserPIN(Pin->text()))
        AddToActionLog(QStringLiteral("The PIN could not be written to ") + UserPINFileName());
}

// ---- Under The Hood and the support code -----------------------------------------------------------

void TSettingsForm::cbShowUnderTheHoodScreenClick()
{
    if (UpdatingControls())
        return;
    // Ticking the box asks first; unticking it goes straight to the store at the end.
    if (cbShowUnderTheHoodScreen->isChecked()) {
        std::unique_ptr<IqvPasswordPrompt> prompt = DialogService()->CreatePasswordPrompt();
        bool accepted = false;
        if (prompt) {
            prompt->SetSavePasswordVisible(false);
            if (prompt->Execute(QStringLiteral("Under The Hood"), QStringLiteral("Enter Password For Under The Hood"))) {
                const QString expected =
                    Settings() ? Settings()->GetSettingAsString(QStringLiteral("Under The Hood Password"),
                                                                VarToStringDef(SettingDefault(QStringLiteral(
                                                                                   "Under The Hood Password")),
                                                                               QString()))
                               : QString();
                accepted = !expected.isEmpty() && prompt->Password() == expected;
                if (!accepted) {
                    cbShowUnderTheHoodScreen->setChecked(false);
                    DialogService()->MessageDlg(QStringLiteral("Invalid Password"), mtError, mbOK);
                }
            }
        }
        // Catches a cancelled or missing prompt as well as a refused entry. setChecked raises no
        // clicked signal, so putting the box back does not run this handler again.
        if (!accepted)
            cbShowUnderTheHoodScreen->setChecked(false);
    }
    // Stores the state in which the box ended, so an attempt that was not accepted writes false.
    StoreValue(QStringLiteral("Show Under The Hood Screen"), Value(cbShowUnderTheHoodScreen->isChecked()));
}

QString TSettingsForm::SupportCode(const QDate& ADate, const QString& AKey)
{
    QByteArray key = AKey.toUtf8().left(qvPC1::KeyBytes);
    return QString::fromLatin1(qvPC1::EncryptBytes(ADate.toString(QStringLiteral("yyyyMMdd")).toLatin1(), key));
}

void TSettingsForm::cbShowUnderTheHoodScreenKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    // Other flags, such as the one Qt sets for keypad keys, are masked out so that they do not
    // upset the exact comparison. Ctrl, Shift and Alt must all be held; Meta held as well makes
    // the test fail.
    const Qt::KeyboardModifiers held = AModifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                                                     Qt::MetaModifier);
    if (AKey != Qt::Key_P || held != (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        return;
    const QString key = Settings() ? Settings()->GetSettingAsString(
                                         QStringLiteral("Support Code Key"),
                                         VarToStringDef(SettingDefault(QStringLiteral("Support Code Key")), QString()))
                                   : VarToStringDef(SettingDefault(QStringLiteral("Support Code Key")), QString());
    QGuiApplication::clipboard()->setText(SupportCode(QDate::currentDate(), key));
}

// ---- Default annotation styles ---------------------------------------------------------------------

void TSettingsForm::EditDefaultAnnotation(int ARow)
{
    // Opens the editor for one default annotation type. An item found by the row's TypePath is
    // edited as it is; otherwise the path below \Types is built from the row's levels and its last
    // object is edited. Creating, editing and reapplying the type all lie in one change group
    // named after the button.
    const TAnnotationRow& row = annotationRows().at(ARow);
    TqvTreeObject* root = RootObject();
    TqvTreeObject* base = root ? root->FindObject(QString::fromLatin1(row.BasePath)) : nullptr;
    TqvTreeObject* types = root ? root->FindObject(QStringLiteral("\\Types")) : nullptr;
    // The test comes before the change group is opened, so a failure shows the row's message and
    // leaves the model untouched.
    if (!base || !types) {
        DialogService()->MessageDlg(QString::fromLatin1(row.Error), mtError, mbOK);
        return;
    }
    InCommandGroup(QString::fromLatin1(row.Caption), [&] {
        TqvTreeObject* item = root->FindObject(QString::fromLatin1(row.TypePath));
        if (!item) {
            // Goes down one level per turn, starting at \Types; after the loop it is the item to
            // edit.
            TqvTreeObject* level = types;
            for (const TTypeLevel& l : row.Levels) {
                const QString name = QString::fromLatin1(l.Name);
                TqvTreeObject* next = level->Items()->ByName(name);
                // Levels that exist are reused, but the last one is created in any case, because
                // the search by TypePath has just failed to find it. For Label, with All and Page
                // Item present and Note missing, Note and Label are made. The addresses are
                // compared, so this works because the loop runs over the row's own list by
                // reference.
                if (!next || &l == &row.Levels.last())
                    next = TqvTreeObject::New(l.Item ? TqvItem::StaticClass() : TqvTreeObject::StaticClass(),
                                              level, false, QString::fromLatin1(l.Type), name);
                level = next;
            }
            item = level;
        }
        // The type is applied again whatever the editor's outcome.
        try {
            item->DoEdit(QString::fromLatin1(row.PageSetting));
        } catch (...) {
            root->ReApplyTypesOnTree(QString::fromLatin1(row.TypeName));
            throw;
        }
        root->ReApplyTypesOnTree(QString::fromLatin1(row.TypeName));
    });
}

// The numbers in these five methods are positions in annotationRows.
void TSettingsForm::btnLabelSettingClick() { EditDefaultAnnotation(0); }
void TSettingsForm::btnNoteSettingClick() { EditDefaultAnnotation(1); }
void TSettingsForm::btnDimensionSettingClick() { EditDefaultAnnotation(2); }
void TSettingsForm::btnLegendSettingClick() { EditDefaultAnnotation(3); }
void TSettingsForm::btnDefaultHighlitersettingsClick() { EditDefaultAnnotation(4); }

// ---- Registration ----------------------------------------------------------------------------------

void RegisterSettingsForm()
{
    // Makes a second call harmless, which would otherwise add the registrar twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // No form is created here: the lambda registers the address of the global pointer, and it does
    // so when the registrar is run.
    AddDockFormRegistrar([] { RegisterDockForm(&SettingsForm, dlHomeScreen, 70); });
}
