/*
 * Turns key events into the W3C names of physical keys and finds the Linux evdev code for such a
 * name. fromEvent() first tries the native scan code, which is read according to the platform's
 * name: X11 codes are brought down to evdev codes, and these are looked up in a table. When that
 * gives an empty string, fromQtKey() derives a name from the Qt key, which depends on the keyboard
 * layout. The lookup tables are built on first use and stay unchanged afterwards.
 */
#include "ui/macros/KeyCodeNames.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>

namespace kv20 {

namespace {

// One row of the table below. No code and no name occurs twice there, so a name leads back to the
// code it came from: 30 gives KeyA and KeyA gives 30. Codes left out, such as 84, have no name.
struct EvdevName {
    quint32 code;
    const char *name;
};

// Linux evdev key codes (linux/input-event-codes.h) and the W3C UI Events `code` of the same
// physical key. Keys of a PC keyboard first, then the media and browser keys some keyboards add.
constexpr EvdevName kEvdevNames[] = {
    {1, "Escape"},
    {2, "Digit1"},
    {3, "Digit2"},
    {4, "Digit3"},
    {5, "Digit4"},
    {6, "Digit5"},
    {7, "Digit6"},
    {8, "Digit7"},
    {9, "Digit8"},
    {10, "Digit9"},
    {11, "Digit0"},
    {12, "Minus"},
    {13, "Equal"},
    {14, "Backspace"},
    {15, "Tab"},
    {16, "KeyQ"},
    {17, "KeyW"},
    {18, "KeyE"},
    {19, "KeyR"},
    {20, "KeyT"},
    {21, "KeyY"},
    {22, "KeyU"},
    {23, "KeyI"},
    {24, "KeyO"},
    {25, "KeyP"},
    {26, "BracketLeft"},
    {27, "BracketRight"},
    {28, "Enter"},
    {29, "ControlLeft"},
    {30, "KeyA"},
    {31, "KeyS"},
    {32, "KeyD"},
    {33, "KeyF"},
    {34, "KeyG"},
    {35, "KeyH"},
    {36, "KeyJ"},
    {37, "KeyK"},
    {38, "KeyL"},
    {39, "Semicolon"},
    {40, "Quote"},
    {41, "Backquote"},
    {42, "ShiftLeft"},
    {43, "Backslash"},
    {44, "KeyZ"},
    {45, "KeyX"},
    {46, "KeyC"},
    {47, "KeyV"},
    {48, "KeyB"},
    {49, "KeyN"},
    {50, "KeyM"},
    {51, "Comma"},
    {52, "Period"},
    {53, "Slash"},
    {54, "ShiftRight"},
    {55, "NumpadMultiply"},
    {56, "AltLeft"},
    {57, "Space"},
    {58, "CapsLock"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "NumLock"},
    {70, "ScrollLock"},
    {71, "Numpad7"},
    {72, "Numpad8"},
    {73, "Numpad9"},
    {74, "NumpadSubtract"},
    {75, "Numpad4"},
    {76, "Numpad5"},
    {77, "Numpad6"},
    {78, "NumpadAdd"},
    {79, "Numpad1"},
    {80, "Numpad2"},
    {81, "Numpad3"},
    {82, "Numpad0"},
    {83, "NumpadDecimal"},
    {85, "Lang5"}, // Zenkaku/Hankaku
    {86, "IntlBackslash"},
    {87, "F11"},
    {88, "F12"},
    {89, "IntlRo"},
    {90, "Lang3"}, // Katakana
    {91, "Lang4"}, // Hiragana
    {92, "Convert"},
    {93, "KanaMode"},
    {94, "NonConvert"},
    {96, "NumpadEnter"},
    {97, "ControlRight"},
    {98, "NumpadDivide"},
    {99, "PrintScreen"}, // SysRq shares the key
    {100, "AltRight"},
    {102, "Home"},
    {103, "ArrowUp"},
    {104, "PageUp"},
    {105, "ArrowLeft"},
    {106, "ArrowRight"},
    {107, "End"},
    {108, "ArrowDown"},
    {109, "PageDown"},
    {110, "Insert"},
    {111, "Delete"},
    {113, "AudioVolumeMute"},
    {114, "AudioVolumeDown"},
    {115, "AudioVolumeUp"},
    {116, "Power"},
    {117, "NumpadEqual"},
    {119, "Pause"},
    {121, "NumpadComma"},
    {122, "Lang1"}, // Hangul
    {123, "Lang2"}, // Hanja
    {124, "IntlYen"},
    {125, "MetaLeft"},
    {126, "MetaRight"},
    {127, "ContextMenu"}, // KEY_COMPOSE, the menu key of PC keyboards
    {128, "BrowserStop"},
    {129, "Again"},
    {130, "Props"},
    {131, "Undo"},
    {132, "Select"},
    {133, "Copy"},
    {134, "Open"},
    {135, "Paste"},
    {136, "Find"},
    {137, "Cut"},
    {138, "Help"},
    {140, "LaunchApp2"}, // calculator
    {142, "Sleep"},
    {143, "WakeUp"},
    {155, "LaunchMail"},
    {156, "BrowserFavorites"},
    {157, "LaunchApp1"}, // my computer
    {158, "BrowserBack"},
    {159, "BrowserForward"},
    {161, "Eject"},
    {163, "MediaTrackNext"},
    {164, "MediaPlayPause"},
    {165, "MediaTrackPrevious"},
    {166, "MediaStop"},
    {172, "BrowserHome"},
    {173, "BrowserRefresh"},
    {183, "F13"},
    {184, "F14"},
    {185, "F15"},
    {186, "F16"},
    {187, "F17"},
    {188, "F18"},
    {189, "F19"},
    {190, "F20"},
    {191, "F21"},
    {192, "F22"},
    {193, "F23"},
    {194, "F24"},
    {217, "BrowserSearch"},
    {226, "MediaSelect"},
};

// X11 (and XKB) key codes are the evdev codes moved up by 8, so that the first usable one is 8.
constexpr quint32 kXkbOffset = 8;

// Older names of the logo keys that some platforms and stored macros still use.
const QHash<QString, quint32> &aliasCodes() {
    // Aliases serve the way from name to code: a stored OSLeft gives 125, while 125 itself is
    // named MetaLeft.
    static const QHash<QString, quint32> aliases = {{QStringLiteral("OSLeft"), 125}, {QStringLiteral("OSRight"), 126}};
    return aliases;
}

// Both directions of the table. A code has one name in names, while codes may hold two names for
// one code because it also takes the aliases.
struct EvdevTables {
    QHash<quint32, QString> names;
    QHash<QString, quint32> codes;
};

const EvdevTables &evdevTables() {
    // The lambda fills both tables on the first call; initialising a local static is thread-safe,
    // and later calls share the result by reference.
    static const EvdevTables tables = [] {
        EvdevTables t;
        for (const EvdevName &entry : kEvdevNames) {
            const QString name = QString::fromLatin1(entry.name);
            t.names.insert(entry.code, name);
            t.codes.insert(name, entry.code);
        }
        for (auto it = aliasCodes().cbegin(); it != aliasCodes().cend(); ++it)
            t.codes.insert(it.key(), it.value());
        return t;
    }();
    return tables;
}

// How a platform's scan code is to be read: as an evdev code, as one moved up by 8, or not at all.
// The same number means different keys: 38 is KeyL as an evdev code, but KeyA as an XKB code,
// since 38 - 8 = 30.
enum class ScanCodeKind { Evdev, Xkb, Unknown };

// Wayland is matched by prefix, which also covers names such as wayland-egl.
ScanCodeKind scanCodeKind(const QString &platformName) {
    // xcb reports X11 key codes. The Wayland client reports the XKB key code too: it adds 8 to the
    // evdev code the compositor sends before handing the key to Qt.
    if (platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland")))
        return ScanCodeKind::Xkb;
    // The evdev keyboard handler of the framebuffer platforms passes the kernel's code unchanged;
    // offscreen and minimal have no keyboard of their own and are driven with the same codes.
    static const QStringList evdevPlatforms = {QStringLiteral("eglfs"), QStringLiteral("linuxfb"),
                                               QStringLiteral("offscreen"), QStringLiteral("minimal")};
    if (evdevPlatforms.contains(platformName))
        return ScanCodeKind::Evdev;
    // On a platform not listed a guess could name the wrong key, so the scan code is left unused
    // and fromEvent() goes by the Qt key.
    return ScanCodeKind::Unknown;
}

// Names a key that carries the keypad modifier. Such a key reports its digit or, with Num Lock
// off, a navigation key, so both lead to one name: Key_7 and Key_Home give Numpad7. A key not
// listed gives an empty string.
QString keypadName(int key) {
    switch (key) {
    case Qt::Key_0:
    case Qt::Key_Insert:
        return QStringLiteral("Numpad0");
    case Qt::Key_1:
    case Qt::Key_End:
        return QStringLiteral("Numpad1");
    case Qt::Key_2:
    case Qt::Key_Down:
        return QStringLiteral("Numpad2");
    case Qt::Key_3:
    case Qt::Key_PageDown:
        return QStringLiteral("Numpad3");
    case Qt::Key_4:
    case Qt::Key_Left:
        return QStringLiteral("Numpad4");
    case Qt::Key_5:
    // The middle key has no navigation function and reports Clear when Num Lock is off.
    case Qt::Key_Clear:
        return QStringLiteral("Numpad5");
    case Qt::Key_6:
    case Qt::Key_Right:
        return QStringLiteral("Numpad6");
    case Qt::Key_7:
    case Qt::Key_Home:
        return QStringLiteral("Numpad7");
    case Qt::Key_8:
    case Qt::Key_Up:
        return QStringLiteral("Numpad8");
    case Qt::Key_9:
    case Qt::Key_PageUp:
        return QStringLiteral("Numpad9");
    case Qt::Key_Period:
    case Qt::Key_Delete:
        return QStringLiteral("NumpadDecimal");
    case Qt::Key_Comma:
        return QStringLiteral("NumpadComma");
    // Key_Return counts too, since the modifier has already placed the key on the keypad.
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return QStringLiteral("NumpadEnter");
    case Qt::Key_Plus:
        return QStringLiteral("NumpadAdd");
    case Qt::Key_Minus:
        return QStringLiteral("NumpadSubtract");
    case Qt::Key_Asterisk:
        return QStringLiteral("NumpadMultiply");
    case Qt::Key_Slash:
        return QStringLiteral("NumpadDivide");
    case Qt::Key_Equal:
        return QStringLiteral("NumpadEqual");
    default:
        return QString();
    }
}

// Qt keys of the main block, with the shifted symbols of a US layout on the key that types them.
const QHash<int, QString> &mainBlockNames() {
    // Several Qt keys may share a name, as Key_1 and Key_Exclam both give Digit1. On layouts other
    // than US a symbol may sit on another key, so the name is then an approximation of the
    // physical key.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> t;
        // The loops rely on Qt numbering these keys consecutively: Key_C is 2 after Key_A and
        // gives KeyC, Key_F13 is 12 after Key_F1 and gives F13.
        for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
            t.insert(k, QStringLiteral("Key") + QChar(u'A' + (k - Qt::Key_A)));
        for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
            t.insert(k, QStringLiteral("Digit") + QChar(u'0' + (k - Qt::Key_0)));
        for (int k = Qt::Key_F1; k <= Qt::Key_F24; ++k)
            t.insert(k, QStringLiteral("F") + QString::number(k - Qt::Key_F1 + 1));
        // Key_Shift, Key_Control, Key_Alt and Key_Meta do not tell their side, so the left key is
        // assumed. Symbols that the keypad has too get their main-block name here, because
        // fromQtKey() asks keypadName() first when the keypad modifier is set.
        const std::pair<int, const char *> fixed[] = {
            {Qt::Key_Exclam, "Digit1"},
            {Qt::Key_At, "Digit2"},
            {Qt::Key_NumberSign, "Digit3"},
            {Qt::Key_Dollar, "Digit4"},
            {Qt::Key_Percent, "Digit5"},
            {Qt::Key_AsciiCircum, "Digit6"},
            {Qt::Key_Ampersand, "Digit7"},
            {Qt::Key_Asterisk, "Digit8"},
            {Qt::Key_ParenLeft, "Digit9"},
            {Qt::Key_ParenRight, "Digit0"},
            {Qt::Key_Minus, "Minus"},
            {Qt::Key_Underscore, "Minus"},
            {Qt::Key_Equal, "Equal"},
            {Qt::Key_Plus, "Equal"},
            {Qt::Key_BracketLeft, "BracketLeft"},
            {Qt::Key_BraceLeft, "BracketLeft"},
            {Qt::Key_BracketRight, "BracketRight"},
            {Qt::Key_BraceRight, "BracketRight"},
            {Qt::Key_Backslash, "Backslash"},
            {Qt::Key_Bar, "Backslash"},
            {Qt::Key_Semicolon, "Semicolon"},
            {Qt::Key_Colon, "Semicolon"},
            {Qt::Key_Apostrophe, "Quote"},
            {Qt::Key_QuoteDbl, "Quote"},
            {Qt::Key_QuoteLeft, "Backquote"},
            {Qt::Key_AsciiTilde, "Backquote"},
            {Qt::Key_Comma, "Comma"},
            {Qt::Key_Less, "Comma"},
            {Qt::Key_Period, "Period"},
            {Qt::Key_Greater, "Period"},
            {Qt::Key_Slash, "Slash"},
            {Qt::Key_Question, "Slash"},
            {Qt::Key_Space, "Space"},
            {Qt::Key_Escape, "Escape"},
            {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backtab, "Tab"},
            {Qt::Key_Backspace, "Backspace"},
            {Qt::Key_Return, "Enter"},
            {Qt::Key_Enter, "NumpadEnter"},
            {Qt::Key_Insert, "Insert"},
            {Qt::Key_Delete, "Delete"},
            {Qt::Key_Pause, "Pause"},
            {Qt::Key_Print, "PrintScreen"},
            {Qt::Key_SysReq, "PrintScreen"},
            {Qt::Key_Home, "Home"},
            {Qt::Key_End, "End"},
            {Qt::Key_Left, "ArrowLeft"},
            {Qt::Key_Up, "ArrowUp"},
            {Qt::Key_Right, "ArrowRight"},
            {Qt::Key_Down, "ArrowDown"},
            {Qt::Key_PageUp, "PageUp"},
            {Qt::Key_PageDown, "PageDown"},
            {Qt::Key_CapsLock, "CapsLock"},
            {Qt::Key_NumLock, "NumLock"},
            {Qt::Key_ScrollLock, "ScrollLock"},
            {Qt::Key_Menu, "ContextMenu"},
            {Qt::Key_Help, "Help"},
            {Qt::Key_Shift, "ShiftLeft"},
            {Qt::Key_Control, "ControlLeft"},
            {Qt::Key_Alt, "AltLeft"},
            {Qt::Key_AltGr, "AltRight"},
            {Qt::Key_Meta, "MetaLeft"},
            {Qt::Key_Super_L, "MetaLeft"},
            {Qt::Key_Super_R, "MetaRight"},
            {Qt::Key_VolumeMute, "AudioVolumeMute"},
            {Qt::Key_VolumeDown, "AudioVolumeDown"},
            {Qt::Key_VolumeUp, "AudioVolumeUp"},
        };
        for (const auto &[key, name] : fixed)
            t.insert(key, QString::fromLatin1(name));
        return t;
    }();
    return names;
}

} // namespace

// The scan code comes first because it names the physical key whatever the layout: evdev code 16
// is KeyQ even where that key types an A. A scan code of 0 finds no name on any platform and leads
// to the Qt key.
QString KeyCodeNames::fromEvent(const QKeyEvent &event) {
    const QString name = fromNativeScanCode(QGuiApplication::platformName(), event.nativeScanCode());
    return name.isEmpty() ? fromQtKey(event.key(), event.modifiers()) : name;
}

// Empty for an unknown platform as well as for a code without a name, so the caller needs one
// check.
QString KeyCodeNames::fromNativeScanCode(const QString &platformName, quint32 scanCode) {
    switch (scanCodeKind(platformName)) {
    case ScanCodeKind::Evdev:
        return fromEvdev(scanCode);
    case ScanCodeKind::Xkb:
        return fromX11(scanCode);
    case ScanCodeKind::Unknown:
        break;
    }
    return QString();
}

QString KeyCodeNames::fromEvdev(quint32 evdevCode) {
    return evdevTables().names.value(evdevCode);
}

QString KeyCodeNames::fromX11(quint32 x11Code) {
    // Codes below 8 have no evdev counterpart, and the unsigned subtraction would wrap: 3 - 8
    // gives 4294967291.
    if (x11Code < kXkbOffset)
        return QString();
    return fromEvdev(x11Code - kXkbOffset);
}

// Accepts the aliases too. An unknown name gives 0, which no row of the table uses, so 0 can be
// read as not found.
quint32 KeyCodeNames::evdevOf(const QString &code) {
    return evdevTables().codes.value(code);
}

// Key_Plus gives NumpadAdd with the keypad modifier and Equal without it. A key that keypadName()
// does not know, such as Key_NumLock, goes on to the main table; one found in neither gives an
// empty string.
QString KeyCodeNames::fromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        const QString name = keypadName(key);
        if (!name.isEmpty())
            return name;
    }
    return mainBlockNames().value(key);
}

} // namespace kv20
