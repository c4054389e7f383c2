/*
 * Runs one kv20ctl command from its arguments to its exit status. run() parses and checks the
 * arguments, installs the device platform, prepares the store and the language, and hands over to
 * dispatch(), which picks the command's coroutine. list() looks at the registry alone, while
 * info() first goes through connect(), which creates the device context it then reads. Results go
 * to m_out and complaints to m_err. The platform, trace sink and context set up on the way are
 * shared state that the destructor takes down again, and a failed store write can still turn a
 * successful command into an error at the end.
 */
#include "cli/CtlApp.h"

#include "cli/TerminalText.h"

#include "common/JsonText.h"
#include "common/Version.h"
#include "context/DeviceContext.h"
#include "device/HidDevice.h"
#include "device/HidRegistry.h"
#include "device/PlatformFactory.h"
#include "device/ProductCatalog.h"
#include "device/Wire.h"
#include "i18n/LanguageService.h"
#include "i18n/LanguageTable.h"
#include "profiles/ProfileNames.h"
#include "protocol/MouseApi.h"
#include "protocol/MouseRules.h"
#include "storage/KeyValueStore.h"

#include <QCoreApplication>

namespace kv20 {

namespace {
// Any mode that is not wired is reported as the receiver's radio link.
QString people(const QString &connectMode) {
    return MouseRules::isWired(connectMode) ? QStringLiteral("wired") : QStringLiteral("2.4 GHz");
}

// run() refuses a command that is not in this list, and dispatch() relies on that: it compares the
// other names and treats what is left as reset. A name added here without its own branch there
// would therefore reset the mouse.
const QStringList kCommands{QStringLiteral("list"), QStringLiteral("info"),    QStringLiteral("set"),
                            QStringLiteral("key"),  QStringLiteral("profile"), QStringLiteral("macro"),
                            QStringLiteral("reset")};
} // namespace

// The streams are used for the whole life of the object, so they must outlive it.
CtlApp::CtlApp(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

// The context goes first, while the platform its devices come from still exists. The trace sink is
// removed because it holds the address of the error stream. The registry has a bare pointer to the
// platform, so it is cleared before m_platform is destroyed, but only if it still points to this
// object's platform and not to one installed later.
CtlApp::~CtlApp() {
    m_context.reset();
    HidDevice::setTraceSink(nullptr);
    if (HidRegistry::instance().platform() == m_platform.get())
        HidRegistry::instance().setPlatform(nullptr);
}

// The chained arg() calls fill the placeholders by number, not by their place in the text: the
// first call fills %1, which stands far down at --lang, the second %2 in the 'list' entry. A new
// placeholder therefore needs the next free number and its arg() at the matching position in the
// chain.
QString CtlApp::helpText() {
    return QStringLiteral("Usage: kv20ctl [options] <command> [arguments]\n"
                          "\n"
                          "Configures the Gaming Mouse KV20 over its vendor HID interface. Changes are stored in the\n"
                          "active profile, as the window stores them, and written to the mouse at once.\n"
                          "\n"
                          "Commands:\n"
                          "  list                   List every HID device with the mouse's vendor interface (usage\n"
                          "                         page %2, usage %3): vendor id, product id, product name,\n"
                          "                         hidraw path and whether this user may open it.\n"
                          "  info                   Connect to the first device (cable before receiver) and show its\n"
                          "                         product, connection, firmware, battery, buttons and settings.\n"
                          "  set FIELD=VALUE ...    Change settings fields, e.g. 'set report_rate=2 dpi3_value=1600';\n"
                          "                         every value is checked before anything is written. dpi_flag is\n"
                          "                         kept in the profile only; the mouse has no place for it.\n"
                          "  key N ACTION           Assign button N (1-5; 0 is the left button and cannot change).\n"
                          "                         ACTION is a function as the window names it in English or as the\n"
                          "                         key tables name it ('Volume +', 'volumeUp', 'Ctrl + C', 'A',\n"
                          "                         'DPI +'), or four numbers 'type,code1,code2,code3' (a macro is\n"
                          "                         %4,N,0,MODE with N its position, 0-%5).\n"
                          "  profile list           The stored profiles of the connected product.\n"
                          "  profile switch NAME    Make a profile active and load it into the mouse; one that\n"
                          "                         changes the left button or holds a value beyond its byte is\n"
                          "                         refused before anything is sent.\n"
                          "  profile create NAME    Add a copy of the active profile under NAME, not active; the\n"
                          "                         name must be one the window would take.\n"
                          "  profile rename NAME NEW\n"
                          "                         Give a profile other than the built-in one a new name.\n"
                          "  profile export NAME FILE\n"
                          "                         Write a profile to a file that 'profile import' takes back.\n"
                          "  profile import FILE    Add the profile of an exported file (same product only); it\n"
                          "                         must hold a name the window would take, the six buttons (the\n"
                          "                         left one at its factory function, the others functions the\n"
                          "                         mouse knows) and every settings field the mouse takes, each in\n"
                          "                         its range (light_mode, dpi_flag and move_light_flag may be\n"
                          "                         absent).\n"
                          "  macro list             The stored macros of the connected product.\n"
                          "  macro upload [FILE]    Compile the stored macros (or a JSON file of macros in the\n"
                          "                         stored format) into the macro memory and write it.\n"
                          "  macro dump             Read the mouse's macro memory back and print it as hex.\n"
                          "  reset                  Restore the mouse's factory settings and buttons.\n"
                          "\n"
                          "Options:\n"
                          "  --json                 (info, profile list, macro list) Print JSON for programs. info\n"
                          "                         prints one object: productName, displayName, connectMode,\n"
                          "                         connectStatus, version, battery, keys, config.\n"
                          "  --lang=CODE            Language of names: %1 (default: the language\n"
                          "                         chosen in the window).\n"
                          "  --virtual=KIND[,FAULT...]\n"
                          "                         Use the built-in virtual mouse instead of hardware; KIND is\n"
                          "                         cable, dongle or both. FAULTs make it misbehave, to see how the\n"
                          "                         program copes: silent (answers nothing), mute-writes (answers\n"
                          "                         queries but ignores every command that changes the mouse),\n"
                          "                         fail-writes (commands that change the mouse cannot be written),\n"
                          "                         latency=MS (every answer MS milliseconds late),\n"
                          "                         corrupt-macro[=ADDRESS] (the macro memory keeps one byte wrong).\n"
                          "  --trace                Write every report on the wire to standard error: '> ' and the\n"
                          "                         %6-byte output frame (report id first), or '< ' and an input\n"
                          "                         report's payload, as lower-case hex.\n"
                          "  --verbose              Write the program's debug lines to standard error.\n"
                          "  --version              Show the version.\n"
                          "  -h, --help             Show this help.\n"
                          "\n"
                          "set, key, reset, 'profile switch' and 'macro upload' read back what they wrote and\n"
                          "succeed only when the mouse holds it; otherwise they name on one line what it does not\n"
                          "hold and exit with 3.\n"
                          "Files are read only when they are regular files of at most 1 MiB.\n"
                          "\n"
                          "Exit status: 0 success, 1 no device, 2 refused input, 3 device error (or a change that\n"
                          "could not be saved or written to a file).\n")
        .arg(LanguageTable::codeList())
        .arg(wire::kUsagePage)
        .arg(wire::kUsage)
        .arg(wire::keyType::kMacro)
        .arg(MouseRules::kMaxMacros - 1)
        .arg(wire::kFrameSize);
}

QString CtlApp::udevInstallCommand() {
    return HidRegistry::accessCommand();
}

// Writes the message and returns the exit status in one step, so that callers can leave with
// co_return usage(...).
int CtlApp::usage(const QString &message) {
    m_err << "kv20ctl: " << message << '\n';
    return Usage;
}

// m_platform keeps ownership and the registry gets a plain pointer, which the destructor takes
// back. On failure neither is changed, and the caller reports the error.
Status CtlApp::setUpPlatform(const QString &virtualPreset) {
    auto created = PlatformFactory::create(virtualPreset);
    if (!created.ok())
        return created.failure();
    m_platform = std::move(created.value());
    HidRegistry::instance().setPlatform(m_platform.get());
    return success();
}

// Options may stand before, between or after the other arguments: the first argument that is no
// option becomes the command, the rest its operands in the order given. Help and version end the
// run as soon as they are met, so "--help --foo" prints the help, while "--foo --help" is refused
// for the unknown option. When --lang or --virtual is repeated, the last one counts. The checks
// that need no device come before the platform is set up.
QCoro::Task<int> CtlApp::run(QStringList args) {
    Options o;
    for (const QString &arg : args) {
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help") || arg == QLatin1String("help")) {
            m_out << helpText();
            co_return Ok;
        } else if (arg == QLatin1String("--version")) {
            m_out << QStringLiteral("kv20ctl %1\n").arg(QStringLiteral(KV20_VERSION));
            co_return Ok;
        } else if (arg == QLatin1String("--json")) {
            o.json = true;
        } else if (arg == QLatin1String("--trace")) {
            o.trace = true;
        } else if (arg == QLatin1String("--verbose")) {
            // Read by main() before the run: the logging rules are set before anything logs.
        } else if (arg.startsWith(QLatin1String("--virtual="))) {
            // 10 is the length of "--virtual=", so "--virtual=dongle,silent" leaves
            // "dongle,silent".
            o.virtualPreset = arg.mid(10);
        } else if (arg == QLatin1String("--virtual")) {
            o.virtualPreset = QStringLiteral("cable");
        } else if (arg.startsWith(QLatin1String("--lang="))) {
            o.lang = arg.mid(7);
        } else if (arg.startsWith(QLatin1String("--"))) {
            // Only a double dash marks an unknown option. Text such as "-x" falls through and is
            // taken as the command or an operand.
            co_return usage(QStringLiteral("unknown option '%1'\nTry 'kv20ctl --help'.").arg(arg));
        } else if (o.command.isEmpty()) {
            o.command = arg;
        } else {
            o.operands.append(arg);
        }
    }
    // Without a command the help goes to the error stream with a failing status, whereas a
    // requested help goes to the output and succeeds.
    if (o.command.isEmpty()) {
        m_err << helpText();
        co_return Usage;
    }
    if (!kCommands.contains(o.command))
        co_return usage(QStringLiteral("unknown command '%1'\nTry 'kv20ctl --help'.").arg(o.command));
    // These three commands are called without their operands, so a stray argument has to be caught
    // here or it would be dropped silently.
    if ((o.command == QLatin1String("list") || o.command == QLatin1String("info") ||
         o.command == QLatin1String("reset")) &&
        !o.operands.isEmpty())
        co_return usage(QStringLiteral("unexpected argument '%1'\nTry 'kv20ctl --help'.").arg(o.operands.first()));
    if (!o.lang.isEmpty() && !LanguageTable::find(o.lang))
        co_return usage(QStringLiteral("--lang takes %1, not '%2'").arg(LanguageTable::codeList(), o.lang));
    if (const Status platform = setUpPlatform(o.virtualPreset); !platform.ok())
        co_return usage(QStringLiteral("--virtual: %1").arg(platform.error()));
    if (o.trace) {
        // The sink may be called after this coroutine has ended, so it captures the stream's
        // address by value and not a reference to a local variable.
        QTextStream *err = &m_err;
        HidDevice::setTraceSink([err](const QString &line) {
            *err << line << '\n';
            // Flushed line by line, so that the trace is visible up to the last report even if the
            // program then hangs or is stopped.
            err->flush();
        });
    }
    // Commands that only read leave the store as it is, even the synchronisation of the active
    // profile with what the mouse holds.
    KeyValueStore &store = KeyValueStore::instance();
    // Applying the stored language stores it when none is: the window's business, not kv20ctl's.
    store.setReadOnly(true);
    m_language = &LanguageService::instance();
    // This has to come after the language service was fetched. For a command that changes
    // something it opens the store for writing; for the others the store stays read-only through
    // the whole run.
    store.setReadOnly(isReadOnly(o));
    if (!o.lang.isEmpty())
        m_language->setSessionLanguage(o.lang);

    // A command reports its own outcome, but a write to the store may fail without the command
    // noticing, so the store is asked once more afterwards. Such a failure turns Ok into
    // DeviceError; a status that already tells of an error is kept, since it names the earlier
    // problem.
    const int code = co_await dispatch(o);
    if (!store.hasFailedWrite())
        co_return code;
    m_err << "kv20ctl: the change could not be saved in " << store.filePath() << ": " << store.lastError() << '\n';
    m_err.flush();
    co_return code == Ok ? DeviceError : code;
}

// Decides from the command and its first operand, which is an empty string when there is none. A
// bare "macro" counts as reading, a bare "profile" does not. A new subcommand that only reads must
// be added here, otherwise it runs with a writable store.
bool CtlApp::isReadOnly(const Options &o) {
    const QString sub = o.operands.value(0);
    return o.command == QLatin1String("list") || o.command == QLatin1String("info") ||
           (o.command == QLatin1String("profile") &&
            (sub == QLatin1String("list") || sub == QLatin1String("export"))) ||
           (o.command == QLatin1String("macro") &&
            (sub.isEmpty() || sub == QLatin1String("list") || sub == QLatin1String("dump")));
}

// Takes the options by value, so that the coroutine has its own copy while it is suspended.
QCoro::Task<int> CtlApp::dispatch(Options o) {

    if (o.command == QLatin1String("list"))
        co_return co_await list();
    if (o.command == QLatin1String("info"))
        co_return co_await info(o.json);
    if (o.command == QLatin1String("set"))
        co_return co_await set(o.operands);
    if (o.command == QLatin1String("key"))
        co_return co_await key(o.operands);
    // The parser took --json out of the operands. For profile and macro it is put back at the end,
    // where it leaves the subcommand in first place: "--json profile list" arrives as "list",
    // "--json". info gets it as a flag instead.
    QStringList operands = o.operands;
    if (o.json)
        operands.append(QLatin1String("--json"));
    if (o.command == QLatin1String("profile"))
        co_return co_await profile(operands);
    if (o.command == QLatin1String("macro"))
        co_return co_await macro(operands);
    co_return co_await reset();
}

// Needs no connection, so it also shows devices this user may not open. Those do not make the
// command fail: NoDevice is returned only when nothing matches at all.
QCoro::Task<int> CtlApp::list() {
    const QList<PlatformHidDevice *> matching = HidRegistry::instance().visibleDevices();
    if (matching.isEmpty()) {
        m_err << "No Gaming Mouse KV20 found: no HID device with the vendor interface (usage page " << wire::kUsagePage
              << ", usage " << wire::kUsage << ").\n";
        co_return NoDevice;
    }
    bool anyDenied = false;
    for (auto *device : matching) {
        const auto &info = device->info();
        // Ids are printed as four hexadecimal digits with leading zeros. The three strings go in
        // through a single arg() call, which replaces its placeholders in one pass, so a product
        // name containing "%4" is printed as it is. Name and path are escaped for the terminal.
        m_out << QStringLiteral("%1:%2  %3  %4  %5\n")
                     .arg(info.vendorId.value_or(-1), 4, 16, QLatin1Char('0'))
                     .arg(info.productId.value_or(-1), 4, 16, QLatin1Char('0'))
                     .arg(TerminalText::escaped(
                              normalizeProductName(info.productName).value_or(QStringLiteral("(no name)"))),
                          TerminalText::escaped(info.path),
                          info.canOpen ? QStringLiteral("ok") : QStringLiteral("no access"));
        // The same ids in decimal: 1234 in the line above is 4660 here.
        m_out << QStringLiteral("    vendor id %1, product id %2\n")
                     .arg(info.vendorId.value_or(-1))
                     .arg(info.productId.value_or(-1));
        if (!info.canOpen) {
            // Only noted here, so that the advice on the udev rule appears once after the list and
            // not under each denied device.
            anyDenied = true;
            m_out << "    cannot open " << info.path << ": " << info.accessError << '\n';
        }
    }
    if (anyDenied)
        m_out << "To give the logged-in user access, install the udev rule:\n    " << udevInstallCommand() << '\n';
    co_return Ok;
}

// Separates a connection attempt that failed from one that found nothing to open. Both write their
// own message and return false, so the caller adds none and just leaves. The context is created
// with m_language, which run() sets before any command starts, and stays in m_context for the
// command to use after a true result.
QCoro::Task<bool> CtlApp::connect() {
    m_context = std::make_unique<DeviceContext>(nullptr, nullptr, m_language);
    auto connected = co_await m_context->connectMouse(kVendorInterface, QString());
    if (!connected.ok()) {
        m_err << "kv20ctl: connecting failed: " << connected.error() << '\n';
        co_return false;
    }
    if (!connected.value()) {
        m_err << "No Gaming Mouse KV20 found that this user may open. 'kv20ctl list' shows every device.\n";
        co_return false;
    }
    co_return true;
}

QString CtlApp::displayKeyName(const QString &keyName) const {
    return m_language->t(keyName);
}

QString CtlApp::displayProfileName(const QString &name) const {
    return ProfileNames::displayName(name, *m_language);
}

// Connects, then prints the same state of the context either as one JSON object or as aligned
// text. Missing battery or settings do not make it fail; they appear as null in JSON and as a
// remark in the text.
QCoro::Task<int> CtlApp::info(bool json) {
    if (!co_await connect())
        co_return NoDevice;
    DeviceContext &c = *m_context;
    const CatalogEntry product = ProductCatalog::findProduct(c.deviceName());
    // The context starts at 0 and keeps it when the mouse reports no battery.
    const bool batteryKnown = c.battery() > 0;

    if (json) {
        JsonObjectText object;
        object.add(QStringLiteral("productName"), c.deviceName())
            .add(QStringLiteral("displayName"), product.displayName)
            .add(QStringLiteral("connectMode"), c.connectMode())
            .add(QStringLiteral("connectStatus"), c.mouseStatus())
            .add(QStringLiteral("version"), c.deviceVersion());
        // The key is written in both cases, so a program reading the output finds "battery" as an
        // object or as null. addRaw() takes text that is already JSON, as for keys and config
        // below.
        if (batteryKnown)
            object.addRaw(QStringLiteral("battery"), JsonObjectText()
                                                         .add(QStringLiteral("battery_value"), c.battery())
                                                         .add(QStringLiteral("charge_flag"), c.chargeFlag())
                                                         .text());
        else
            object.addRaw(QStringLiteral("battery"), QStringLiteral("null"));
        // Works on a copy, so that the translated names go into the output and the context's own
        // keys keep the names of the key tables.
        QList<MouseKey> keys = c.mouseKeys();
        for (auto &k : keys)
            k.keyName = displayKeyName(k.keyName);
        object.addRaw(QStringLiteral("keys"), MouseKey::listToJsonText(keys));
        object.addRaw(QStringLiteral("config"),
                      c.mouseConfigInfo() ? c.mouseConfigInfo()->toJsonText() : QStringLiteral("null"));
        m_out << object.text() << '\n';
        co_return Ok;
    }

    // Pads the label to 16 characters: "Product" gets 9 spaces after it. A longer label would not
    // be cut but would push its value to the right.
    auto row = [&](const QString &label, const QString &value) { m_out << label.leftJustified(16) << value << '\n'; };
    row(QStringLiteral("Product"), TerminalText::escaped(c.deviceName()));
    row(QStringLiteral("Display name"), product.displayName);
    row(QStringLiteral("Connection"), QStringLiteral("%1 (%2)").arg(c.connectMode(), people(c.connectMode())));
    row(QStringLiteral("Status"), QString::number(c.mouseStatus()));
    row(QStringLiteral("Firmware"), c.deviceVersion());
    // In "%1%, %2" the second percent sign is followed by a comma and so is no placeholder: 85 and
    // a set charge flag give "85%, charging".
    row(QStringLiteral("Battery"),
        batteryKnown ? QStringLiteral("%1%, %2")
                           .arg(c.battery())
                           .arg(c.chargeFlag() ? QStringLiteral("charging") : QStringLiteral("not charging"))
                     : QStringLiteral("unknown (the mouse did not report it)"));
    // An empty list must be caught before at(), which requires a valid index; the row then has no
    // value.
    const ProfileList &profiles = c.profile()->profiles();
    row(QStringLiteral("Profile"),
        profiles.isEmpty() ? QString() : TerminalText::escaped(displayProfileName(profiles.at(c.profileIndex()).name)));
    m_out << "Buttons\n";
    // The name is escaped before it is padded, so that the 20 columns count the characters really
    // printed. The four numbers are in the order that 'key N' accepts as "type,code1,code2,code3".
    for (const MouseKey &k : c.mouseKeys())
        m_out << QStringLiteral("  %1  %2  (%3, %4, %5, %6)\n")
                     .arg(k.index)
                     .arg(TerminalText::escaped(displayKeyName(k.keyName)).leftJustified(20))
                     .arg(k.action.type)
                     .arg(k.action.code1)
                     .arg(k.action.code2)
                     .arg(k.action.code3);
    m_out << "Settings\n";
    // Each entry of the field table carries a pointer to its member, so a field added to the table
    // appears here without further code. The test is for presence, not value: a field holding 0 is
    // printed, one that is not set is skipped.
    if (const auto &config = c.mouseConfigInfo()) {
        for (const auto &field : MouseConfig::fields())
            if (const auto &v = (*config).*field.member)
                m_out << "  " << QString::fromLatin1(field.name).leftJustified(16) << *v << '\n';
    } else {
        m_out << "  (the mouse did not answer)\n";
    }
    co_return Ok;
}

} // namespace kv20
