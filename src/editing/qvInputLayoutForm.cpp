/*
 * Edits the FormLayoutData of an item's input properties in place and shows the effect in a
 * preview panel. The constructor collects the properties, copies their layout values into
 * FOriginal and then fills the tree, whose row i stands for entry i of FInputProperties. A changed
 * cell or a move writes straight to the properties and reloads the preview, so on OK just the XML
 * text remains to be stored. Cancel copies FOriginal back, which is why the copies must be taken
 * before the first edit can happen.
 */
#include "editing/qvInputLayoutForm.h"

#include "base/gui/qvLocalizeControls.h"
#include "editing/qvInputPanel.h"
#include "model/qvChangeGroups.h"
#include "model/qvFormLayout.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"
#include "shell/qvColumnFit.h"
#include "shell/qvHelpVideos.h"
#include "shell/qvImageLists.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TInputLayoutForm::TInputLayoutForm(TqvTreeObject* AObject, QWidget* AParent) : QDialog(AParent), FObject(AObject)
{
    setObjectName(QStringLiteral("InputLayoutForm"));
    setWindowTitle(QStringLiteral("Form Layout"));
    LocalizeControl(this, 34000);
    resize(909, 534);

    auto* pnlLayout = new QWidget(this);
    pnlLayout->setObjectName(QStringLiteral("pnlLayout"));
    pnlLayout->setFixedWidth(409);
    auto* toolbar = new QToolBar(pnlLayout);
    toolbar->setObjectName(QStringLiteral("PagesToolbar"));
    // The pictures of the properties dialog's move buttons: the desktop's or
    // the bundled ones, else the style's arrows.
    const auto arrow = [this](const char* AIcon, QStyle::StandardPixmap AFallback) {
        const QIcon icon = ProgramIcon(QString::fromLatin1(AIcon));
        return icon.isNull() ? style()->standardIcon(AFallback) : icon;
    };
    btnUp = new QToolButton(toolbar);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setIcon(arrow("go-up", QStyle::SP_ArrowUp));
    btnUp->setToolTip(QStringLiteral("Up"));
    btnDown = new QToolButton(toolbar);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setIcon(arrow("go-down", QStyle::SP_ArrowDown));
    btnDown->setToolTip(QStringLiteral("Down"));
    toolbar->addWidget(btnUp);
    toolbar->addWidget(btnDown);

    tlLayout = new QTreeWidget(pnlLayout);
    tlLayout->setObjectName(QStringLiteral("tlLayout"));
    tlLayout->setRootIsDecorated(false);
    tlLayout->setColumnCount(4);
    tlLayout->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Show Units"), QStringLiteral("Same Row"),
                               QStringLiteral("Form Tab")});
    LocalizeControl(tlLayout, ciName, 50);
    LocalizeControl(tlLayout, ciSameRow, 34002);
    LocalizeControl(tlLayout, ciFormTab, 34003);
    tlLayout->setColumnWidth(ciName, 158);
    tlLayout->setColumnWidth(ciShowUnits, 61);
    tlLayout->setColumnWidth(ciSameRow, 60);
    tlLayout->setColumnWidth(ciFormTab, 100);
    WidenColumnsToHeaders(tlLayout);
    // Edit triggers apply to the whole tree and the editable flag to a whole row, so the Name
    // cells open for editing too; tlLayoutNodeChanged puts their text back.
    tlLayout->setEditTriggers(QAbstractItemView::AllEditTriggers);
    auto* left = new QVBoxLayout(pnlLayout);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(toolbar);
    left->addWidget(tlLayout);

    auto* pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    InputPanel = new TqvInputPanel(pnlInput);
    // Design mode shows properties whose input condition is not met and disables the editors. The
    // panel has no item yet, so the first real load is the ReloadPreview at the end of this
    // constructor.
    InputPanel->SetDesignMode(true);
    auto* previewLayout = new QVBoxLayout(pnlInput);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(InputPanel);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Form Layout"));

    auto* body = new QHBoxLayout;
    body->addWidget(pnlLayout);
    body->addWidget(pnlInput, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(btnUp, &QToolButton::clicked, this, &TInputLayoutForm::btnUpClick);
    connect(btnDown, &QToolButton::clicked, this, &TInputLayoutForm::btnDownClick);
    // The layout is stored before accept(), so an exception from btnOkClick leaves the dialog
    // without an Accepted result.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        btnOkClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &TInputLayoutForm::reject);
    // Connected before the tree is first filled, so LoadTree relies on LoadingTree to keep its own
    // cell writes from counting as edits.
    connect(tlLayout, &QTreeWidget::itemChanged, this, &TInputLayoutForm::tlLayoutNodeChanged);

    // Every input property, conditions ignored, in layout order.
    if (FObject)
        FObject->Properties()->GetInputProperties(&FInputProperties, false);
    // The copy includes InputOrder, which MoveFocused swaps between two properties, so Cancel
    // undoes moves as well as cell edits.
    for (TqvObject* o : FInputProperties.List()) {
        auto* p = static_cast<TqvProperty*>(o);
        FOriginal.emplace_back(p, p->FormLayoutData);
    }
    LoadTree();
    ReloadPreview();
}

TInputLayoutForm::~TInputLayoutForm() = default;

bool TInputLayoutForm::Execute(TqvTreeObject* AObject)
{
    TInputLayoutForm form(AObject, QApplication::activeWindow());
    return form.exec() == QDialog::Accepted;
}

// Maps a row to its property by position alone. This holds as long as the list and the tree change
// order together, as they do in LoadTree; a null or unknown row gives null.
TqvProperty* TInputLayoutForm::NodeProperty(QTreeWidgetItem* ANode) const
{
    if (!ANode)
        return nullptr;
    const int i = tlLayout->indexOfTopLevelItem(ANode);
    return i >= 0 && i < FInputProperties.Count() ? FInputProperties.GetItem(i) : nullptr;
}

// Sorts the list itself, not a copy, and then adds the rows in that order, so NodeProperty and the
// preview both follow the new order. All former row pointers are invalid afterwards.
void TInputLayoutForm::LoadTree()
{
    SortByInputOrder(&FInputProperties);
    // Filling a cell emits itemChanged. Without the flag the handler would write values back and
    // reload the preview while the tree is half built; the catch clears it so that later edits are
    // not ignored.
    LoadingTree = true;
    try {
        tlLayout->clear();
        for (int i = 0; i < FInputProperties.Count(); ++i) {
            TqvProperty* p = FInputProperties.GetItem(i);
            auto* node = new QTreeWidgetItem(tlLayout);
            node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            node->setText(ciName, p->GetName());
            node->setCheckState(ciShowUnits, p->FormLayoutData.ShowUnits ? Qt::Checked : Qt::Unchecked);
            node->setCheckState(ciSameRow, p->FormLayoutData.SameLine ? Qt::Checked : Qt::Unchecked);
            node->setText(ciFormTab, p->FormLayoutData.Tab);
        }
    } catch (...) {
        LoadingTree = false;
        throw;
    }
    LoadingTree = false;
}

// Hands over the sorted list, so the preview shows the order of the tree instead of asking the
// item for its properties again.
void TInputLayoutForm::ReloadPreview()
{
    InputPanel->Load(FObject, &FInputProperties);
}

void TInputLayoutForm::tlLayoutNodeChanged(QTreeWidgetItem* ANode, int AColumn)
{
    TqvProperty* p = NodeProperty(ANode);
    if (LoadingTree || !p)
        return;
    if (AColumn == ciName) {
        // The name is not editable here.
        const QSignalBlocker block(tlLayout);
        // With signals blocked, putting the name back does not call this handler again.
        ANode->setText(ciName, p->GetName());
        return;
    }
    if (AColumn == ciSameRow)
        p->FormLayoutData.SameLine = ANode->checkState(ciSameRow) == Qt::Checked;
    else if (AColumn == ciShowUnits)
        p->FormLayoutData.ShowUnits = ANode->checkState(ciShowUnits) == Qt::Checked;
    else if (AColumn == ciFormTab)
        p->FormLayoutData.Tab = ANode->text(ciFormTab);
    ReloadPreview();
}

// Moves the current row by swapping InputOrder with its neighbour and sorting again. With row 2
// current and ADelta -1, other is 1, and the two rows trade numbers and so places. Row 0 moved up
// gives -1 and the last of three moved down gives 3; both are out of range and change nothing.
void TInputLayoutForm::MoveFocused(int ADelta)
{
    QTreeWidgetItem* node = tlLayout->currentItem();
    TqvProperty* p = NodeProperty(node);
    if (!p)
        return;
    const int other = tlLayout->indexOfTopLevelItem(node) + ADelta;
    if (other < 0 || other >= FInputProperties.Count())
        return;
    TqvProperty* q = FInputProperties.GetItem(other);
    std::swap(p->FormLayoutData.InputOrder, q->FormLayoutData.InputOrder);
    LoadTree();
    // LoadTree has deleted the old row, so the new one is found through the property. Keeping it
    // current lets repeated clicks carry the same property further.
    tlLayout->setCurrentItem(tlLayout->topLevelItem(FInputProperties.IndexOf(p)));
    ReloadPreview();
}

void TInputLayoutForm::btnUpClick() { MoveFocused(-1); }

void TInputLayoutForm::btnDownClick() { MoveFocused(1); }

// The text is made before the change group is opened, so a failure there leaves no group behind.
// PostChanges then follows NewChangeGroup on both the normal and the failing path.
void TInputLayoutForm::btnOkClick()
{
    const QString text = FormLayoutXMLText(&FInputProperties);
    NewChangeGroup(QStringLiteral("Form Layout Changed"));
    try {
        TqvProperty* p = FObject->Properties()->SetValue(QStringLiteral("Form Layout"), Value(text),
                                                         TqvMemoProperty::StaticClass());
        p->SetSystemLocked(false);
        p->SetSystemHidden(true);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

// QDialog also comes here for Escape and for closing the window, so those restore the layout just
// as Cancel does. A reference that yields null is skipped.
void TInputLayoutForm::reject()
{
    // Nothing was confirmed: the properties get their opening layout back.
    for (auto& [p, data] : FOriginal)
        if (TqvProperty* q = p.Get())
            q->FormLayoutData = data;
    QDialog::reject();
}
