/*
 * Shows the picture of an image property in an editor whose text cannot be typed, and replaces
 * that picture from a file. The button and the double click meet in the LoadFromFile without
 * arguments, which asks for a name and hands it to the overload that writes the property.
 * PropertiesChanged adapts size and button to the mode, standalone or in a grid cell, and
 * paintEvent draws the property's current picture over the base editor.
 */
#include "editing/editors/qvcxImageEdit.h"

#include "base/qvFileChooserService.h"
#include "base/qvWindows.h"
#include "editing/editors/qvcxFileEdits.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

TqvcxImageEdit::TqvcxImageEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    // Virtual calls made by the base constructor cannot reach this override, so the set-up runs
    // here.
    PropertiesChanged();
}

QSize TqvcxImageEdit::sizeHint() const { return Inplace() ? TqvcxCustomEdit::sizeHint() : QSize(140, 100); }

void TqvcxImageEdit::PropertiesChanged()
{
    TqvcxCustomEdit::PropertiesChanged();
    // The picture is loaded, never typed.
    setReadOnly(true);
    // Only a grid's editor has the ellipsis.
    if (Inplace() && ButtonCount() == 0)
        AddButton(EllipsisIcon(), tr("Load Picture"));
    if (!Inplace()) {
        setFixedSize(140, 100);
    } else {
        // Undoes setFixedSize, which pins both the minimum and the maximum, so that a cell can
        // size the editor freely.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TqvcxImageEdit::DoButtonClick(int) { LoadFromFile(); }

void TqvcxImageEdit::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    TqvcxCustomEdit::mouseDoubleClickEvent(AEvent);
    if (!ActiveProperties()->ReadOnly())
        LoadFromFile();
}

void TqvcxImageEdit::LoadFromFile()
{
    // Checked before the chooser opens; the overload checks again because it can also be called
    // directly.
    if (ActiveProperties()->ReadOnly() || PropertyLocked(ActiveProperties()->qvProperty()))
        return;
    QString name;
    {
        // The inner block ends the dialog mark before the load posts its change.
        TqvButtonDialogScope scope(this);
        name = FileChooser()->OpenPicture(this, QString());
    }
    if (!name.isEmpty())
        LoadFromFile(name);
}

void TqvcxImageEdit::LoadFromFile(const QString& AFileName)
{
    auto* image = dynamic_cast<TqvImageProperty*>(ActiveProperties()->qvProperty());
    if (!image || ActiveProperties()->ReadOnly() || PropertyLocked(image))
        return;
    TqvCursorScope hourglass;
    NewChangeGroup(QStringLiteral("Image Load"));
    image->SetIsInherited(false);
    image->SetImageFromFile(AFileName);
    PostChanges();
    update();
}

void TqvcxImageEdit::paintEvent(QPaintEvent* AEvent)
{
    TqvcxCustomEdit::paintEvent(AEvent);
    auto* image = dynamic_cast<TqvImageProperty*>(ActiveProperties()->qvProperty());
    if (!image)
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().base());
    // The box inside the frame, left of the buttons.
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // A style may return no valid rectangle for the line edit's contents.
    r = r.isValid() ? r : contentsRect();
    image->DrawResult(painter, r, false);
}
