/*
 * Translates between Windows virtual-key codes and Qt keys, and between 16-bit shortcuts and Qt
 * key combinations. One table of pairs feeds two hash maps, one for each direction, and the
 * conversions look keys up there. Several Qt keys may share one code, so going to a code and back
 * can give a different, canonical key. Shortcuts hold the key code in their low bits with flags
 * for Shift, Ctrl and Alt above it.
 */
#include "platform/qvKeys.h"

#include <QHash>
#include <vector>

namespace qvKeys {
namespace {
struct TKeyEntry
{
    // Digits and letters use their character codes here, as in '1' or 'A'.
    int VirtualKey;
    int QtKey;
    // True when the pair means the numeric pad's key, which Qt tells apart from the main key by a
    // modifier only.
    bool Keypad;
};

// One row per pair. The first row of a virtual-key code is its canonical Qt
// key (used for VK -> Qt); further rows only map Qt keys onto the code, such
// as the shifted symbols of a US keyboard onto their key.
std::vector<TKeyEntry> buildTable()
{
    // Row order matters: where a code occurs twice, the upper row is the canonical one. VK_TAB
    // gives Key_Tab because that row stands above Key_Backtab.
    std::vector<TKeyEntry> t = {
        {VK_BACK, Qt::Key_Backspace, false},
        {VK_TAB, Qt::Key_Tab, false},
        {VK_TAB, Qt::Key_Backtab, false},
        {VK_CLEAR, Qt::Key_Clear, false},
        {VK_RETURN, Qt::Key_Return, false},
        {VK_RETURN, Qt::Key_Enter, false},
        {VK_SHIFT, Qt::Key_Shift, false},
        {VK_CONTROL, Qt::Key_Control, false},
        {VK_MENU, Qt::Key_Alt, false},
        {VK_MENU, Qt::Key_AltGr, false},
        {VK_PAUSE, Qt::Key_Pause, false},
        {VK_CAPITAL, Qt::Key_CapsLock, false},
        {VK_ESCAPE, Qt::Key_Escape, false},
        {VK_SPACE, Qt::Key_Space, false},
        {VK_PRIOR, Qt::Key_PageUp, false},
        {VK_NEXT, Qt::Key_PageDown, false},
        {VK_END, Qt::Key_End, false},
        {VK_HOME, Qt::Key_Home, false},
        {VK_LEFT, Qt::Key_Left, false},
        {VK_UP, Qt::Key_Up, false},
        {VK_RIGHT, Qt::Key_Right, false},
        {VK_DOWN, Qt::Key_Down, false},
        {VK_SELECT, Qt::Key_Select, false},
        {VK_PRINT, Qt::Key_Printer, false},
        {VK_EXECUTE, Qt::Key_Execute, false},
        {VK_SNAPSHOT, Qt::Key_Print, false},
        {VK_INSERT, Qt::Key_Insert, false},
        {VK_DELETE, Qt::Key_Delete, false},
        {VK_HELP, Qt::Key_Help, false},
        {VK_LWIN, Qt::Key_Meta, false},
        {VK_LWIN, Qt::Key_Super_L, false},
        {VK_RWIN, Qt::Key_Super_R, false},
        {VK_APPS, Qt::Key_Menu, false},
        {VK_SLEEP, Qt::Key_Sleep, false},
        {VK_MULTIPLY, Qt::Key_Asterisk, true},
        {VK_ADD, Qt::Key_Plus, true},
        {VK_SEPARATOR, Qt::Key_Comma, true},
        {VK_SUBTRACT, Qt::Key_Minus, true},
        {VK_DECIMAL, Qt::Key_Period, true},
        {VK_DIVIDE, Qt::Key_Slash, true},
        {VK_NUMLOCK, Qt::Key_NumLock, false},
        {VK_SCROLL, Qt::Key_ScrollLock, false},
        {VK_OEM_1, Qt::Key_Semicolon, false},
        {VK_OEM_1, Qt::Key_Colon, false},
        {VK_OEM_PLUS, Qt::Key_Equal, false},
        {VK_OEM_PLUS, Qt::Key_Plus, false},
        {VK_OEM_COMMA, Qt::Key_Comma, false},
        {VK_OEM_COMMA, Qt::Key_Less, false},
        {VK_OEM_MINUS, Qt::Key_Minus, false},
        {VK_OEM_MINUS, Qt::Key_Underscore, false},
        {VK_OEM_PERIOD, Qt::Key_Period, false},
        {VK_OEM_PERIOD, Qt::Key_Greater, false},
        {VK_OEM_2, Qt::Key_Slash, false},
        {VK_OEM_2, Qt::Key_Question, false},
        {VK_OEM_3, Qt::Key_QuoteLeft, false},
        {VK_OEM_3, Qt::Key_AsciiTilde, false},
        {VK_OEM_4, Qt::Key_BracketLeft, false},
        {VK_OEM_4, Qt::Key_BraceLeft, false},
        {VK_OEM_5, Qt::Key_Backslash, false},
        {VK_OEM_5, Qt::Key_Bar, false},
        {VK_OEM_6, Qt::Key_BracketRight, false},
        {VK_OEM_6, Qt::Key_BraceRight, false},
        {VK_OEM_7, Qt::Key_Apostrophe, false},
        {VK_OEM_7, Qt::Key_QuoteDbl, false},
        // Shifted digits of a US keyboard.
        {'1', Qt::Key_Exclam, false},
        {'2', Qt::Key_At, false},
        {'3', Qt::Key_NumberSign, false},
        {'4', Qt::Key_Dollar, false},
        {'5', Qt::Key_Percent, false},
        {'6', Qt::Key_AsciiCircum, false},
        {'7', Qt::Key_Ampersand, false},
        {'8', Qt::Key_Asterisk, false},
        {'9', Qt::Key_ParenLeft, false},
        {'0', Qt::Key_ParenRight, false},
    };
    // Inserting at the front puts the plain digits above the shifted symbols, so '1' turns into
    // Key_1 and not Key_Exclam.
    for (int d = 0; d <= 9; ++d) {
        // Digits come before the shifted-symbol rows above only for the
        // canonical direction, which looks up the first row of a code.
        t.insert(t.begin(), {'0' + d, Qt::Key_0 + d, false});
        // The same Qt digit with the keypad flag has its own code: Key_5 is '5' on the main keys
        // and VK_NUMPAD0 + 5 on the pad.
        t.push_back({VK_NUMPAD0 + d, Qt::Key_0 + d, true});
    }
    for (int c = 'A'; c <= 'Z'; ++c)
        t.push_back({c, Qt::Key_A + (c - 'A'), false});
    for (int f = 0; f < 24; ++f)
        t.push_back({VK_F1 + f, Qt::Key_F1 + f, false});
    return t;
}

struct TKeyMaps
{
    QHash<int, TKeyEntry> ByVirtualKey;
    QHash<qint64, int> ByQtKey; // (qt key << 1 | keypad) -> virtual key
};

const TKeyMaps& maps()
{
    // Built on the first call and constant from then on, so the references and iterators that the
    // lookups take stay valid.
    static const TKeyMaps m = [] {
        TKeyMaps r;
        for (const TKeyEntry& e : buildTable()) {
            // The first row wins; a plain insert would replace it with the last one.
            if (!r.ByVirtualKey.contains(e.VirtualKey))
                r.ByVirtualKey.insert(e.VirtualKey, e);
            // The lowest bit keeps the pad apart from the main keys: Key_Plus is 43, so the main
            // key is stored under 86 as VK_OEM_PLUS and the pad's key under 87 as VK_ADD.
            const qint64 k = (qint64(e.QtKey) << 1) | (e.Keypad ? 1 : 0);
            if (!r.ByQtKey.contains(k))
                r.ByQtKey.insert(k, e.VirtualKey);
        }
        return r;
    }();
    return m;
}
}

int QtKeyToVirtualKey(int AQtKey, bool AKeypad)
{
    const auto& m = maps().ByQtKey;
    auto it = m.constFind((qint64(AQtKey) << 1) | (AKeypad ? 1 : 0));
    if (it != m.constEnd())
        return *it;
    // Keys on the pad without a code of their own (arrows with Num Lock
    // off, Enter) are the main keys.
    if (AKeypad) {
        // Enter on the pad is an example: Key_Enter has no row with the keypad flag, so the first
        // lookup misses and this one finds VK_RETURN.
        it = m.constFind(qint64(AQtKey) << 1);
        if (it != m.constEnd())
            return *it;
    }
    // Lower-case letters arrive as their upper-case keys; anything else
    // printable has no code.
    return 0;
}

int VirtualKeyToQtKey(int AVirtualKey, bool* AKeypad)
{
    const auto& m = maps().ByVirtualKey;
    auto it = m.constFind(AVirtualKey);
    // Written for an unknown code too, as false, so the caller never reads an old value.
    if (AKeypad)
        *AKeypad = it != m.constEnd() && it->Keypad;
    return it == m.constEnd() ? int(Qt::Key_unknown) : it->QtKey;
}

QKeyCombination ShortcutToKeyCombination(uint16_t AShortcut)
{
    bool keypad = false;
    // The mask removes the modifier flags, which would otherwise make the lookup miss.
    const int key = VirtualKeyToQtKey(AShortcut & scKeyMask, &keypad);
    if (AShortcut == 0 || key == Qt::Key_unknown)
        return QKeyCombination();
    Qt::KeyboardModifiers mods;
    if (AShortcut & scShift)
        mods |= Qt::ShiftModifier;
    if (AShortcut & scCtrl)
        mods |= Qt::ControlModifier;
    if (AShortcut & scAlt)
        mods |= Qt::AltModifier;
    // Without this modifier a shortcut on the pad's plus would be taken for the main plus key.
    if (keypad)
        mods |= Qt::KeypadModifier;
    return QKeyCombination(mods, Qt::Key(key));
}

uint16_t KeyCombinationToShortcut(QKeyCombination ACombination)
{
    const Qt::KeyboardModifiers mods = ACombination.keyboardModifiers();
    // A key without a code makes the whole shortcut 0, whatever its modifiers.
    const int vk = QtKeyToVirtualKey(ACombination.key(), mods & Qt::KeypadModifier);
    if (vk == 0)
        return 0;
    uint16_t r = uint16_t(vk);
    // Only these three modifiers have a flag, so others such as Meta are dropped. Shift with
    // Key_Exclam gives '1' with scShift, which converts back to Shift with Key_1.
    if (mods & Qt::ShiftModifier)
        r |= scShift;
    if (mods & Qt::ControlModifier)
        r |= scCtrl;
    if (mods & Qt::AltModifier)
        r |= scAlt;
    return r;
}

uint16_t KeySequenceToShortcut(const QKeySequence& ASequence)
{
    // A sequence may hold several combinations, but a shortcut has room for one, so only the first
    // is kept.
    return ASequence.isEmpty() ? 0 : KeyCombinationToShortcut(ASequence[0]);
}

QKeySequence ShortcutToKeySequence(uint16_t AShortcut)
{
    const QKeyCombination c = ShortcutToKeyCombination(AShortcut);
    // A default QKeyCombination holds Key_unknown; it becomes an empty sequence here instead of
    // one with an unknown key.
    return c.key() == Qt::Key_unknown || c.toCombined() == 0 ? QKeySequence() : QKeySequence(c);
}
}
