/*
 * Lets the user pick a file or folder from a button, with the editor marked while the chooser is
 * open. The file name and folder editors take the pick as typed text, which is then posted like
 * other input. The file editor instead loads the picked file straight into its property within a
 * change group and paints the property's own formula, so its line edit text plays no part.
 */
#include "editing/editors/qvcxFileEdits.h"

#include "base/qvFileChooserService.h"
#include "editing/editors/qvPropertyEditorDelegate.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"

#include <QPainter>

// Marks the editor for the life of the scope, so that a grid keeps it open while a dialog has the
// focus. The mark is a flag, not a count: the end of an inner scope on the same editor clears it
// for the outer one too.
TqvButtonDialogScope::TqvButtonDialogScope(QWidget* AEditor) : FEditor(AEditor)
{
    if (FEditor)
        FEditor->setProperty(cButtonDialogOpen, true);
}

TqvButtonDialogScope::~TqvButtonDialogScope()
{
    // Setting an invalid QVariant removes the dynamic property.
    if (FEditor)
        FEditor->setProperty(cButtonDialogOpen, QVariant());
}

// ---- TqvcxFilenameEdit ---------------------------------------------------------------------

TqvcxFilenameEdit::TqvcxFilenameEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    AddButton(EllipsisIcon(), tr("Open"));
}

void TqvcxFilenameEdit::DoButtonClick(int)
{
    if (PropertyLocked(ActiveProperties()->qvProperty()))
        return;
    QString name;
    {
        TqvButtonDialogScope scope(this);
        name = FileChooser()->OpenFile(this, text());
    }
    // An empty name means nothing was picked, and the old text stays.
    if (!name.isEmpty())
        SetTypedText(name);
}

// ---- TqvcxFolderEdit -----------------------------------------------------------------------

TqvcxFolderEdit::TqvcxFolderEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    AddButton(EllipsisIcon(), tr("Browse for Folder"));
}

void TqvcxFolderEdit::DoButtonClick(int)
{
    if (PropertyLocked(ActiveProperties()->qvProperty()))
        return;
    QString folder;
    {
        TqvButtonDialogScope scope(this);
        folder = FileChooser()->ChooseFolder(this, text());
    }
    if (!folder.isEmpty())
        SetTypedText(folder);
}

// ---- TqvcxFileEdit -------------------------------------------------------------------------

TqvcxFileEdit::TqvcxFileEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    AddButton(EllipsisIcon(), tr("Open"));
    // The base constructor does not apply the settings, so the edit is made read-only here.
    PropertiesChanged();
}

void TqvcxFileEdit::PropertiesChanged()
{
    // The base sets read-only from the settings, so it must run before the line that forces it on.
    TqvcxCustomEdit::PropertiesChanged();
    // The file is chosen, never typed.
    setReadOnly(true);
}

void TqvcxFileEdit::DoButtonClick(int)
{
    TqvProperty* p = ActiveProperties()->qvProperty();
    if (PropertyLocked(p))
        return;
    QString name;
    {
        TqvButtonDialogScope scope(this);
        name = FileChooser()->OpenFile(this, QString());
    }
    if (!name.isEmpty())
        LoadFile(name);
}

void TqvcxFileEdit::LoadFile(const QString& AFileName)
{
    TqvProperty* p = ActiveProperties()->qvProperty();
    auto* file = dynamic_cast<TqvFileProperty*>(p);
    auto* large = dynamic_cast<TqvLargeFileProperty*>(p);
    // Tested before the change group is opened, so a missing property or one of another class
    // leaves no trace.
    if (!file && !large)
        return;
    NewChangeGroup(QStringLiteral("File Load"));
    p->SetIsInherited(false);
    if (file)
        file->SetFileFromFile(AFileName);
    else
        large->SetFileFromFile(AFileName);
    PostChanges();
    // The edit's text has not changed, so the repaint that shows the new file must be asked for.
    update();
}

void TqvcxFileEdit::paintEvent(QPaintEvent* AEvent)
{
    // The line edit paints itself first; the formula then goes over its contents, inside the
    // frame. Without a file property the plain edit remains.
    TqvcxCustomEdit::paintEvent(AEvent);
    TqvProperty* p = ActiveProperties()->qvProperty();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.setBrush(palette().base());
    painter.setFont(font());
    const QRect r = contentsRect();
    if (auto* file = dynamic_cast<TqvFileProperty*>(p))
        file->DrawFormula(painter, r);
    else if (auto* large = dynamic_cast<TqvLargeFileProperty*>(p))
        large->DrawFormula(painter, r);
}
