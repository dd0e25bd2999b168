#pragma once
// The script editor's find and replace dialog over its code editor: finds
// onwards from the caret (wrapping), replaces the found text or every
// occurrence; a search without a match says "Text not found".
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QsciScintilla;

class TqvScriptFindDialog : public QDialog
{
    Q_OBJECT
public:
    TqvScriptFindDialog(QsciScintilla* AEditor, QWidget* AParent);
    // Selects the next match; false (and the message) when there is none.
    bool FindNext();
    void ReplaceOne();
    int ReplaceAll();

    QLineEdit* FindEdit = nullptr;
    QLineEdit* ReplaceEdit = nullptr;
    QCheckBox* CaseCheck = nullptr;
    QCheckBox* WordCheck = nullptr;

private:
    bool find(bool AFromStart, bool AShowMessage);
    QsciScintilla* FEditor;
};
