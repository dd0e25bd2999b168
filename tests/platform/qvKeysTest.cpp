/*
 * Checks the translation between 16-bit shortcut codes, made of modifier flags and a virtual key
 * code, and Qt's keys. Fixed pairs are tried in both directions, symbols that share a key in one
 * direction, and a sweep over the code range confirms that what maps to a Qt key also maps back.
 */
#include "platform/qvKeys.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvKeysTestFile {

using namespace qvKeys;

TEST(Keys, ShortcutsToAndFromQtKeys)
{
    // The pad and main keys need separate rows: VK_ADD differs from VK_OEM_PLUS, and the latter is
    // the unshifted Key_Equal.
    const struct { uint16_t Shortcut; QKeyCombination Qt; } cases[] = {
        {scCtrl | scShift | 0x71, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F2)},
        {scCtrl | 'S', QKeyCombination(Qt::ControlModifier, Qt::Key_S)},
        {scAlt | '1', QKeyCombination(Qt::AltModifier, Qt::Key_1)},
        {VK_DELETE, QKeyCombination(Qt::Key_Delete)},
        {VK_RETURN, QKeyCombination(Qt::Key_Return)},
        {VK_NUMPAD7, QKeyCombination(Qt::KeypadModifier, Qt::Key_7)},
        {VK_ADD, QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)},
        {VK_OEM_PLUS, QKeyCombination(Qt::Key_Equal)},
        {scShift | VK_OEM_2, QKeyCombination(Qt::ShiftModifier, Qt::Key_Slash)},
        {VK_F1 + 23, QKeyCombination(Qt::Key_F24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shortcut);
        EXPECT_EQ(ShortcutToKeyCombination(c.Shortcut), c.Qt);
        EXPECT_EQ(KeyCombinationToShortcut(c.Qt), c.Shortcut);
        EXPECT_EQ(KeySequenceToShortcut(ShortcutToKeySequence(c.Shortcut)), c.Shortcut);
    }
}

TEST(Keys, ShiftedSymbolsAndPadKeysFindTheirKey)
{
    // One direction only, since several Qt keys lead to one code: an exclamation mark gives '1',
    // which maps back to Key_1. A key without a code gives 0.
    const struct { int QtKey; bool Keypad; int Vk; } cases[] = {
        {Qt::Key_Exclam, false, '1'}, {Qt::Key_ParenRight, false, '0'}, {Qt::Key_Colon, false, VK_OEM_1},
        {Qt::Key_Question, false, VK_OEM_2}, {Qt::Key_Backtab, false, VK_TAB}, {Qt::Key_Enter, true, VK_RETURN},
        {Qt::Key_Left, true, VK_LEFT}, // pad arrows with Num Lock off
        {Qt::Key_Minus, true, VK_SUBTRACT}, {Qt::Key_Minus, false, VK_OEM_MINUS},
        {Qt::Key_Period, true, VK_DECIMAL}, {Qt::Key_Period, false, VK_OEM_PERIOD},
        {Qt::Key_Eacute, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.QtKey);
        EXPECT_EQ(QtKeyToVirtualKey(c.QtKey, c.Keypad), c.Vk);
    }
}

TEST(Keys, EveryKnownCodeRoundTrips)
{
    int known = 0;
    for (int vk = 1; vk < 0x100; ++vk) {
        // The flag has to travel back with the key, because VK_SUBTRACT and VK_OEM_MINUS share
        // Qt::Key_Minus.
        bool keypad = false;
        const int key = VirtualKeyToQtKey(vk, &keypad);
        if (key == Qt::Key_unknown)
            continue;
        ++known;
        SCOPED_TRACE(vk);
        EXPECT_EQ(QtKeyToVirtualKey(key, keypad), vk);
    }
    // Without this the loop would also pass if every code were unknown and skipped.
    EXPECT_GT(known, 100);
}

TEST(Keys, EmptyAndUnknownShortcuts)
{
    EXPECT_TRUE(ShortcutToKeySequence(0).isEmpty());
    EXPECT_TRUE(ShortcutToKeySequence(scCtrl | 0x07).isEmpty()); // no key 7
    EXPECT_EQ(KeySequenceToShortcut(QKeySequence()), 0);
    // Modifiers do not survive alone: Ctrl with a key that has no code gives 0, not a bare Ctrl
    // flag.
    EXPECT_EQ(KeyCombinationToShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Eacute)), 0);
}

} // namespace qvKeysTestFile
