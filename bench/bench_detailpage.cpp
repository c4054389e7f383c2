// What the detail page costs a person who uses it.
//
// 1. Opening: from the click on a device card (the router's navigation to the device's address)
//    a. to the page painted as soon as it shows the device (connected), and
//    b. to every tab ready: each tab's page filled from the mouse, and the window painted;
//    then switching between the tabs: from the tab's selection to the window painted with it.
//    The virtual mouse answers each command after 1 ms; the figures that count are the times
//    beyond the device's own answers (commands written by then × their measured answer time).
// 2. Dragging the DPI slider for 2 s (a pointer move every 16 ms, as a 60 Hz mouse gives them):
//    nothing may reach the mouse before the release, and the processor time of the drag is given
//    as a share of one core.
//
// 3. The key tab: from a click on a palette function to the selected button's hotspot showing its
//    new name and the window painted (goal: within one 60 Hz frame), and then the tab at rest: the
//    timer events and processor time of 2 s in which nothing happens (goal: no wake-up at all).
//
// Each figure is the median of several runs; the machine may be busy with other work.
#include "BenchFigures.h"
#include "common/MemoryRelease.h"
#include "context/DeviceContext.h"
#include "device/HidDevice.h"
#include "device/HidRegistry.h"
#include "device/PlatformFactory.h"
#include "i18n/LanguageService.h"
#include "shell/MainWindow.h"
#include "storage/KeyValueStore.h"
#include "ui/common/Router.h"
#include "ui/common/Theme.h"
#include "ui/detail/DetailPage.h"
#include "ui/detail/TabBar.h"
#include "ui/keys/FunctionPanel.h"
#include "ui/keys/Hotspot.h"
#include "ui/keys/KeyAssignmentPage.h"
#include "ui/keys/PaletteItem.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroExitDialog.h"
#include "ui/macros/MacroItems.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPixmapCache>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kv20;
using namespace kv20::bench;

namespace {

constexpr int kOpenRuns = 9;
constexpr double kShownGoalMs = 16.0; // one frame
constexpr double kReadyGoalMs = 33.0; // two frames
constexpr double kSwitchGoalMs = 8.0;
constexpr int kDragRuns = 5;
constexpr int kDragMs = 2000;
constexpr int kMoveEveryMs = 16;
constexpr double kDragGoalShare = 0.10;
const int kRestMs = qEnvironmentVariableIntValue("KV20_BENCH_REST_MS") > 0
                        ? qEnvironmentVariableIntValue("KV20_BENCH_REST_MS")
                        : 10000;
constexpr double kRestCoreShare = 0.001;

// Frames written to the mouse, counted from the wire trace.
int g_written = 0;

bool filled(DetailPage *page) {
    if (!page || page->state() != DetailPage::State::Connected)
        return false;
    const DeviceContext *context = page->context();
    return context->mouseConfigInfo().has_value() && !context->mouseKeys().isEmpty() &&
           !context->mouseDPIGroups().isEmpty() && context->profile() && !context->profile()->profiles().isEmpty();
}

struct Opening {
    double shownMs;
    int shownCommands;
    double readyMs;
    int commands;
};

Opening openOnce(MainWindow &window) {
    window.router()->navigate(QStringLiteral("/"));
    QTest::qWait(50);
    const int before = g_written;
    QElapsedTimer clock;
    clock.start();
    window.router()->navigate(Router::detailAddress(QStringLiteral("Gaming Mouse KV20")));
    auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
    Opening o{-1, 0, -1, 0};
    while (!filled(page) && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        page = qobject_cast<DetailPage *>(window.router()->currentPage());
        if (o.shownMs < 0 && page && page->state() == DetailPage::State::Connected) {
            const double at = double(clock.nsecsElapsed()) / 1e6;
            window.repaint();
            if (qEnvironmentVariableIsSet("KV20_BENCH_DETAIL"))
                std::printf("connected at %.1f, painted %.1f\n", at,
                            double(clock.nsecsElapsed()) / 1e6); // the first frame that shows the device, painted now
            o.shownMs = double(clock.nsecsElapsed()) / 1e6;
            o.shownCommands = g_written - before;
        }
    }
    window.repaint(); // the frame with every tab page filled, painted now
    o.readyMs = double(clock.nsecsElapsed()) / 1e6;
    o.commands = g_written - before;
    return o;
}

// Switching to each tab in turn, from the tab's selection to the window painted with its page; the
// first round starts on the key tab of a page just opened, so its first three are first visits.
std::vector<double> switchTabs(MainWindow &window, DetailPage *page) {
    std::vector<double> times;
    for (int round = 0; round < 5; ++round)
        for (int i : {1, 2, 3, 0}) {
            QElapsedTimer clock;
            clock.start();
            page->tabBar()->setCurrentIndex(i);
            window.repaint();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(20);
        }
    return times;
}

// The answer time of one command of the virtual mouse as this machine gives it.
double answerMs(MainWindow &window) {
    auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
    MouseApi *api = page ? page->context()->connectedMouse() : nullptr;
    if (!api)
        return 1.0;
    constexpr int kCount = 50;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kCount; ++i) {
        bool done = false;
        [](MouseApi *mouse, bool *flag) -> QCoro::Task<> {
            co_await mouse->getConnectStatus();
            *flag = true;
        }(api, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return double(clock.nsecsElapsed()) / 1e6 / kCount;
}

struct Drag {
    double cpuShare;
    int writtenDuring;
    int writtenAfter;
    int valueChanges; // proves the drag moved the slider
};

Drag dragOnce(DetailPage *page) {
    page->tabBar()->setCurrentIndex(1);
    QTest::qWait(50);
    auto *slider = page->tabPage(1)->findChild<QAbstractSlider *>();
    if (!slider)
        return {-1, -1, -1, 0};
    const QPoint start(slider->width() / 4, slider->height() / 2);
    const int span = slider->width() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    int changes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(slider, &QAbstractSlider::valueChanged, [&changes] { ++changes; });
    const int before = g_written;
    const qint64 cpu0 = processCpuNs();
    QElapsedTimer clock;
    clock.start();
    const int moves = kDragMs / kMoveEveryMs;
    // The moves come from a timer, as the pointer's events come from the window system; in between
    // the event loop sleeps, so what is measured is what the page does with them.
    QEventLoop loop;
    QTimer pointer;
    pointer.setTimerType(Qt::PreciseTimer);
    int i = 0;
    QObject::connect(&pointer, &QTimer::timeout, &loop, [&] {
        ++i;
        // There and back once, as a person looks for a value.
        const double phase = double(i) / moves;
        const int x = start.x() + int(span * (phase < 0.5 ? 2 * phase : 2 * (1 - phase)));
        QTest::mouseMove(slider, QPoint(x, start.y()));
        if (i >= moves)
            loop.quit();
    });
    pointer.start(kMoveEveryMs);
    loop.exec();
    const double cpuMs = double(processCpuNs() - cpu0) / 1e6;
    const double wallMs = double(clock.nsecsElapsed()) / 1e6;
    const int during = g_written - before;
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(start.x() + span / 3, start.y()));
    QTest::qWait(100);
    QObject::disconnect(counting);
    return {cpuMs / wallMs, during, g_written - before - during, changes};
}

// Counts the timer events delivered anywhere in the process.
class TimerCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Timer) {
            ++count;
            // Which object woke, for whoever looks for the cause.
            if (qEnvironmentVariableIsSet("KV20_BENCH_WHO_WOKE"))
                std::printf("  timer of %s \"%s\"\n", watched->metaObject()->className(),
                            qPrintable(watched->objectName()));
        }
        return false;
    }
};

// The proportional set size of this process, in kB: all of it, or one kind ("Pss_Anon": memory
// of its own; "Pss_File": the pages of its program and libraries that it has touched).
double pssKb(const QByteArray &kind = "Pss") {
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith(kind + ':'))
            return line.mid(kind.size() + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}

struct Rest {
    const char *view;
    int wakeUps;
    double coreShare;
};

// The timer events delivered anywhere in the process and the processor time used while nothing
// happens for kRestMs.
Rest restFor(QApplication &app, const char *view) {
    TimerCounter timers;
    app.installEventFilter(&timers);
    const qint64 cpu0 = processCpuNs();
    QElapsedTimer clock;
    clock.start();
    QEventLoop rest;
    QTimer::singleShot(kRestMs, &rest, &QEventLoop::quit);
    rest.exec();
    app.removeEventFilter(&timers);
    // The timer that ended the rest is the bench's own.
    return {view, timers.count - 1, double(processCpuNs() - cpu0) / 1e6 / double(clock.elapsed())};
}

// A full macro memory: 495 events, key presses and releases with pauses between them.
Macro fullMacro() {
    static const char *const kKeys[] = {"KeyA", "KeyS", "KeyD", "ShiftLeft", "Digit1", "Space", "ArrowUp", "F5"};
    Macro macro;
    macro.name = QStringLiteral("Full");
    macro.type = 2;
    for (int i = 0; macro.actions.size() < 495; ++i)
        macro.actions.append(i % 2 ? MacroItems::pause(20 + i % 300, QString())
                                   : MacroItems::key(QString::fromLatin1(kKeys[(i / 2) % 8]),
                                                     i % 4 ? QStringLiteral("keydown") : QStringLiteral("keyup")));
    return macro;
}

// Esc, then "Exit" on the question whether to save, as a person leaves an editor they only looked
// at; until it is gone.
bool closeEditor(MacroEditor *editor) {
    QPointer<MacroEditor> open(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    if (auto *question = editor->findChild<MacroExitDialog *>())
        question->directExitButton()->click();
    return QTest::qWaitFor([&open] { return open.isNull(); }, 2000);
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false\nkv20.*.info=false\nkv20.*.warning=false"));
    theme::apply(app);
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(QStringLiteral("store.json")));
    LanguageService language(&store);
    auto platform = PlatformFactory::create(QStringLiteral("cable,latency=1"));
    if (!platform.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(platform.error()));
        return 2;
    }
    HidRegistry::instance().setPlatform(platform.value().get());
    HidDevice::setTraceSink([](const QString &line) {
        if (line.startsWith(QLatin1Char('>')))
            ++g_written;
    });

    MainWindow window(&language);
    window.resize(1550, 810);
    window.show();
    QTest::qWait(200);

    std::vector<double> shownBeyond, readyBeyond, shownTotals, readyTotals;
    int commands = 0, shownCommands = 0;
    double answer = 1.0;
    for (int run = 0; run < kOpenRuns; ++run) {
        const Opening o = openOnce(window);
        answer = answerMs(window);
        commands = o.commands;
        shownCommands = o.shownCommands;
        shownTotals.push_back(o.shownMs);
        readyTotals.push_back(o.readyMs);
        shownBeyond.push_back(o.shownMs - o.shownCommands * answer);
        readyBeyond.push_back(o.readyMs - o.commands * answer);
    }
    const double shownMs = median(shownBeyond), readyMs = median(readyBeyond);
    std::printf("open detail page (median of %d; the mouse answers a command in %.2f ms):\n", kOpenRuns, answer);
    std::printf("  page painted showing the device: %.1f ms from the click, %d commands answered; beyond the "
                "answers %.1f ms (goal at most %.0f ms: %s)\n",
                median(shownTotals), shownCommands, shownMs, kShownGoalMs, verdict(shownMs <= kShownGoalMs));
    std::printf("  every tab ready and painted: %.1f ms from the click, %d commands answered; beyond the answers "
                "%.1f ms (goal at most %.0f ms: %s)\n",
                median(readyTotals), commands, readyMs, kReadyGoalMs, verdict(readyMs <= kReadyGoalMs));
    if (auto *shown = qobject_cast<DetailPage *>(window.router()->currentPage())) {
        const std::vector<double> switches = switchTabs(window, shown);
        const double switchMs = median(switches);
        std::printf("  switching tabs: %.2f ms from the selection to the page painted (median of %zu, slowest %.2f; "
                    "goal at most %.0f ms: %s)\n",
                    switchMs, switches.size(), *std::max_element(switches.begin(), switches.end()), kSwitchGoalMs,
                    verdict(switchMs <= kSwitchGoalMs));
        // The first round shows each tab for the first time since the page opened: a tab lays out
        // what changed while it was hidden only then.
        std::printf("  first visit of each tab: DPI %.2f ms, performance %.2f ms, other settings %.2f ms\n",
                    switches[0], switches[1], switches[2]);
    }
    if (qEnvironmentVariableIsSet("KV20_BENCH_OPEN_ONLY"))
        return 0;

    auto *page = qobject_cast<DetailPage *>(window.router()->currentPage());
    std::vector<double> shares;
    int during = 0, after = 0, changes = 0;
    for (int run = 0; run < kDragRuns && page; ++run) {
        const Drag d = dragOnce(page);
        if (d.cpuShare < 0) {
            std::printf("slider drag: the DPI page has no slider\n");
            return 1;
        }
        shares.push_back(d.cpuShare);
        during = std::max(during, d.writtenDuring);
        after = d.writtenAfter;
        changes = d.valueChanges;
    }
    const double share = median(shares);
    std::printf("DPI slider drag of %d ms: %.1f %% of a core (median of %d; goal under %.0f %%: %s); "
                "frames written during the drag: %d (goal 0: %s), at the release: %d; the slider moved %d times\n",
                kDragMs, share * 100, kDragRuns, kDragGoalShare * 100, verdict(share < kDragGoalShare), during,
                verdict(during == 0), after, changes);
    // The key tab: the right button selected, two functions assigned to it in turn.
    page->tabBar()->setCurrentIndex(0);
    page->context()->setSelKeyIndex(1);
    QTest::qWait(200);
    QList<PaletteItem *> items = page->tabPage(0)->findChildren<PaletteItem *>();
    Hotspot *right = nullptr;
    for (Hotspot *h : page->tabPage(0)->findChildren<Hotspot *>())
        if (h->position() == 1)
            right = h;
    if (items.size() < 2 || !right) {
        std::printf("key tab: no palette or no hotspot for the right button\n");
        return 1;
    }
    std::vector<double> clicks;
    for (int run = 0; run < 21; ++run) {
        PaletteItem *item = items[run % 2];
        QElapsedTimer clock;
        clock.start();
        item->click();
        const bool shown = right->text() == item->label();
        window.repaint();
        clicks.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!shown) {
            std::printf("key tab: the hotspot shows \"%s\", not \"%s\"\n", qPrintable(right->text()),
                        qPrintable(item->label()));
            return 1;
        }
        QTest::qWait(30);
    }
    const double clickMs = median(clicks);
    std::printf("key tab: %.2f ms from a click on a function to its name on the hotspot, painted (median of %zu; "
                "goal under 16 ms: %s)\n",
                clickMs, clicks.size(), verdict(clickMs < 16.0));
    QTest::qWait(3500); // the confirmation toasts go
    // Each view at rest: nothing changes, so nothing may wake the program.
    std::vector<Rest> rests;
    auto *keys = qobject_cast<KeyAssignmentPage *>(page->tabPage(0));
    rests.push_back(restFor(app, keys && keys->functionPanel() && keys->functionPanel()->isVisible()
                                     ? "key tab, function panel open"
                                     : "key tab"));
    if (keys)
        keys->closeInnermost();
    QTest::qWait(500);
    rests.push_back(restFor(app, "key tab"));
    for (int tab : {1, 2, 3}) {
        page->tabBar()->setCurrentIndex(tab);
        QTest::qWait(500);
        rests.push_back(restFor(app, tab == 1 ? "DPI tab" : tab == 2 ? "performance tab" : "other settings tab"));
    }
    page->tabBar()->setCurrentIndex(0);
    QTest::qWait(200);
    MacroEditor *editor = MacroEditor::openEdit(&window, page->context(), &language, fullMacro(),
                                                [](Macro) -> QCoro::Task<bool> { co_return true; }, {});
    QTest::qWait(500);
    rests.push_back(restFor(app, "macro editor, 495 tiles"));
    if (!closeEditor(editor)) {
        std::printf("macro editor: it did not close\n");
        return 1;
    }
    bool quiet = true;
    for (const Rest &r : rests) {
        const bool met = r.wakeUps == 0 && r.coreShare < kRestCoreShare;
        quiet = quiet && met;
        std::printf("%s at rest for %d s: %d timer wake-ups, %.3f %% of a core (goal 0 and under %.1f %%: %s)\n",
                    r.view, kRestMs / 1000, r.wakeUps, r.coreShare * 100, kRestCoreShare * 100, verdict(met));
    }

    // Memory: the home page, then every tab visited and the macro editor opened on 495 tiles and
    // closed, then the home page again. What was not shown any more should have gone.
    window.router()->navigate(QStringLiteral("/"));
    QTest::qWait(1500);
    const double homeKb = pssKb(), homeAnonKb = pssKb("Pss_Anon");
    const qsizetype homeWidgets = QApplication::allWidgets().size();
    window.router()->navigate(Router::detailAddress(QStringLiteral("Gaming Mouse KV20")));
    if (!QTest::qWaitFor([&] { return filled(qobject_cast<DetailPage *>(window.router()->currentPage())); }, 5000)) {
        std::printf("memory: the device page was not filled from the mouse\n");
        return 1;
    }
    auto *visited = qobject_cast<DetailPage *>(window.router()->currentPage());
    double peakKb = 0;
    for (int tab : {0, 1, 2, 3, 0}) {
        visited->tabBar()->setCurrentIndex(tab);
        QTest::qWait(200);
    }
    MacroEditor *full = MacroEditor::openEdit(&window, visited->context(), &language, fullMacro(),
                                              [](Macro) -> QCoro::Task<bool> { co_return true; }, {});
    QTest::qWait(500);
    peakKb = pssKb();
    if (!closeEditor(full)) {
        std::printf("macro editor: it did not close\n");
        return 1;
    }
    window.router()->navigate(QStringLiteral("/"));
    QTest::qWait(1500);
    if (qEnvironmentVariableIsSet("KV20_BENCH_CLEAR_PIXMAPS")) {
        std::printf("before clearing Qt's pixmap cache: %.1f MB\n", pssKb() / 1024);
        QPixmapCache::clear();
        releaseFreedMemory();
    }
    const double backKb = pssKb(), backAnonKb = pssKb("Pss_Anon");
    if (qEnvironmentVariableIsSet("KV20_BENCH_DETAIL")) {
        std::printf("widgets: %lld at home, %lld back home\n", qlonglong(homeWidgets),
                    qlonglong(QApplication::allWidgets().size()));
        QMap<QString, int> kinds;
        for (QWidget *w : QApplication::allWidgets()) {
            QWidget *top = w;
            while (top->parentWidget() && top->parentWidget() != &window)
                top = top->parentWidget();
            kinds[QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->objectName()]++;
        }
        for (auto it = kinds.begin(); it != kinds.end(); ++it)
            std::printf("  %s: %d\n", qPrintable(it.key()), it.value());
    }
    std::printf("memory (PSS, offscreen): home page %.1f MB; every tab visited and the macro editor open on 495 "
                "tiles %.1f MB; home page again %.1f MB: %+.1f MB (goal within 5 MB: %s)\n",
                homeKb / 1024, peakKb / 1024, backKb / 1024, (backKb - homeKb) / 1024,
                verdict(backKb - homeKb <= 5 * 1024));
    std::printf("  of which its own memory (anonymous): %.1f MB, then %.1f MB: %+.1f MB; the rest is its program and "
                "libraries as far as they have run\n",
                homeAnonKb / 1024, backAnonKb / 1024, (backAnonKb - homeAnonKb) / 1024);

    HidDevice::setTraceSink(nullptr);
    HidRegistry::instance().setPlatform(nullptr);
    return 0;
}
