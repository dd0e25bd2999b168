#pragma once
// The script editor's syntax stylers: the Pascal-like one on QScintilla's
// Pascal lexer with the engine's keyword list, and the Basic-like one of our
// own (keywords without case, "'" line comments, "{ }" block comments, "0x"
// hexadecimal numbers). Both use the same colours, font and white
// background.
#include <Qsci/qscilexercustom.h>
#include <Qsci/qscilexerpascal.h>

#include <QStringList>

class TqvPascalLexer : public QsciLexerPascal
{
    Q_OBJECT
public:
    explicit TqvPascalLexer(QObject* AParent = nullptr);
    const char* keywords(int ASet) const override;
};

class TqvBasicLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    enum Style { Default = 0, Comment = 1, Number = 2, Keyword = 3, String = 4, Symbol = 5 };

    explicit TqvBasicLexer(QObject* AParent = nullptr);
    const char* language() const override { return "MS Visual Basic"; }
    QString description(int AStyle) const override;
    void styleText(int AStart, int AEnd) override;
    bool caseSensitive() const override { return false; }
    const char* wordCharacters() const override;

    // Whether a word is a keyword (compared without case).
    static bool IsKeyword(const QByteArray& AWord);
};

// The colours of the styles.
namespace ScriptStyleColors {
inline const QColor Keyword(0, 128, 0);
inline const QColor String(0, 0, 255);
inline const QColor PascalSymbol(255, 0, 0);
inline const QColor BasicSymbol(0, 128, 128);
inline const QColor Comment(0, 0, 128);
inline const QColor Number(255, 0, 255);
} // namespace ScriptStyleColors
