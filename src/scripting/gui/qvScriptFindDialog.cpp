/*
 * Turns the dialog's fields into QScintilla searches and replacements on an editor it only points
 * to, so that editor must exist whenever a button is used. A successful search leaves its match
 * selected, and ReplaceOne relies on that selection to know what to replace. ReplaceAll runs its
 * own loop from the top of the text instead of going through find().
 */
#include "scripting/gui/qvScriptFindDialog.h"

#include "base/qvBaseServices.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TqvScriptFindDialog::TqvScriptFindDialog(QsciScintilla* AEditor, QWidget* AParent)
    : QDialog(AParent), FEditor(AEditor)
{
    setWindowTitle(QStringLiteral("Find and Replace"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FindEdit = new QLineEdit(this);
    ReplaceEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("Find:"), FindEdit);
    form->addRow(QStringLiteral("Replace with:"), ReplaceEdit);
    layout->addLayout(form);
    CaseCheck = new QCheckBox(QStringLiteral("Match case"), this);
    WordCheck = new QCheckBox(QStringLiteral("Whole words only"), this);
    layout->addWidget(CaseCheck);
    layout->addWidget(WordCheck);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::ActionRole);
    QPushButton* replace = buttons->addButton(QStringLiteral("Replace"), QDialogButtonBox::ActionRole);
    QPushButton* all = buttons->addButton(QStringLiteral("Replace All"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    next->setDefault(true);
    layout->addWidget(buttons);
    connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(replace, &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(all, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    // The Close button has the reject role; hiding keeps the dialog object, so the texts and check
    // boxes are still there when it is shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
}

bool TqvScriptFindDialog::find(bool AFromStart, bool AShowMessage)
{
    const QString text = FindEdit->text();
    bool found = false;
    // An empty search text never reaches the editor and counts as not found.
    if (!text.isEmpty()) {
        int line = 0, index = 0;
        if (!AFromStart)
            FEditor->getCursorPosition(&line, &index);
        // The text is searched literally, not as a regular expression. Wrapping is on only when
        // starting at the caret, where the part above it would otherwise be missed.
        found = FEditor->findFirst(text, false, CaseCheck->isChecked(), WordCheck->isChecked(), !AFromStart, true,
                                   line, index);
    }
    if (!found && AShowMessage)
        DialogService()->MessageDlg(QStringLiteral("Text not found"), mtInformation, mbOK);
    return found;
}

bool TqvScriptFindDialog::FindNext() { return find(false, true); }

void TqvScriptFindDialog::ReplaceOne()
{
    // Replaces only if the selection is the search text itself; otherwise this click just moves to
    // the next match. With "foo" to find and "FOO" selected, it replaces only while Match case is
    // off.
    if (FEditor->hasSelectedText() && FEditor->selectedText().compare(FindEdit->text(), CaseCheck->isChecked()
                                                                                         ? Qt::CaseSensitive
                                                                                         : Qt::CaseInsensitive) == 0)
        FEditor->replaceSelectedText(ReplaceEdit->text());
    FindNext();
}

int TqvScriptFindDialog::ReplaceAll()
{
    int count = 0;
    // Must return before beginUndoAction(), which needs its matching end.
    if (FindEdit->text().isEmpty())
        return 0;
    // Groups the replacements so that one Undo takes them all back.
    FEditor->beginUndoAction();
    // Onwards from the top without wrapping, so a replacement that contains
    // the text is not found again.
    bool found = FEditor->findFirst(FindEdit->text(), false, CaseCheck->isChecked(), WordCheck->isChecked(), false,
                                    true, 0, 0);
    while (found) {
        FEditor->replace(ReplaceEdit->text());
        ++count;
        found = FEditor->findNext();
    }
    FEditor->endUndoAction();
    if (count == 0)
        DialogService()->MessageDlg(QStringLiteral("Text not found"), mtInformation, mbOK);
    return count;
}
