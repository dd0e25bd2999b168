/*
 * Builds the panel of buttons that stands over the plan view for the script methods of one draw
 * object. TImageForm::SetMethodsButtons collects the script properties, makes a button for each
 * method and hands it to a new TMethodsPanel, which sizes it in AddButton and places it in
 * Arrange. A change of object deletes the old panel with its buttons and builds another, so
 * Arrange runs once, after the last button is added.
 */
#include "workspace/qvMethodsPanel.h"

#include "model/gui/qvScriptPropertyMenus.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"

#include <QFontMetrics>
#include <QToolButton>

namespace {
constexpr int cButtonHeight = 25;

// The next free "FocusToolButton<n>" among AOwner's children.
QString nextButtonName(QWidget* AOwner)
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("FocusToolButton%1").arg(n);
        // findChild searches all levels, so buttons inside the panel count although AOwner is the
        // view.
        if (!AOwner->findChild<QWidget*>(name))
            return name;
    }
}

void collectScriptProperties(TqvTreeObject* AObject, QList<TqvScriptProperty*>& AList)
{
    if (!AObject)
        return;
    TqvPropertyList* props = AObject->Properties();
    for (int i = 0; i < props->Count(); ++i)
        if (auto* p = dynamic_cast<TqvScriptProperty*>(props->GetProperty(i)))
            AList << p;
}
}

TMethodsPanel::TMethodsPanel(QWidget* AOwner) : QFrame(AOwner)
{
    setObjectName(QStringLiteral("MethodsPanel"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void TMethodsPanel::AddButton(QToolButton* AButton)
{
    AButton->setParent(this);
    const QFontMetrics fm(AButton->font());
    const int glyph = AButton->icon().isNull() ? 0 : AButton->iconSize().width();
    AButton->setFixedSize(fm.horizontalAdvance(AButton->text()) + glyph + 20, cButtonHeight);
    FButtons << AButton;
}

void TMethodsPanel::Arrange()
{
    // Top to bottom, then the next column to the left; as many rows as fit
    // the parent's height.
    const int maxHeight = parentWidget() ? std::max(cButtonHeight, parentWidget()->height()) : 1 << 20;
    QList<QList<QToolButton*>> columns{{}};
    int used = 0;
    for (QToolButton* b : FButtons) {
        // With room for 60 pixels two rows of 25 fit, and the third, ending at 75, starts a new
        // column. The test for an empty column gives each column at least one button, even one too
        // tall to fit.
        if (used + b->height() > maxHeight && !columns.last().isEmpty()) {
            columns.append(QList<QToolButton*>());
            used = 0;
        }
        columns.last() << b;
        used += b->height();
    }
    QList<int> widths;
    int total = 0, height = 0;
    for (const auto& c : columns) {
        int w = 0, h = 0;
        for (QToolButton* b : c) {
            w = std::max(w, b->width());
            h += b->height();
        }
        widths << w;
        total += w;
        height = std::max(height, h);
    }
    // The first column stands rightmost.
    int right = total;
    for (int i = 0; i < columns.size(); ++i) {
        int y = 0;
        for (QToolButton* b : columns[i]) {
            // Buttons are aligned right in their column: with column widths 80 and 60 the right
            // edges are 140 and 60.
            b->move(right - b->width(), y);
            y += b->height();
        }
        right -= widths[i];
    }
    resize(total, height);
}

TMethodsPanel* TImageForm::MethodsPanel() const
{
    // The panel is looked up among the view's direct children instead of being kept in a field, so
    // no pointer to it has to be cleared when it is deleted.
    return Image() ? Image()->viewport()->findChild<TMethodsPanel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TImageForm::SetMethodsButtons(TqvObject* AValue)
{
    auto* asDraw = dynamic_cast<TqvDrawObject*>(AValue);
    auto* asPoint = dynamic_cast<TqvPoint*>(AValue);
    // A point stands for the draw object it belongs to; anything else gives null, which removes
    // the panel.
    TqvDrawObject* object = asDraw ? asDraw : asPoint ? asPoint->DrawObject() : nullptr;
    // Nothing to do for the object already loaded (a live one, or none with
    // no panel left behind).
    if (object == MethodsButtonsLoadedObject.Get() && (object || !MethodsPanel()))
        return;
    MethodsButtonsLoadedObject = object;
    delete MethodsPanel();
    if (!object)
        return;
    QList<TqvScriptProperty*> scripts;
    // The takeoff item's scripts go in first. As the loop below runs backwards, the section's own
    // methods still come before them, at the top of the panel.
    if (auto* section = dynamic_cast<TqvSection*>(object))
        collectScriptProperties(section->ParentTakeoffItem(), scripts);
    collectScriptProperties(object, scripts);
    QWidget* host = Image()->viewport();
    TMethodsPanel* panel = nullptr;
    for (int i = scripts.size() - 1; i >= 0; --i) {
        if (scripts[i]->ScriptType() != sptMethod)
            continue;
        // Made with the first method, so an object without methods gets no empty panel.
        if (!panel)
            panel = new TMethodsPanel(host);
        QToolButton* button = CreateToolButton(scripts[i], panel);
        button->setObjectName(nextButtonName(host));
        button->setFont(font());
        panel->AddButton(button);
    }
    if (panel) {
        panel->Arrange();
        panel->show();
        panel->raise();
    }
}
