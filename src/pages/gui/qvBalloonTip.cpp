/*
 * Builds a rich-text tip from an icon, a bold title and a body text and shows it through QToolTip
 * over the centre of a control. The icon travels inside the HTML as a base64 PNG, so the tip needs
 * no image file. A refusal takes the same path once the focus has moved.
 */
#include "pages/gui/qvBalloonTip.h"

#include <QApplication>
#include <QBuffer>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace {
// The style's message icon as an inline image of the tip's rich text.
QString IconHtml(int AKind)
{
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxInformation,
                                                    QStyle::SP_MessageBoxWarning,
                                                    QStyle::SP_MessageBoxCritical};
    if (AKind < 1 || AKind > 3)
        return QString();
    const QPixmap pm = QApplication::style()->standardIcon(kIcons[AKind - 1]).pixmap(16, 16);
    if (pm.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pm.save(&buffer, "PNG");
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"16\" height=\"16\"/>&nbsp;")
        .arg(QString::fromLatin1(png.toBase64()));
}
} // namespace

void ShowBalloonTip(QWidget* Control, int Icon, const QString& Title, const QString& Text, int ADuration)
{
    if (!Control)
        return;
    QString html;
    // The double modulo folds negative values into 0 to 3 too: -1 % 4 is -1 in C++, which becomes
    // 3, the error icon; 5 becomes 1.
    const QString icon = IconHtml(((Icon % 4) + 4) % 4);
    if (!icon.isEmpty() || !Title.isEmpty())
        html = QStringLiteral("%1<b>%2</b><br/>").arg(icon, Title.toHtmlEscaped());
    // Escaping comes before the line breaks are put in; the other way round the break tags would
    // show as text.
    html += Text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // The whole client area is the tool's rectangle; the tip points at its centre.
    const QRect area = Control->rect();
    QToolTip::showText(Control->mapToGlobal(area.center()), html, Control, area, ADuration);
}

void ShowRefusalBalloon(QWidget* Control, int Icon, const QString& Title, const QString& Text, int ADuration)
{
    if (!Control)
        return;
    Control->setFocus(Qt::OtherFocusReason);
    ShowBalloonTip(Control, Icon, Title, Text, ADuration);
}

void HideBalloonTip() { QToolTip::hideText(); }
