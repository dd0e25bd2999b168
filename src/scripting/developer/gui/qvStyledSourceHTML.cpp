/*
 * Turns an editor's text into an HTML PRE block with the lexer's colours, bold and italic.
 * Neighbouring bytes of equal style share one span; without a lexer the text is escaped but left
 * uncoloured.
 */
#include "scripting/developer/gui/qvStyledSourceHTML.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

namespace {
QString spanOf(QsciLexer* ALexer, int AStyle, const QString& AText)
{
    const QString text = AText.toHtmlEscaped();
    if (!ALexer)
        return text;
    const QColor c = ALexer->color(AStyle);
    const QFont f = ALexer->font(AStyle);
    QString css = QStringLiteral("color:") + c.name();
    if (f.bold())
        css += QStringLiteral(";font-weight:bold");
    if (f.italic())
        css += QStringLiteral(";font-style:italic");
    return QStringLiteral("<span style=\"") + css + QStringLiteral("\">") + text + QStringLiteral("</span>");
}
}

QString StyledSourceHTML(QsciScintilla* AEditor)
{
    QString html = QStringLiteral("<PRE>");
    if (!AEditor)
        return html + QStringLiteral("</PRE>");
    QByteArray bytes = AEditor->text().toUtf8();
    const long length = AEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QsciLexer* lexer = AEditor->lexer();
    // Scintilla positions count bytes, so they can index the UTF-8 copy only if both lengths
    // agree.
    if (!lexer || length != bytes.size()) {
        QString plain = AEditor->text();
        plain.remove(QLatin1Char('\r'));
        return html + plain.toHtmlEscaped() + QStringLiteral("</PRE>");
    }
    // Scintilla styles text lazily; 0 to -1 forces the whole document, so that parts not yet
    // displayed have styles to read.
    AEditor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    const auto styleAt = [AEditor](long APos) {
        return int(AEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(APos)));
    };
    long runStart = 0;
    int style = length > 0 ? styleAt(0) : 0;
    for (long i = 1; i <= length; ++i) {
        // The -1 past the end matches no real style and so flushes the last run: styles 5, 5, 7
        // give bytes 0-1, then byte 2.
        const int s = i < length ? styleAt(i) : -1;
        if (s == style)
            continue;
        QString run = QString::fromUtf8(bytes.constData() + runStart, int(i - runStart));
        run.remove(QLatin1Char('\r'));
        html += spanOf(lexer, style, run);
        runStart = i;
        style = s;
    }
    return html + QStringLiteral("</PRE>");
}
