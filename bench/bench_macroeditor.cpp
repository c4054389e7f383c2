// What the macro editor costs with a full macro memory: 495 events as tiles.
//
// 1. Opening: from the call that opens the editor on a stored macro of 495 events to the overlay
//    painted with every tile in place (goal: under 50 ms).
// 2. Reordering: one tile dragged by the pointer from the front onto a tile near the end, from the
//    release to the list painted in its new order (goal: under 50 ms).
//
// Each figure is the median of several runs. The goal is judged on the processor time the UI thread
// spends (all work here is on it), because the machine may be busy with other work that stretches
// the wall-clock time; that is shown beside it.
#include "BenchFigures.h"
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "storage/KeyValueStore.h"
#include "ui/common/Theme.h"
#include "ui/macros/MacroEditor.h"
#include "ui/macros/MacroEventList.h"
#include "ui/macros/MacroItems.h"
#include "ui/macros/MacroTile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace kv20;
using namespace kv20::bench;

namespace {

constexpr int kEvents = 495;
constexpr int kRuns = 9;
constexpr double kGoalMs = 50.0;

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Key presses and releases with pauses between them, and a few mouse buttons, as recorded.
Macro fullMacro() {
    static const char *const kKeys[] = {"KeyA", "KeyS", "KeyD", "ShiftLeft", "Digit1", "Space", "ArrowUp", "F5"};
    Macro macro;
    macro.name = QStringLiteral("Full");
    macro.type = 2;
    for (int i = 0; macro.actions.size() < kEvents; ++i) {
        if (i % 2) {
            macro.actions.append(MacroItems::pause(20 + i % 300, QString()));
        } else if (i % 10 == 4) {
            macro.actions.append(MacroItems::mouseText(QString::number(i % 5), i % 4 ? QStringLiteral("mousedown")
                                                                                     : QStringLiteral("mouseup")));
        } else {
            macro.actions.append(MacroItems::key(QString::fromLatin1(kKeys[(i / 2) % 8]),
                                                 i % 4 ? QStringLiteral("keydown") : QStringLiteral("keyup")));
        }
    }
    return macro;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false\nkv20.*.info=false"));
    theme::apply(app);
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(QStringLiteral("store.json")));
    LanguageService language(&store);
    DeviceContext context(nullptr, &store, &language);
    context.setHasMacroType4(true);

    QMainWindow window;
    auto *page = new QLabel(QStringLiteral("Key assignment"));
    page->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(page);
    window.resize(1550, 810);
    window.show();
    QTest::qWait(100);

    const Macro macro = fullMacro();
    std::vector<double> opens, reorders, openCpu, reorderCpu;
    bool ordered = true;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        qint64 cpu = threadCpuNs();
        MacroEditor *editor = MacroEditor::openEdit(&window, &context, &language, macro,
                                                    [](Macro) -> QCoro::Task<bool> { co_return true; }, {});
        editor->repaint();
        opens.push_back(double(clock.nsecsElapsed()) / 1e6);
        openCpu.push_back(double(threadCpuNs() - cpu) / 1e6);
        QTest::qWait(20);

        MacroEventList *list = editor->eventList();
        MacroTile *source = list->tiles().value(0);
        MacroTile *target = list->tiles().value(kEvents - 10);
        if (!source || !target) {
            std::fprintf(stderr, "the editor shows %d tiles, not %d\n", int(list->tiles().size()), kEvents);
            return 2;
        }
        const QString moved = source->item().id;
        const QPoint grip = source->tileRect().center();
        const QPoint end = source->mapFromGlobal(target->mapToGlobal(target->tileRect().center()));
        QTest::mousePress(source, Qt::LeftButton, {}, grip);
        QTest::mouseMove(source, grip + QPoint(8, 0));
        QTest::mouseMove(source, end);
        clock.restart();
        cpu = threadCpuNs();
        QTest::mouseRelease(source, Qt::LeftButton, {}, end);
        editor->repaint();
        reorders.push_back(double(clock.nsecsElapsed()) / 1e6);
        reorderCpu.push_back(double(threadCpuNs() - cpu) / 1e6);
        ordered = ordered && editor->workingCopy().actions.value(kEvents - 10).id == moved;

        delete editor;
        QTest::qWait(20);
    }

    const double open = median(openCpu);
    const double reorder = median(reorderCpu);
    std::printf("macro editor, %d tiles (median of %d runs; processor time of the UI thread, wall clock)\n", kEvents,
                kRuns);
    std::printf("  open:    %6.1f ms  (wall %6.1f ms)  goal < %.0f ms: %s\n", open, median(opens), kGoalMs,
                verdict(open < kGoalMs));
    std::printf("  reorder: %6.1f ms  (wall %6.1f ms)  goal < %.0f ms: %s%s\n", reorder, median(reorders), kGoalMs,
                verdict(reorder < kGoalMs), ordered ? "" : "  (the tile did NOT move)");
    return open < kGoalMs && reorder < kGoalMs && ordered ? 0 : 1;
}
