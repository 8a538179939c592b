#pragma once
// Keyboard and mouse vocabulary of our toolkit layer: modifier sets, mouse buttons and the
// key codes that key-down and key-up handlers receive.
#include <cstdint>

#include <Qt>

class QKeyEvent;

using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

enum class TMouseButton {
    mbLeft,
    mbRight,
    mbMiddle
};

// Key codes: letters are their capital (65..90) and digits their character (48..57)
// whatever the modifiers; the numeric keypad and the function keys have codes of their own.
using TKeyCode = uint16_t;
constexpr TKeyCode VK_BACK = 8;
constexpr TKeyCode VK_TAB = 9;
constexpr TKeyCode VK_RETURN = 13;
constexpr TKeyCode VK_SHIFT = 16;
constexpr TKeyCode VK_CONTROL = 17;
constexpr TKeyCode VK_MENU = 18; // Alt
constexpr TKeyCode VK_ESCAPE = 27;
constexpr TKeyCode VK_SPACE = 32;
constexpr TKeyCode VK_PRIOR = 33; // Page Up
constexpr TKeyCode VK_NEXT = 34;  // Page Down
constexpr TKeyCode VK_END = 35;
constexpr TKeyCode VK_HOME = 36;
constexpr TKeyCode VK_LEFT = 37;
constexpr TKeyCode VK_UP = 38;
constexpr TKeyCode VK_RIGHT = 39;
constexpr TKeyCode VK_DOWN = 40;
constexpr TKeyCode VK_INSERT = 45;
constexpr TKeyCode VK_DELETE = 46;
constexpr TKeyCode VK_NUMPAD0 = 96; // keypad digits 96..105, then * + , - . /
constexpr TKeyCode VK_MULTIPLY = 106;
constexpr TKeyCode VK_ADD = 107;
constexpr TKeyCode VK_SEPARATOR = 108;
constexpr TKeyCode VK_SUBTRACT = 109;
constexpr TKeyCode VK_DECIMAL = 110;
constexpr TKeyCode VK_DIVIDE = 111;
constexpr TKeyCode VK_F1 = 112; // F1..F24 are 112..135

// 0 for keys without a code.
TKeyCode KeyCodeOf(const QKeyEvent& Event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);
