#pragma once

#include <QString>

class QKeyEvent;

namespace kv20 {

// Names a physical key by its W3C UI Events `code` value ("KeyA", "ShiftLeft", "Numpad0" ...), the
// names macros store. Qt reports the key's native scan code; on Linux that is the evdev key code
// (eglfs, linuxfb, offscreen) or the X11/XKB key code (xcb, Wayland), which is the evdev code plus
// 8. Where the scan code is unknown the name comes from the Qt key instead, which cannot tell left
// from right or the number pad from the main block.
class KeyCodeNames {
public:
    // The name of the key pressed or released in `event`; empty when it cannot be named.
    static QString fromEvent(const QKeyEvent &event);
    // The name of a native scan code as the named Qt platform reports it; empty when the code or
    // the platform is unknown.
    static QString fromNativeScanCode(const QString &platformName, quint32 scanCode);
    // The name of a Linux evdev key code; empty when it has none.
    static QString fromEvdev(quint32 evdevCode);
    // The name of an X11 key code (evdev + 8); empty when it has none.
    static QString fromX11(quint32 x11Code);
    // The evdev key code of a name; 0 when the table has none. Tests use it to build events.
    static quint32 evdevOf(const QString &code);
    // The name from the Qt key (Qt::Key) and modifiers alone: left-hand modifiers, main-block digits.
    static QString fromQtKey(int key, Qt::KeyboardModifiers modifiers);
};

} // namespace kv20
