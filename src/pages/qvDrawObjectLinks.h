#pragma once
// Hyperlinks of draw objects: a web address opened by the desktop, or a jump
// to a bookmark or a page in the active plan view. Link addresses are job
// data, possibly from someone else's archive: web and mail addresses open at
// once, anything else only after the user confirms, and programs never.
#include "pages/qvDrawObjects.h"

#include <functional>

// Hands an address to the desktop; the default opens it without waiting.
using TqvHyperlinkOpener = std::function<void(const QString& AAddress)>;
void SetHyperlinkOpener(TqvHyperlinkOpener AOpener);

enum TqvLinkSafety { lsOpen, lsAsk, lsRefuse };
// http, https and mailto addresses open; a program or a desktop entry (as a
// path or a file: address) never does; everything else needs a confirmation.
TqvLinkSafety HyperlinkSafety(const QString& AAddress);
// Opens the address by its safety, asking when needed; true when it was
// handed to the opener.
bool OpenHyperlinkAddress(const QString& AAddress);

// "HyperlinkLeft", "HyperlinkTop", "HyperlinkRight" and "HyperlinkBottom";
// false unless all four are numbers.
bool GetHyperlinkRect(TqvDrawObject* AObject, TFloatRect& ARect);
// Follows the object's hyperlink by its "HyperlinkType": "url" opens
// "HYPERLINKURL"; "bookmark" shows the bookmark's page at its location, or
// else the page "HYPERLINKPAGE" names; other types do nothing.
void DoHyperlink(TqvDrawObject* AObject);
