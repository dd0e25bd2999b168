/*
 * Builds a tabbed form from an item's input properties and writes what the user enters back to
 * them. Load picks a tab and a row for each property it shows, and the row makes a cell holding
 * the caption, the editor and perhaps a units box. On the way back, an editor signal, Enter or a
 * memo losing focus leads to EditValueChanged or UnitsEditValueChanged, which updates the property
 * and reports to ValueChanged on the panel. The cells remember the last posted value and units, so
 * leaving an untouched editor posts nothing. Values set by code are shielded by TqvIgnoreEvents
 * and bIgnoreEvent.
 */
#include "editing/qvInputPanel.h"

#include "base/qvIgnoreEvent.h"
#include "editing/editors/qvPropertyEditors.h"
#include "editing/editors/qvcxFormulaEdit.h"
#include "model/qvObjectPaths.h"
#include "model/qvTreeObjects.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace {
// Pixel sizes: the cell padding surrounds a cell's contents, while the row padding is kept free at
// the left and right end of a row.
constexpr int cCellPadding = 5;
constexpr int cRowPadding = 40;
constexpr int cUnitsWidth = 70;
constexpr int cPageWidth = 500;

const QString cGeneral = QStringLiteral("General");

// An editor without settings counts as not being a memo, so Enter posts its value.
bool IsMemoFormulaEditor(QWidget* AEditor)
{
    TqvcxCustomEditProperties* settings = EditorProperties(AEditor);
    return settings && settings->Kind() == ekMemoFormulaEdit;
}

// Part of the formula-editor host contract: an expression shows its result
// while the editor is idle, anything else its formula.
void ShowFormula(QWidget* AEditor, TqvProperty* AProperty)
{
    const QString formula = AProperty->GetFormula();
    SetEditorValue(AEditor, formula);
    auto* edit = qobject_cast<TqvcxFormulaEdit*>(AEditor);
    // qobject_cast accepts derived classes too; comparing the meta object limits the result
    // display to the exact class. Other editors keep the formula set above.
    if (!edit || edit->metaObject() != &TqvcxFormulaEdit::staticMetaObject)
        return;
    // Becomes true again after the result has been read and shown. If GetResultText throws, the
    // editor therefore stays in the plain state with the formula as its text.
    edit->bHasExpression = false;
    if (IsExpressionFormula(formula)) {
        edit->sActualFormula = formula;
        try {
            edit->sParsedFormula = AProperty->GetResultText();
            {
                TqvIgnoreEvents ignore;
                edit->setText(edit->sParsedFormula);
            }
            edit->bHasExpression = true;
        } catch (...) {
            edit->sParsedFormula.clear();
        }
    }
    edit->Initialize();
}
} // namespace

// Returns the plain names first, then all of them with "SQ ", then all with "CU ": children Ft and
// M give Ft, M, SQ Ft, SQ M, CU Ft, CU M. Without a root object or a units item the list is empty.
QStringList InputUnitsList()
{
    QStringList r;
    TqvTreeObject* root = RootObject();
    TqvTreeObject* units = root ? root->FindObject(QStringLiteral("\\_Units")) : nullptr;
    if (!units)
        return r;
    // The children are loaded before they are counted, so that the loop sees them.
    units->LoadChildren();
    QStringList names;
    for (int i = 0; i < units->Items()->Count(); ++i)
        names << units->Items()->GetItem(i)->GetName();
    r << names;
    for (const QString& n : names)
        r << QStringLiteral("SQ ") + n;
    for (const QString& n : names)
        r << QStringLiteral("CU ") + n;
    return r;
}

// ---- Units box --------------------------------------------------------------------------------

TqvUnitsComboBox::TqvUnitsComboBox(QWidget* AParent) : QComboBox(AParent)
{
    // Any text may be typed as units; NoInsert keeps Enter from adding it to the drop-down list.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

// The list is read anew at every opening, so it follows changes to the units items. Clearing and
// refilling it alters the edit text, so the text is saved first and put back last, with events
// ignored so that the refill is not taken for input.
void TqvUnitsComboBox::showPopup()
{
    const QString text = currentText();
    {
        TqvIgnoreEvents ignore;
        clear();
        addItems(InputUnitsList());
        setEditText(text);
    }
    QComboBox::showPopup();
}

// ---- Cell -------------------------------------------------------------------------------------

TqvItemPanel::TqvItemPanel(QWidget* AParent, TqvInputPanel* AInputPanel, TqvProperty* AProperty)
    : QWidget(AParent), FProperty(AProperty), FInputPanel(AInputPanel)
{
    FLabel = new QLabel(AProperty->GetName(), this);
}

// Makes the editor, fills it, and connects its signals last, so the first fill cannot post
// anything. When no editor can be made, the cell is laid out with its caption alone.
void TqvItemPanel::Build(bool ADesignMode)
{
    TqvProperty* p = FProperty.Get();
    FControl = CreatePropertyEditor(p->GetFormulaEditProperties(), this);
    if (FControl) {
        // Through this filter the panel sees Enter in the editor and a memo losing focus.
        FControl->installEventFilter(FInputPanel);
        const QString hint = p->ToolHint();
        for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(FLabel), FControl})
            w->setToolTip(hint);
        if (TqvcxCustomEditProperties* settings = EditorProperties(FControl))
            settings->Settings().AutoSelect = true;
        if (auto* check = qobject_cast<QCheckBox*>(FControl))
            check->setText(QString()); // the caption stands beside it
        if (auto* track = qobject_cast<QSlider*>(FControl))
            track->setFixedHeight(28);
        ShowFormula(FControl, p);
        // The baseline is read back from the editor and not taken from the property, so a value
        // the editor represents differently does not look like an edit.
        FPostedValue = EditorValue(FControl);
        // A value is posted when the editor is left or Enter is pressed, and
        // at once for picks, checks and moves.
        if (auto* line = qobject_cast<QLineEdit*>(FControl))
            connect(line, &QLineEdit::editingFinished, this, &TqvItemPanel::EditValueChanged);
        else if (auto* combo = qobject_cast<QComboBox*>(FControl)) {
            // activated reports picks by the user, not index changes made by code. Typed text
            // arrives through the line edit instead; if both signals come for one entry, the
            // second finds the value already posted.
            connect(combo, qOverload<int>(&QComboBox::activated), this, &TqvItemPanel::EditValueChanged);
            if (combo->lineEdit())
                connect(combo->lineEdit(), &QLineEdit::editingFinished, this, &TqvItemPanel::EditValueChanged);
        } else if (auto* check = qobject_cast<QCheckBox*>(FControl))
            connect(check, &QCheckBox::clicked, this, &TqvItemPanel::EditValueChanged);
        else if (auto* track = qobject_cast<QSlider*>(FControl))
            connect(track, &QSlider::valueChanged, this, &TqvItemPanel::EditValueChanged);
        ConnectImmediatePost(FControl, this, [this] { EditValueChanged(); });
        FControl->setEnabled(!ADesignMode);
        // A check box gets no units box, even when ShowUnits is set.
        if (p->FormLayoutData.ShowUnits && !qobject_cast<QCheckBox*>(FControl)) {
            FUnitsControl = new TqvUnitsComboBox(this);
            FUnitsControl->setEnabled(!ADesignMode);
            FUnitsControl->installEventFilter(FInputPanel);
            {
                TqvIgnoreEvents ignore;
                FUnitsControl->setEditText(p->GetInputUnits());
            }
            FPostedUnits = FUnitsControl->currentText();
            connect(FUnitsControl, qOverload<int>(&QComboBox::activated), this, &TqvItemPanel::UnitsEditValueChanged);
            connect(FUnitsControl->lineEdit(), &QLineEdit::editingFinished, this,
                    &TqvItemPanel::UnitsEditValueChanged);
        }
    }
    LayoutContents();
}

// Takes the width from outside and works out the height from the contents. A cell 210 wide leaves
// w = 200; with a units box the editor gets 130 and the box starts at 5 + 130 + 2 = 137, ending at
// 207.
void TqvItemPanel::LayoutContents()
{
    const int w = std::max(0, width() - 2 * cCellPadding);
    const int labelHeight = FLabel->sizeHint().height();
    int bottom = cCellPadding + labelHeight;
    // The cast of a null editor is null as well, so a cell without one takes the other branch.
    if (qobject_cast<QCheckBox*>(FControl)) {
        // The caption sits one label height lower, level with the editors of neighbouring cells,
        // and 20 pixels in to leave room for the box.
        const int labelTop = cCellPadding + labelHeight;
        FLabel->setGeometry(cCellPadding + 20, labelTop, std::max(0, w - 20), labelHeight);
        FControl->setGeometry(cCellPadding, labelTop - 3, 20, FControl->sizeHint().height());
        bottom = std::max(labelTop + labelHeight, FControl->geometry().bottom() + 1);
    } else {
        FLabel->setGeometry(cCellPadding, cCellPadding, w, labelHeight);
        if (FControl) {
            const int top = cCellPadding + labelHeight;
            // A maximum below QWIDGETSIZE_MAX means the editor's height was limited on purpose, as
            // for the slider fixed at 28; that limit is used in place of the size hint.
            const int h = FControl->maximumHeight() < QWIDGETSIZE_MAX ? FControl->maximumHeight()
                                                                      : FControl->sizeHint().height();
            const int editWidth = FUnitsControl ? std::max(0, w - cUnitsWidth) : w;
            FControl->setGeometry(cCellPadding, top, editWidth, h);
            if (FUnitsControl)
                FUnitsControl->setGeometry(cCellPadding + editWidth + 2, top, cUnitsWidth,
                                           FUnitsControl->sizeHint().height());
            bottom = top + h;
        }
    }
    // The cell's own padding below the editor.
    setMinimumHeight(bottom + cCellPadding);
    // Resizing brings resizeEvent back into this method. The height does not depend on the current
    // height, so the second pass finds it equal and the recursion ends.
    if (height() != bottom + cCellPadding)
        resize(width(), bottom + cCellPadding);
}

void TqvItemPanel::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutContents();
}

// Shows the property's present value without posting it, then takes what the editor holds as the
// new baseline. Does nothing when the property is gone or the cell has no editor.
void TqvItemPanel::LoadEditValue()
{
    TqvProperty* p = FProperty.Get();
    if (!p || !FControl)
        return;
    auto* edit = qobject_cast<TqvcxFormulaEdit*>(FControl);
    if (edit && edit->metaObject() == &TqvcxFormulaEdit::staticMetaObject && edit->hasFocus()) {
        // A formula editor with the focus keeps showing the formula (maybe
        // being typed); leaving it shows the new result.
        if (edit->bHasExpression) {
            // The new result is stored but not displayed; if it cannot be computed, the editor is
            // treated as holding no expression.
            try {
                edit->sParsedFormula = p->GetResultText();
            } catch (...) {
                edit->bHasExpression = false;
            }
        }
        return;
    }
    ShowFormula(FControl, p);
    FPostedValue = EditorValue(FControl);
    if (FUnitsControl) {
        TqvIgnoreEvents ignore;
        FUnitsControl->setEditText(p->GetInputUnits());
        FPostedUnits = FUnitsControl->currentText();
    }
}

// Decides both whether leaving the editor posts and whether Enter posts or just moves on. A line
// edit changed from 12 to 13 and back to 12 still counts as modified, so it is posted, but
// EditValueChanged then reports it as not changed.
bool TqvItemPanel::HasUnpostedValue() const
{
    // A line edit knows whether the user changed it; a formula editor may show
    // a result that is not the value.
    if (auto* line = qobject_cast<QLineEdit*>(FControl))
        return line->isModified();
    return FControl && EditorValue(FControl) != FPostedValue;
}

// Posts the editor's value to the property and reports it to the panel. Several signals may lead
// here for one entry, so calls without an unposted value end early, as do calls made while a post
// is running.
void TqvItemPanel::EditValueChanged()
{
    TqvProperty* p = FProperty.Get();
    if (bIgnoreEvent || !p || !FControl || FChanging)
        return;
    // Leaving an editor whose value was not changed posts nothing.
    if (!HasUnpostedValue())
        return;
    // The value is taken and the modified flag cleared before the property is touched, so a
    // further editingFinished during the post finds nothing to do.
    const QString value = EditorValue(FControl);
    if (auto* line = qobject_cast<QLineEdit*>(FControl))
        line->setModified(false);
    // While set, a nested call returns at once and RefreshEditValues passes over this cell.
    FChanging = true;
    try {
        // A value entered here is the property's own, so its link to an inherited source is
        // dropped before the formula is set.
        p->SetInheritedFrom(nullptr);
        p->SetIsInherited(false);
        // Has to be compared before SetFormula, after which the two would no longer differ.
        const bool changed = p->GetFormula() != value;
        p->SetFormula(value);
        if (auto* edit = qobject_cast<TqvcxFormulaEdit*>(FControl)) {
            if (IsExpressionFormula(value)) {
                // The result is read at once: this runs inside the focus
                // change of a click, and an event loop here would handle the
                // click's release before its press.
                edit->sActualFormula = value;
                try {
                    edit->sParsedFormula = p->GetResultText();
                } catch (...) {
                    edit->bHasExpression = false;
                }
            } else {
                edit->bHasExpression = false;
                edit->sParsedFormula.clear();
            }
        }
        p->Invalidate();
        FPostedValue = value;
        // Cleared before the panel is told, so that a handler of OnValueChanged can refresh this
        // cell too. The catch clears it when an earlier step throws.
        FChanging = false;
        FInputPanel->ValueChanged(FControl, p, changed);
    } catch (...) {
        FChanging = false;
        throw;
    }
}

// Does for the units what EditValueChanged does for the value, with FPostedUnits as the baseline.
// Entering units also ends the inheritance of the property.
void TqvItemPanel::UnitsEditValueChanged()
{
    TqvProperty* p = FProperty.Get();
    if (bIgnoreEvent || !p || !FUnitsControl || FChanging)
        return;
    const QString value = FUnitsControl->currentText();
    if (value == FPostedUnits)
        return;
    FChanging = true;
    try {
        p->SetInheritedFrom(nullptr);
        p->SetIsInherited(false);
        const bool changed = p->GetInputUnits() != value;
        p->SetInputUnits(value);
        p->Invalidate();
        FPostedUnits = value;
        FChanging = false;
        FInputPanel->ValueChanged(FUnitsControl, p, changed);
    } catch (...) {
        FChanging = false;
        throw;
    }
}

// ---- Row --------------------------------------------------------------------------------------

TqvLayoutPanel::TqvLayoutPanel(QWidget* AParent) : QWidget(AParent) {}

// Adds a cell at the right end of the row. It starts at the full row width and is narrowed by
// AdjustControls once it has been built.
TqvItemPanel* TqvLayoutPanel::NewItemPanel(TqvProperty* AProperty, TqvInputPanel* AInputPanel, bool ADesignMode)
{
    auto* cell = new TqvItemPanel(this, AInputPanel, AProperty);
    cell->resize(width(), cell->height());
    FCells << cell;
    cell->show();
    // A property without an editor (the bare base class) keeps only its caption.
    cell->Build(ADesignMode);
    // The row grows to its tallest cell and never shrinks here; Load creates it with height 0 and
    // relies on this.
    if (cell->height() > height())
        resize(width(), cell->height());
    AdjustControls();
    return cell;
}

void TqvLayoutPanel::AdjustControls()
{
    // Also keeps the division below from dividing by zero.
    if (FCells.isEmpty())
        return;
    // Equal shares of what the side padding leaves: in a row 500 wide, two cells get (500 - 80) /
    // 2 = 210 each, at x = 40 and 250. A remainder of the division stays free at the right.
    const int w = (width() - 2 * cRowPadding) / int(FCells.size());
    int x = cRowPadding;
    for (TqvItemPanel* c : FCells) {
        c->setGeometry(x, 0, w, c->height());
        x += w;
    }
}

void TqvLayoutPanel::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    AdjustControls();
}

// ---- Panel ------------------------------------------------------------------------------------

TqvInputPanel::TqvInputPanel(QWidget* AParent) : QWidget(AParent), FChangedPropertyList(true)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    FPageControl = new QTabWidget(this);
    FPageControl->setDocumentMode(true);
}

TqvInputPanel::~TqvInputPanel() = default;

// removeTab takes a page out without deleting it, so it is deleted here along with its rows, cells
// and editors. Pointers to cells kept from before are invalid afterwards.
void TqvInputPanel::ClearTabs()
{
    while (FPageControl->count() > 0) {
        QWidget* page = FPageControl->widget(FPageControl->count() - 1);
        FPageControl->removeTab(FPageControl->count() - 1);
        delete page;
    }
}

// Finds a page by caption, ignoring case, or adds it. Tabs thus appear in the order in which
// properties first name them, and the first spelling becomes the caption. Pages are added nowhere
// else, which is what makes the casts to QScrollArea valid.
QScrollArea* TqvInputPanel::TabScrollBox(const QString& ACaption)
{
    for (int i = 0; i < FPageControl->count(); ++i)
        if (FPageControl->tabText(i).compare(ACaption, Qt::CaseInsensitive) == 0)
            return static_cast<QScrollArea*>(FPageControl->widget(i));
    auto* box = new QScrollArea;
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Load sets the size of the content itself, so the scroll area must not stretch it.
    box->setWidgetResizable(false);
    auto* content = new QWidget;
    content->resize(cPageWidth, 0);
    box->setWidget(content);
    FPageControl->addTab(box, ACaption);
    return box;
}

// Rebuilds the form in the order of the list. A list passed in is used as it stands, which lets a
// caller preview its own order; otherwise the item is asked for its properties, conditions
// ignored, and the loop drops those whose condition fails unless in design mode.
void TqvInputPanel::Load(TqvTreeObject* AItem, TqvSimplePropertyList* APreLoadedPropertyList)
{
    FMaxBottom = 0;
    // Read before ClearTabs removes the pages; the tab is found again by its caption.
    const QString active = ActiveTab();
    FPageControl->hide();
    FLoadedItem = AItem;
    FLoadedPropertyNames.clear();
    FLoadedProperties.clear();
    // Runs after success and after an exception alike, so the tab control hidden above always
    // becomes visible again.
    auto finish = [this, active] {
        SetActiveTab(active);
        FPageControl->show();
        ApplyTabRowRule();
    };
    try {
        if (AItem) {
            ClearTabs();
            // Centres the page in the panel: a width of 800 gives x = 400 - 250 = 150.
            FPageControl->setGeometry(width() / 2 - cPageWidth / 2, 0, cPageWidth, std::max(height(), 1));
            TqvSimplePropertyList own;
            TqvSimplePropertyList* list = APreLoadedPropertyList;
            if (!list) {
                AItem->Properties()->GetInputProperties(&own, false);
                list = &own;
            }
            const int boxWidth = FPageControl->contentsRect().width();
            for (int i = 0; i < list->Count(); ++i) {
                TqvProperty* p = list->GetItem(i);
                if (!FDesignMode && !p->MeetsInputCondition())
                    continue;
                const QString tab = p->FormLayoutData.Tab.isEmpty() ? cGeneral : p->FormLayoutData.Tab.Text();
                QScrollArea* box = TabScrollBox(tab);
                QWidget* content = box->widget();
                content->resize(boxWidth, content->height());
                // Direct children come in creation order, so the last one is the lowest row on
                // this tab.
                const QList<TqvLayoutPanel*> rows = content->findChildren<TqvLayoutPanel*>(Qt::FindDirectChildrenOnly);
                TqvLayoutPanel* row = rows.isEmpty() ? nullptr : rows.last();
                // SameLine joins the last row of the same tab. The first property on a tab has no
                // row to join and starts one whatever the flag says.
                if (!row || !p->FormLayoutData.SameLine) {
                    // bottom() is the last pixel inside the row, hence the + 1: a row at 0 with
                    // height 50 has bottom 49, and the next starts at 50.
                    const int top = row ? row->geometry().bottom() + 1 : 0;
                    row = new TqvLayoutPanel(content);
                    row->setGeometry(0, top, boxWidth, 0);
                    row->show();
                }
                row->NewItemPanel(p, this, FDesignMode);
                // Done for joined cells as well, because a taller cell may have made an existing
                // row higher.
                content->resize(boxWidth, std::max(content->height(), row->geometry().bottom() + 1));
                FMaxBottom = std::max(FMaxBottom, row->geometry().bottom() + 1);
                box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                FLoadedPropertyNames << p->GetName();
                FLoadedProperties << p;
            }
            FPageControl->resize(cPageWidth, std::max(height(), 1));
            update();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TqvInputPanel::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    FPageControl->setGeometry(width() / 2 - cPageWidth / 2, 0, cPageWidth, std::max(height(), 1));
}

// A single tab needs no tab row. The result depends on the number of tabs and on FHideTabs, so
// this is called again when a load or SetHideTabs may have changed them.
void TqvInputPanel::ApplyTabRowRule()
{
    FPageControl->tabBar()->setVisible(!FHideTabs && FPageControl->count() != 1);
}

// The mode takes effect while cells are built, so the form is loaded again. This load uses the
// item's own list, not one passed to Load earlier.
void TqvInputPanel::SetDesignMode(bool AValue)
{
    FDesignMode = AValue;
    Load(FLoadedItem.Get());
}

void TqvInputPanel::SetHideTabs(bool AValue)
{
    FHideTabs = AValue;
    ApplyTabRowRule();
}

// The General tab is reported as an empty string, the same form that an unset Tab has in the
// layout data; SetActiveTab turns it back into the caption.
QString TqvInputPanel::ActiveTab() const
{
    const int i = FPageControl->currentIndex();
    if (i < 0)
        return QString();
    const QString caption = FPageControl->tabText(i);
    return caption.compare(cGeneral, Qt::CaseInsensitive) == 0 ? QString() : caption;
}

// When no tab has the caption, the current one stays.
void TqvInputPanel::SetActiveTab(const QString& AValue)
{
    const QString caption = AValue.isEmpty() ? cGeneral : AValue;
    for (int i = 0; i < FPageControl->count(); ++i)
        if (FPageControl->tabText(i).compare(caption, Qt::CaseInsensitive) == 0) {
            FPageControl->setCurrentIndex(i);
            return;
        }
}

// Does not wrap round: with three tabs, index 2 returns false and nothing moves. PrevTab does the
// same at index 0.
bool TqvInputPanel::NextTab()
{
    const int i = FPageControl->currentIndex();
    if (i < 0 || i >= FPageControl->count() - 1)
        return false;
    FPageControl->setCurrentIndex(i + 1);
    FocusFirstControl();
    return true;
}

bool TqvInputPanel::PrevTab()
{
    const int i = FPageControl->currentIndex();
    if (i <= 0)
        return false;
    FPageControl->setCurrentIndex(i - 1);
    FocusFirstControl();
    return true;
}

// Considers just the first cell of the first row on the current tab; if that has no editor, the
// focus stays where it was.
void TqvInputPanel::FocusFirstControl()
{
    if (FLoadedPropertyNames.isEmpty())
        return;
    auto* box = qobject_cast<QScrollArea*>(FPageControl->currentWidget());
    if (!box)
        return;
    const QList<TqvLayoutPanel*> rows = box->widget()->findChildren<TqvLayoutPanel*>(Qt::FindDirectChildrenOnly);
    if (rows.isEmpty() || rows.first()->Cells().isEmpty())
        return;
    if (QWidget* c = rows.first()->Cells().first()->Control())
        c->setFocus(Qt::TabFocusReason);
}

// Listed tab by tab, then row by row, and from left to right within a row.
QList<TqvItemPanel*> TqvInputPanel::Cells() const
{
    QList<TqvItemPanel*> r;
    for (int i = 0; i < FPageControl->count(); ++i)
        for (TqvLayoutPanel* row :
             static_cast<QScrollArea*>(FPageControl->widget(i))->widget()->findChildren<TqvLayoutPanel*>(
                 Qt::FindDirectChildrenOnly))
            r << row->Cells();
    return r;
}

void TqvInputPanel::FocusEditorWithName(const QString& AName)
{
    for (int i = 0; i < FPageControl->count(); ++i)
        for (TqvLayoutPanel* row :
             static_cast<QScrollArea*>(FPageControl->widget(i))->widget()->findChildren<TqvLayoutPanel*>(
                 Qt::FindDirectChildrenOnly))
            for (TqvItemPanel* cell : row->Cells())
                if (cell->Label()->text().compare(AName, Qt::CaseInsensitive) == 0 && cell->Control()) {
                    // The tab is switched first, since an editor on a hidden page cannot receive
                    // the focus.
                    FPageControl->setCurrentIndex(i);
                    cell->Control()->setFocus(Qt::OtherFocusReason);
                    if (auto* line = qobject_cast<QLineEdit*>(cell->Control()))
                        line->selectAll();
                    else if (auto* memo = qobject_cast<QPlainTextEdit*>(cell->Control()))
                        memo->selectAll();
                }
}

namespace {
// Climbs from the focused widget to the nearest cell, because the focus may lie in a widget inside
// the editor. A focused units box leads to its cell too; a cell of another panel gives null.
TqvItemPanel* FocusedCell(const TqvInputPanel* APanel)
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* cell = qobject_cast<TqvItemPanel*>(w))
            return cell->Control() && cell->isAncestorOf(QApplication::focusWidget()) && APanel->isAncestorOf(cell)
                       ? cell
                       : nullptr;
    return nullptr;
}
} // namespace

QString TqvInputPanel::GetFocusedEditorName() const
{
    TqvItemPanel* cell = FocusedCell(this);
    return cell ? cell->Label()->text() : QString();
}

TqvProperty* TqvInputPanel::GetFocusedProperty() const
{
    TqvItemPanel* cell = FocusedCell(this);
    return cell ? cell->Property() : nullptr;
}

// A cell in the middle of posting is left alone, as reloading it would replace the value and
// baseline being posted.
void TqvInputPanel::RefreshEditValues()
{
    for (TqvItemPanel* cell : Cells()) {
        QWidget* c = cell->Control();
        if (!c || cell->Changing())
            continue;
        cell->LoadEditValue();
    }
}

// Called by the cells after each post. AChanged decides just whether the property is recorded,
// once, as changed; the reload flag and the callback follow even when the same value was posted
// again.
void TqvInputPanel::ValueChanged(QObject* ASender, TqvProperty* AProperty, bool AChanged)
{
    if (AChanged && !FChangedPropertyList.Contains(AProperty))
        FChangedPropertyList.Add(AProperty);
    // FGotEnterKey tells a post made by Enter from one made by leaving the editor. It is used up
    // before the callback, so a post started there does not count as Enter.
    if (FGotEnterKey)
        NeedsFocusNextControl = true;
    NeedsReload = true;
    FGotEnterKey = false;
    if (OnValueChanged)
        OnValueChanged(ASender, AProperty);
}

// Returning true swallows Enter, so neither the editor nor a default button of the dialog acts on
// it. Returning false lets the watched widget handle the event as usual.
bool TqvInputPanel::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A memo posts its value when it is left.
    if (AEvent->type() == QEvent::FocusOut) {
        // QPlainTextEdit has no editingFinished signal, so this takes its place; EditValueChanged
        // ignores an unchanged memo.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(AWatched))
            if (auto* cell = qobject_cast<TqvItemPanel*>(memo->parentWidget()))
                cell->EditValueChanged();
        return false;
    }
    if (AEvent->type() != QEvent::KeyPress)
        return QWidget::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* editor = qobject_cast<QWidget*>(AWatched);
    // Editors and units boxes are direct children of their cell, so the parent is enough to find
    // it.
    auto* cell = editor ? qobject_cast<TqvItemPanel*>(editor->parentWidget()) : nullptr;
    // A memo takes Enter as a line break.
    if (!cell || IsMemoFormulaEditor(editor))
        return false;
    if (editor == cell->UnitsControl()) {
        if (cell->UnitsControl()->currentText() != cell->Property()->GetInputUnits()) {
            // Set before the post, because ValueChanged reads it during the call to ask for the
            // next control.
            FGotEnterKey = true;
            cell->UnitsEditValueChanged();
        } else
            NeedsFocusNextControl = true;
        return true;
    }
    // An edited value is posted first and the move to the next control is requested by
    // ValueChanged; with nothing to post, it is requested here directly.
    if (cell->HasUnpostedValue()) {
        FGotEnterKey = true;
        cell->EditValueChanged();
    } else
        NeedsFocusNextControl = true;
    return true;
}
