#pragma once
// Windows virtual-key codes and stored shortcut values, mapped to and from Qt
// keys. Shortcuts are stored as the virtual-key code in the low 13 bits plus
// 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt; this table is the
// one place that translates them.
#include <QKeyCombination>
#include <QKeySequence>
#include <cstdint>

namespace qvKeys {
constexpr uint16_t scShift = 0x2000;
constexpr uint16_t scCtrl = 0x4000;
constexpr uint16_t scAlt = 0x8000;
constexpr uint16_t scKeyMask = 0x1FFF;

// Virtual-key codes used by name in the program.
enum : int {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
    VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_SLEEP = 0x5F,
    VK_NUMPAD0 = 0x60, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,
    VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9,
    VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F24 = 0x87,
    VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

// The virtual-key code of a Qt key; AKeypad tells a key of the numeric pad
// (digits and operators there have codes of their own). 0 when none.
int QtKeyToVirtualKey(int AQtKey, bool AKeypad = false);
// The Qt key of a virtual-key code and whether it lies on the numeric pad.
// Qt::Key_unknown when none.
int VirtualKeyToQtKey(int AVirtualKey, bool* AKeypad = nullptr);

// A stored shortcut as a Qt key combination (keypad keys carry
// Qt::KeypadModifier); an empty combination for 0 or an unknown key.
QKeyCombination ShortcutToKeyCombination(uint16_t AShortcut);
// The stored form of a Qt key combination; 0 when the key has no code.
uint16_t KeyCombinationToShortcut(QKeyCombination ACombination);
// The first key of a key sequence as a stored shortcut, and back.
uint16_t KeySequenceToShortcut(const QKeySequence& ASequence);
QKeySequence ShortcutToKeySequence(uint16_t AShortcut);
}
