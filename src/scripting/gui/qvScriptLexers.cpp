/*
 * Colours script source in a QScintilla editor for two dialects. The Pascal-like styler leaves the
 * splitting into tokens to QScintilla and supplies keywords, fonts and colours; the Basic-like one
 * splits the text itself. QScintilla calls styleText with a byte range, which is walked token by
 * token and reported back as runs of a length and a style. What one call must know from an earlier
 * one is kept in the editor as a line state: 1 for a line that ends inside a { } comment,
 * otherwise 0.
 */
#include "scripting/gui/qvScriptLexers.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>
#include <QSet>

#include <cctype>
#include <cstring>

namespace {

QFont styleFont(bool ABold, bool AItalic)
{
    QFont f(QStringLiteral("Courier New"), 8);
    // The hint lets Qt pick another fixed-width font where Courier New is not installed.
    f.setStyleHint(QFont::Monospace);
    f.setBold(ABold);
    f.setItalic(AItalic);
    return f;
}

// Entries must be lower case, because Scintilla's Pascal lexer lower-cases a word before looking
// it up. Adjacent literals are joined, so each one but the last needs its closing blank, or two
// keywords would merge into one.
const char* const cPascalKeywords =
    "begin break case cdecl class const constructor continue default destructor do else end except finalise "
    "finally for function if implementation inherited initialise interface nil not override pascal private "
    "procedure program property protected public published raise repeat stdcall stored string then to try type "
    "unit until uses var virtual while with";

const QSet<QByteArray>& basicKeywords()
{
    // Built on the first call and shared afterwards. Entries must be upper case, as IsKeyword
    // upper-cases the word it looks up.
    static const QSet<QByteArray> words = [] {
        QSet<QByteArray> s;
        const char* list =
            "ALIAS ALL AND AS ATTACH AUTO AUTOX CALL CASE CFUNCTION CLEAR DCOMPLEX DEC DECLARE DEFAULT DIM DO "
            "DOUBLE EACH ELSE ELSEIF END ENDIF ERROR EXIT EXPLICIT EXPORT EXTERNAL FALSE FINALLY FOR FUNCADDR "
            "FUNCTION GIANT GOADDR GOSUB GOTO IF IFF IFT IFZ IMPORT IN INC INTERNAL IS LIBRARYS LOOP MOD MODULE "
            "NEXT NEW NOT NOTHING OFF ON OPTION OR PRINT PROGRAM PROTECTED PUBLIC QUIT READ REDIM RETURN SBYTE "
            "SCOMPLEX SELECT SHARED SFUNCTION SINGLE SLONG SSHORT STATIC STEP STOP STRING SUB SUBADDR SWAP THEN "
            "TO TRUE TRY TYPE TYPEOF UBYTE ULONG UNION UNTIL USHORT VERSION VOID WHEN WHILE WRITE XLONG XOR";
        for (const QByteArray& w : QByteArray(list).split(' '))
            s.insert(w);
        return s;
    }();
    return words;
}

// strchr also finds the terminating zero, so a NUL byte is ruled out first. A blank is in the list
// and takes the Symbol style; a tab is not and falls to Default.
bool isSymbol(char c) { return c && std::strchr(" ,;:.(){}[]=-*/^%<>#", c); }
// The cast is needed because a byte of a UTF-8 sequence can be a negative char, for which isalpha
// and isalnum are undefined.
bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

} // namespace

TqvPascalLexer::TqvPascalLexer(QObject* AParent) : QsciLexerPascal(AParent)
{
    setDefaultFont(styleFont(false, false));
    setDefaultPaper(Qt::white);
    // Style -1 stands for all styles, so these calls must come before the ones for single styles,
    // which they would otherwise overwrite.
    setFont(styleFont(false, false), -1);
    setPaper(Qt::white, -1);
    setColor(Qt::black, -1);
    setFoldComments(true);
    // Without compact folding, blank lines after a block stay visible when the block is folded.
    setFoldCompact(false);
    setColor(ScriptStyleColors::Keyword, Keyword);
    setFont(styleFont(true, false), Keyword);
    for (int s : {SingleQuotedString, UnclosedString, Character})
        setColor(ScriptStyleColors::String, s);
    setColor(ScriptStyleColors::PascalSymbol, Operator);
    for (int s : {Comment, CommentParenthesis, CommentLine}) {
        setColor(ScriptStyleColors::Comment, s);
        setFont(styleFont(false, true), s);
    }
    for (int s : {Number, HexNumber}) {
        setColor(ScriptStyleColors::Number, s);
        setFont(styleFont(true, false), s);
    }
}

// QScintilla asks for keyword sets by number; null tells it that a set is not used.
const char* TqvPascalLexer::keywords(int ASet) const { return ASet == 1 ? cPascalKeywords : nullptr; }

TqvBasicLexer::TqvBasicLexer(QObject* AParent) : QsciLexerCustom(AParent)
{
    setDefaultFont(styleFont(false, false));
    setDefaultPaper(Qt::white);
    setDefaultColor(Qt::black);
    // Relies on the Style values running without a gap from Default to Symbol; a new style must
    // keep that, or it misses the base font and paper.
    for (int s = Default; s <= Symbol; ++s) {
        setPaper(Qt::white, s);
        setFont(styleFont(false, false), s);
    }
    setColor(Qt::black, Default);
    setColor(ScriptStyleColors::Comment, Comment);
    setFont(styleFont(false, true), Comment);
    setColor(ScriptStyleColors::Number, Number);
    setFont(styleFont(true, false), Number);
    setColor(ScriptStyleColors::Keyword, Keyword);
    setColor(ScriptStyleColors::String, String);
    setColor(ScriptStyleColors::BasicSymbol, Symbol);
}

// QScintilla takes a number with an empty description as no style of this lexer, so a new Style
// value needs a case here too.
QString TqvBasicLexer::description(int AStyle) const
{
    switch (AStyle) {
    case Default: return QStringLiteral("Default");
    case Comment: return QStringLiteral("Comment");
    case Number: return QStringLiteral("Number");
    case Keyword: return QStringLiteral("Keyword");
    case String: return QStringLiteral("String");
    case Symbol: return QStringLiteral("Symbol");
    }
    return QString();
}

// The same characters as isWordChar accepts for ASCII text, so the editor's idea of a word agrees
// with the styling.
const char* TqvBasicLexer::wordCharacters() const
{
    return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
}

bool TqvBasicLexer::IsKeyword(const QByteArray& AWord) { return basicKeywords().contains(AWord.toUpper()); }

void TqvBasicLexer::styleText(int AStart, int AEnd)
{
    QsciScintilla* ed = editor();
    if (!ed || AEnd <= AStart)
        return;
    // Styling starts at a line's beginning; the line state carries "inside a
    // block comment" from one line to the next.
    int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, AStart));
    // Going back to the line's first byte means no token is entered in its middle; only a block
    // comment can reach in from above.
    int start = int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    const int length = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    int end = AEnd;
    bool inBlock = line > 0 && ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line - 1) == 1;
    for (;;) {
        // SCI_GETTEXTRANGE writes a terminating zero after the text, hence one byte more, which
        // the resize drops again.
        QByteArray text(end - start + 1, '\0');
        ed->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, text.data());
        text.resize(end - start);
        startStyling(start);
        int i = 0;
        const int n = int(text.size());
        bool lastStateChanged = false;
        // Stores the state with which the line ends and notes whether it differs from the stored
        // one. Each newline overwrites lastStateChanged, so after the walk it speaks for the last
        // newline of the range.
        auto lineEnds = [&] {
            const int old = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line));
            ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, inBlock ? 1 : 0);
            lastStateChanged = old != (inBlock ? 1 : 0);
            ++line;
        };
        // Each round must consume at least one byte and style exactly what it consumes, because
        // setStyling continues where the previous run stopped.
        while (i < n) {
            const char c = text[i];
            int j = i + 1;
            int style = Default;
            if (inBlock) {
                // The newline is handled apart from the comment text so that the line's state is
                // stored while inBlock is still true.
                if (c == '\n') {
                    setStyling(1, Symbol);
                    lineEnds();
                    ++i;
                    continue;
                }
                // Scanning starts at i itself, as this byte may already be the closing brace. With
                // "{a", newline, "b}c", the second line gives "b}" as Comment and then "c" as
                // Default.
                j = i;
                while (j < n && text[j] != '}' && text[j] != '\n')
                    ++j;
                if (j < n && text[j] == '}') {
                    ++j;
                    inBlock = false;
                }
                style = Comment;
            } else if (c == '\n' || c == '\r') {
                style = Symbol;
                if (c == '\n')
                    lineEnds();
            } else if (c == '{') {
                // Set before the scan and taken back only if the brace closes on this line;
                // otherwise the newline branch above carries the comment on.
                inBlock = true;
                while (j < n && text[j] != '}' && text[j] != '\n')
                    ++j;
                if (j < n && text[j] == '}') {
                    ++j;
                    inBlock = false;
                }
                style = Comment;
            } else if (c == '\'') {
                while (j < n && text[j] != '\n' && text[j] != '\r')
                    ++j;
                style = Comment;
            } else if (c == '"') {
                // An unclosed string ends at the newline, so a missing quote does not colour the
                // lines below.
                while (j < n && text[j] != '"' && text[j] != '\n')
                    ++j;
                if (j < n && text[j] == '"')
                    ++j;
                style = String;
            } else if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                j = i + 2;
                while (j < n && std::isxdigit(static_cast<unsigned char>(text[j])))
                    ++j;
                style = Number;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                while (j < n && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
                    ++j;
                // The exponent counts only when a digit follows: "1.5e+3" is one number, while in
                // "1e" the number is "1" and "e" becomes a word of its own.
                if (j < n && (text[j] == 'e' || text[j] == 'E')) {
                    int k = j + 1;
                    if (k < n && (text[k] == '+' || text[k] == '-'))
                        ++k;
                    if (k < n && std::isdigit(static_cast<unsigned char>(text[k]))) {
                        j = k;
                        while (j < n && std::isdigit(static_cast<unsigned char>(text[j])))
                            ++j;
                    }
                }
                style = Number;
            } else if (isWordStart(c)) {
                while (j < n && isWordChar(text[j]))
                    ++j;
                style = IsKeyword(text.mid(i, j - i)) ? Keyword : Default;
            } else if (isSymbol(c)) {
                style = Symbol;
            }
            // Bytes that no branch claims, such as a tab or part of a non-ASCII character, go out
            // singly as Default.
            setStyling(j - i, style);
            i = j;
        }
        // A block comment opened or closed here changes the lines below.
        if (!lastStateChanged || end >= length)
            break;
        start = end;
        end = length;
    }
}
