/*
 * Keeps the installed window services, with a do-nothing default in their place so callers need no
 * nil test, and turns text into key events.
 */
#include "scripting/qvScriptWindows.h"

#include "platform/qvKeys.h"

namespace {
IqvScriptWindows gNoWindows;
IqvScriptWindows* gWindows = &gNoWindows;
}

IqvScriptWindows* ScriptWindows() { return gWindows; }
void SetScriptWindows(IqvScriptWindows* AWindows) { gWindows = AWindows ? AWindows : &gNoWindows; }

QList<TqvKeyStroke> TypeKeysStrokes(const QString& AText)
{
    QList<TqvKeyStroke> out;
    auto press = [&out](int AKey) {
        out.append({AKey, true});
        out.append({AKey, false});
    };
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case '\\': press(qvKeys::VK_OEM_5); break;
        case '-': press(qvKeys::VK_SUBTRACT); break;
        // Shift has to enclose the whole key press: "3:5" gives 3 down and up, Shift down, 186
        // down and up, Shift up, then 5 down and up.
        case ':':
            out.append({qvKeys::VK_SHIFT, true});
            press(qvKeys::VK_OEM_1);
            out.append({qvKeys::VK_SHIFT, false});
            break;
        case '.': press(qvKeys::VK_OEM_PERIOD); break;
        default:
            // Key codes are one byte; other characters have no key.
            if (c.unicode() < 256)
                press(c.unicode());
            break;
        }
    }
    return out;
}
