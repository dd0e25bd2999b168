/*
 * Follows the hyperlinks of draw objects. DoHyperlink picks the route by link type: an address
 * goes through HyperlinkSafety and, if allowed or confirmed, to the replaceable opener, while a
 * bookmark or page link is resolved in the object tree and shown in the active plan view. A
 * bookmark that leads to no page falls back to the object's own page link.
 */
#include "pages/qvDrawObjectLinks.h"

#include "base/qvBaseServices.h"
#include "base/qvProcesses.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "pages/qvBookmark.h"
#include "pages/qvPage.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Created on first use, so it can be set or read during static initialisation of another unit.
TqvHyperlinkOpener& opener()
{
    static TqvHyperlinkOpener o;
    return o;
}

void ShowPage(TqvTreeObject* APage, const TFloatRect* AZoom)
{
    TqvPage* page = AsPage(APage);
    if (!page)
        return;
    // The page has to be in the view before its zoom rectangle is set. Focus moves there last.
    PointerTools()->ShowPageInActivePlanView(page);
    if (AZoom)
        page->SetZoomRect(*AZoom);
    PointerTools()->FocusActivePlanView();
}

double NumberOr(TqvPropertyList* AList, const char* AName, bool& AOk)
{
    TqvProperty* p = AList->ByName(QString::fromLatin1(AName));
    double v = 0;
    // AOk is cleared on failure and not set on success, so one flag can collect the outcome of
    // several calls.
    if (!p || !TryVarAsFloat(p->GetResultValue(), v))
        AOk = false;
    return v;
}
}

void SetHyperlinkOpener(TqvHyperlinkOpener AOpener) { opener() = std::move(AOpener); }

TqvLinkSafety HyperlinkSafety(const QString& AAddress)
{
    const QString text = AAddress.trimmed();
    if (text.isEmpty())
        return lsRefuse;
    // A scheme of two letters or more (one letter is a drive).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    // "C:\plans\a.pdf" does not match, since the pattern needs two characters before the colon; it
    // stays a plain path and is judged by the program test below.
    const QRegularExpressionMatch m = scheme.match(text);
    QString path = text;
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        if (s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto"))
            return lsOpen;
        if (s != QLatin1String("file"))
            return lsAsk;
        // "localhost" names this machine: the path is a local one.
        QUrl url(text);
        // With a host, toLocalFile yields a network path such as //localhost/dir/file, so the host
        // is dropped first to get /dir/file.
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        path = url.toLocalFile();
    }
    return IsProgramFile(path) ? lsRefuse : lsAsk;
}

bool OpenHyperlinkAddress(const QString& AAddress)
{
    // Trimmed here as well, so the text shown in the question and given to the opener is the one
    // that was judged.
    const QString address = AAddress.trimmed();
    switch (HyperlinkSafety(address)) {
    case lsRefuse:
        return false;
    case lsAsk:
        if (DialogService()->MessageDlg(QStringLiteral("Open \"%1\"?").arg(address), mtConfirmation, mbYes | mbNo) !=
            mrYes)
            return false;
        break;
    case lsOpen:
        break;
    }
    // An empty std::function means no opener was set; calling it would throw.
    if (opener())
        opener()(address);
    else
        ShellExecuteAsync(address);
    return true;
}

bool GetHyperlinkRect(TqvDrawObject* AObject, TFloatRect& ARect)
{
    if (!AObject)
        return false;
    TqvPropertyList* p = AObject->Properties();
    bool ok = true;
    const double left = NumberOr(p, "HyperlinkLeft", ok);
    const double top = NumberOr(p, "HyperlinkTop", ok);
    const double right = NumberOr(p, "HyperlinkRight", ok);
    const double bottom = NumberOr(p, "HyperlinkBottom", ok);
    // All four sides are needed; otherwise ARect keeps the caller's value.
    if (ok)
        ARect = FloatRect(left, top, right, bottom);
    return ok;
}

void DoHyperlink(TqvDrawObject* AObject)
{
    if (!AObject)
        return;
    const QString type = AObject->GetHyperlinkType().trimmed();
    TqvPropertyList* p = AObject->Properties();
    if (type.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
        const QString url = p->GetValueStringFlat(QStringLiteral("HYPERLINKURL"), QString());
        if (!url.trimmed().isEmpty())
            OpenHyperlinkAddress(url);
        return;
    }
    if (type.compare(QLatin1String("bookmark"), Qt::CaseInsensitive) != 0)
        return;
    const QString name = p->GetValueStringFlat(QStringLiteral("HYPERLINKBOOKMARK"), QString());
    if (!name.trimmed().isEmpty()) {
        TqvTreeObject* folder = AObject->FindObject(QStringLiteral("\\Job\\Bookmarks"));
        if (auto* bookmark = dynamic_cast<TqvBookmark*>(folder ? folder->FindObject(name) : nullptr)) {
            const QString pageLink = bookmark->Properties()->GetValueString(QStringLiteral("Page"), QString());
            TqvTreeObject* page = pageLink.isEmpty() ? nullptr : bookmark->FindObject(pageLink);
            // Returns only once a real page is found. An unknown bookmark, or one without a page,
            // continues with the page link below.
            if (AsPage(page)) {
                TFloatRect location;
                const bool zoom = bookmark->GetLocationRect(location);
                ShowPage(page, zoom ? &location : nullptr);
                return;
            }
        }
    }
    const QString pageLink = p->GetValueStringFlat(QStringLiteral("HYPERLINKPAGE"), QString());
    TqvTreeObject* page = pageLink.isEmpty() ? nullptr : AObject->FindObject(pageLink);
    if (!AsPage(page))
        return;
    TFloatRect rect;
    // Without a complete rectangle the page is shown with its zoom left alone.
    const bool zoom = GetHyperlinkRect(AObject, rect);
    ShowPage(page, zoom ? &rect : nullptr);
}
