/*
 * Checks, row by row, that KeyCodeNames turns evdev codes, X11 codes, platform scan codes and Qt
 * keys into web key code names, and names back into evdev codes. A slot ending in _data fills a
 * table, and Qt Test runs the slot of the same name once for each row, fetching the values by
 * column name. The plain code lookups come first, then the numbering used on a platform, then the
 * guess from a Qt key; fromEvent puts these together on real QKeyEvent objects. The class keeps no
 * state between slots, but fromEvent needs the offscreen platform.
 */
#include "protocol/KeyTables.h"
#include "ui/macros/KeyCodeNames.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSet>
#include <QTest>

using namespace kv20;

namespace {

// The logo keys have an older second name; a key is reported under its current name.
QString currentName(const QString &code) {
    // An evdev code gives back one name, so OSLeft, which shares its code with MetaLeft, would
    // fail the round trip without this step. Other codes pass through unchanged.
    if (code == QLatin1String("OSLeft"))
        return QStringLiteral("MetaLeft");
    if (code == QLatin1String("OSRight"))
        return QStringLiteral("MetaRight");
    return code;
}

} // namespace

class TestKeyCodeNames : public QObject {
    Q_OBJECT
private slots:
    // Every key a macro can hold (it has a HID usage or a tile label) can be recorded: the table
    // has a kernel code for it, and both the evdev and the X11 code of that key give its name back.
    void everyTableCodeRoundTrips_data() {
        QTest::addColumn<QString>("code");
        // A set, so a code held by both tables gives one row and not two with the same tag.
        QSet<QString> codes;
        for (auto it = KeyTables::webCodeUsages().cbegin(); it != KeyTables::webCodeUsages().cend(); ++it)
            codes.insert(it.key());
        for (auto it = KeyTables::webCodeLabels().cbegin(); it != KeyTables::webCodeLabels().cend(); ++it)
            codes.insert(it.key());
        // An empty or cut-down table would leave little or nothing to test. These two codes must
        // be there, so such a table fails here.
        QVERIFY(codes.contains(QStringLiteral("KeyA")));
        QVERIFY(codes.contains(QStringLiteral("NumpadComma")));
        for (const QString &code : codes)
            QTest::newRow(qPrintable(code)) << code;
    }
    void everyTableCodeRoundTrips() {
        QFETCH(QString, code);
        const quint32 evdev = KeyCodeNames::evdevOf(code);
        // 0 is the answer for an unknown name. Stopping here keeps the comparisons below from
        // running on 0 and 8.
        QVERIFY2(evdev != 0, "no evdev code");
        QCOMPARE(KeyCodeNames::fromEvdev(evdev), currentName(code));
        // X11 key codes are evdev codes plus 8: KeyA is 30 to the kernel and 38 to X11.
        QCOMPARE(KeyCodeNames::fromX11(evdev + 8), currentName(code));
        // The platform name picks the numbering: xcb events carry the X11 code, offscreen ones the
        // bare evdev code. Both must end at the same name.
        QCOMPARE(KeyCodeNames::fromNativeScanCode(QStringLiteral("xcb"), evdev + 8), currentName(code));
        QCOMPARE(KeyCodeNames::fromNativeScanCode(QStringLiteral("offscreen"), evdev), currentName(code));
    }

    // Codes as the kernel and an X server with the evdev keymap (xev) report them: left and right
    // modifiers, digits of the main block against the number pad, and the keys next to them.
    void knownCodes_data() {
        QTest::addColumn<quint32>("evdev");
        QTest::addColumn<quint32>("x11");
        QTest::addColumn<QString>("name");
        // Both numbers are written out, though the second is the first plus 8 (42 and 50), so a
        // wrong offset in the lookup can't be hidden by the same sum here.
        QTest::newRow("left shift") << 42u << 50u << "ShiftLeft";
        QTest::newRow("right shift") << 54u << 62u << "ShiftRight";
        QTest::newRow("left control") << 29u << 37u << "ControlLeft";
        QTest::newRow("right control") << 97u << 105u << "ControlRight";
        QTest::newRow("left alt") << 56u << 64u << "AltLeft";
        QTest::newRow("right alt") << 100u << 108u << "AltRight";
        QTest::newRow("left logo") << 125u << 133u << "MetaLeft";
        QTest::newRow("right logo") << 126u << 134u << "MetaRight";
        QTest::newRow("menu") << 127u << 135u << "ContextMenu";
        QTest::newRow("digit 1") << 2u << 10u << "Digit1";
        QTest::newRow("numpad 1") << 79u << 87u << "Numpad1";
        QTest::newRow("digit 0") << 11u << 19u << "Digit0";
        QTest::newRow("numpad 0") << 82u << 90u << "Numpad0";
        QTest::newRow("enter") << 28u << 36u << "Enter";
        QTest::newRow("numpad enter") << 96u << 104u << "NumpadEnter";
        QTest::newRow("minus") << 12u << 20u << "Minus";
        QTest::newRow("numpad minus") << 74u << 82u << "NumpadSubtract";
        QTest::newRow("slash") << 53u << 61u << "Slash";
        QTest::newRow("numpad slash") << 98u << 106u << "NumpadDivide";
        QTest::newRow("period") << 52u << 60u << "Period";
        QTest::newRow("numpad period") << 83u << 91u << "NumpadDecimal";
        QTest::newRow("escape") << 1u << 9u << "Escape";
        QTest::newRow("A") << 30u << 38u << "KeyA";
        QTest::newRow("Q") << 16u << 24u << "KeyQ";
        QTest::newRow("space") << 57u << 65u << "Space";
        QTest::newRow("arrow up") << 103u << 111u << "ArrowUp";
        QTest::newRow("arrow left") << 105u << 113u << "ArrowLeft";
        QTest::newRow("print") << 99u << 107u << "PrintScreen";
        QTest::newRow("pause") << 119u << 127u << "Pause";
        QTest::newRow("F12") << 88u << 96u << "F12";
        // F13 does not follow F12 by one (88, then 183), so these names can't be worked out as a
        // base code plus the number of the key.
        QTest::newRow("F13") << 183u << 191u << "F13";
        QTest::newRow("ISO key beside left shift") << 86u << 94u << "IntlBackslash";
    }
    void knownCodes() {
        QFETCH(quint32, evdev);
        QFETCH(quint32, x11);
        QFETCH(QString, name);
        QCOMPARE(KeyCodeNames::fromEvdev(evdev), name);
        QCOMPARE(KeyCodeNames::fromX11(x11), name);
        // The names in this table are current ones, so the way back needs no currentName().
        QCOMPARE(KeyCodeNames::evdevOf(name), evdev);
    }

    void unknownCodes_data() {
        QTest::addColumn<quint32>("evdev");
        QTest::addColumn<quint32>("x11");
        // Evdev 0 is reserved by the kernel and also means "no code" in evdevOf(), so it must have
        // no name. 8 is the same code with the X11 offset.
        QTest::newRow("reserved") << 0u << 8u;
        QTest::newRow("gap in the table") << 84u << 92u;
        // The kernel numbers mouse buttons in the same space as keys, from 0x110 on for the usual
        // ones; a key lookup must not name them.
        QTest::newRow("mouse button range") << 0x110u << 0x118u;
        // 7 is less than the offset: in unsigned 32-bit arithmetic 7 - 8 wraps round to
        // 0xffffffff. Neither the low code nor the wrapped one may reach a table entry.
        QTest::newRow("below the X11 offset") << 0xffffffffu << 7u;
        QTest::newRow("zero X11 code") << 0xfffffff0u << 0u;
    }
    void unknownCodes() {
        QFETCH(quint32, evdev);
        QFETCH(quint32, x11);
        // QString compares null and empty as equal, so either one passes as "no name".
        QCOMPARE(KeyCodeNames::fromEvdev(evdev), QString());
        QCOMPARE(KeyCodeNames::fromX11(x11), QString());
    }

    void evdevOfUnknownName() {
        // Names are matched exactly: an empty one, one in the wrong case and one without a side
        // all give 0, not the nearest key.
        QCOMPARE(KeyCodeNames::evdevOf(QString()), 0u);
        QCOMPARE(KeyCodeNames::evdevOf(QStringLiteral("keya")), 0u);
        QCOMPARE(KeyCodeNames::evdevOf(QStringLiteral("Shift")), 0u);
    }

    // The same physical key (A: evdev 30, X11 38) as each Qt platform reports it.
    void platforms_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("name");
        // Under xcb and both Wayland names the code has the X11 offset, so 38 is read as 38 - 8 =
        // 30. The rows from eglfs to minimal hand over 30 as it is.
        QTest::newRow("xcb") << "xcb" << 38u << "KeyA";
        QTest::newRow("wayland") << "wayland" << 38u << "KeyA";
        QTest::newRow("wayland-egl") << "wayland-egl" << 38u << "KeyA";
        QTest::newRow("eglfs") << "eglfs" << 30u << "KeyA";
        QTest::newRow("linuxfb") << "linuxfb" << 30u << "KeyA";
        QTest::newRow("offscreen") << "offscreen" << 30u << "KeyA";
        QTest::newRow("minimal") << "minimal" << 30u << "KeyA";
        // The wrong numbering gives a believable wrong key, not an error: 30 under xcb is evdev
        // 22, which is U.
        QTest::newRow("xcb code 30 is U") << "xcb" << 30u << "KeyU";
        // A platform whose numbering is not known gives an empty name, even for a code that would
        // fit the table.
        QTest::newRow("other platform") << "windows" << 30u << "";
    }
    void platforms() {
        QFETCH(QString, platform);
        QFETCH(quint32, scanCode);
        QFETCH(QString, name);
        QCOMPARE(KeyCodeNames::fromNativeScanCode(platform, scanCode), name);
    }

    void qtKeyFallback_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("name");
        // The type streamed into a row must match its column. A bare Qt::NoModifier is an enum
        // value, not Qt::KeyboardModifiers, hence these two constants and the casts in the rows.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
        QTest::newRow("letter") << int(Qt::Key_Q) << none << "KeyQ";
        QTest::newRow("letter with shift") << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "KeyZ";
        QTest::newRow("digit") << int(Qt::Key_7) << none << "Digit7";
        QTest::newRow("keypad digit") << int(Qt::Key_7) << keypad << "Numpad7";
        // With Num Lock off the keypad's 7 arrives as Home. The keypad modifier alone tells it
        // from the Home key in the next row.
        QTest::newRow("keypad home, num lock off") << int(Qt::Key_Home) << keypad << "Numpad7";
        QTest::newRow("home") << int(Qt::Key_Home) << none << "Home";
        // Qt and the web name these the other way round: Key_Enter is the keypad's key, Key_Return
        // is the web's Enter.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << keypad << "NumpadEnter";
        QTest::newRow("return") << int(Qt::Key_Return) << none << "Enter";
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << "NumpadSubtract";
        QTest::newRow("minus") << int(Qt::Key_Minus) << none << "Minus";
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << keypad << "NumpadAdd";
        // Without the keypad modifier a symbol is traced to the key that types it with Shift on a
        // US layout: + to Equal, and below * to Digit8, ! to Digit1, ) to Digit0.
        QTest::newRow("shifted equal") << int(Qt::Key_Plus) << none << "Equal";
        QTest::newRow("keypad star") << int(Qt::Key_Asterisk) << keypad << "NumpadMultiply";
        QTest::newRow("shifted 8") << int(Qt::Key_Asterisk) << none << "Digit8";
        QTest::newRow("shifted 1") << int(Qt::Key_Exclam) << none << "Digit1";
        QTest::newRow("shifted 0") << int(Qt::Key_ParenRight) << none << "Digit0";
        QTest::newRow("shifted comma") << int(Qt::Key_Less) << none << "Comma";
        QTest::newRow("shifted quote") << int(Qt::Key_QuoteDbl) << none << "Quote";
        // A Qt modifier key does not tell its side, so the left one is assumed. AltGr has a Qt key
        // of its own and gives the right Alt.
        QTest::newRow("shift is the left one") << int(Qt::Key_Shift) << none << "ShiftLeft";
        QTest::newRow("control is the left one") << int(Qt::Key_Control) << none << "ControlLeft";
        QTest::newRow("alt is the left one") << int(Qt::Key_Alt) << none << "AltLeft";
        QTest::newRow("alt gr") << int(Qt::Key_AltGr) << none << "AltRight";
        QTest::newRow("meta is the left one") << int(Qt::Key_Meta) << none << "MetaLeft";
        // Qt reports Shift+Tab as Key_Backtab, which is still the Tab key.
        QTest::newRow("back tab") << int(Qt::Key_Backtab) << none << "Tab";
        QTest::newRow("F1") << int(Qt::Key_F1) << none << "F1";
        QTest::newRow("F24") << int(Qt::Key_F24) << none << "F24";
        // Qt's function keys go on after F24 but the names stop there, so the range must be cut at
        // F24.
        QTest::newRow("F25 has no code") << int(Qt::Key_F25) << none << "";
        QTest::newRow("menu") << int(Qt::Key_Menu) << none << "ContextMenu";
        QTest::newRow("print") << int(Qt::Key_Print) << none << "PrintScreen";
        QTest::newRow("volume up") << int(Qt::Key_VolumeUp) << none << "AudioVolumeUp";
        QTest::newRow("unknown key") << int(Qt::Key_unknown) << none << "";
        // For a letter outside Latin, Qt's key is its Unicode value (0x416 is Cyrillic). It does
        // not tell which physical key was pressed, so there is no name.
        QTest::newRow("non-latin letter") << int(0x416) << none << "";
    }
    void qtKeyFallback() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, name);
        QCOMPARE(KeyCodeNames::fromQtKey(key, modifiers), name);
    }

    // Under the offscreen platform events carry evdev codes; a code the table does not know, or
    // none, leaves the name to the Qt key.
    void fromEvent_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("name");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("right shift by its code")
            << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 54u << "ShiftRight";
        QTest::newRow("right control by its code")
            << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << 97u << "ControlRight";
        // With Num Lock off the middle keypad key arrives as Key_Clear, here without the keypad
        // modifier, so the scan code alone can name it.
        QTest::newRow("numpad 5 by its code, num lock off") << int(Qt::Key_Clear) << none << 76u << "Numpad5";
        // 21 is the place of Y on a US keyboard, where a German layout types Z. The place decides,
        // not the letter.
        QTest::newRow("code wins over the Qt key") << int(Qt::Key_Z) << none << 21u << "KeyY";
        QTest::newRow("no code") << int(Qt::Key_Shift) << none << 0u << "ShiftLeft";
        // 84 is the gap from unknownCodes, so the name comes from Key_2 with the keypad modifier.
        QTest::newRow("unknown code") << int(Qt::Key_2) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 84u
                                      << "Numpad2";
        QTest::newRow("nothing known") << int(Qt::Key_unknown) << none << 0u << "";
    }
    void fromEvent() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(QString, name);
        // The rows hold evdev numbers. Under xcb they would be read 8 too high, so a wrong
        // platform is reported here, before it shows up as odd names.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        // The two zeros are the native virtual key and native modifiers, so a name can come just
        // from the Qt key, the modifiers and the scan code.
        const QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QCOMPARE(KeyCodeNames::fromEvent(press), name);
        // The release must get the name of the press, or the two could not be paired.
        const QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0);
        QCOMPARE(KeyCodeNames::fromEvent(release), name);
    }
};

// Creates the application object that platformName() depends on, then runs the slots. The moc file
// is included after the class because Q_OBJECT stands in a source file, not a header.
QTEST_MAIN(TestKeyCodeNames)
#include "test_keycodenames.moc"
