#pragma once
// The text of a code editor as HTML in its lexer's colours and fonts, made in
// memory (never through the clipboard): a "<PRE>" block with one span per run
// of characters of one style.
#include <QString>

class QsciScintilla;

// "<PRE>" ... "</PRE>"; the whole text is styled first, so an editor that was
// never shown gives its colours too. Without a lexer the text stays plain.
QString StyledSourceHTML(QsciScintilla* AEditor);
