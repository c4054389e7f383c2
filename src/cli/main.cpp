#include "cli/CtlApp.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace {
QCoro::Task<> runAndExit(kv20::CtlApp &app, QStringList args) {
    const int code = co_await app.run(std::move(args));
    QCoreApplication::exit(code);
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv20ctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    kv20::CtlApp app(out, err);
    QStringList args = QCoreApplication::arguments().mid(1);
    // Scripts read standard error for errors; the chatter of the device layer stays out of it
    // unless the user asks for the wire (QT_LOGGING_RULES still wins).
    if (!args.contains(QStringLiteral("--trace")))
        QLoggingCategory::setFilterRules(QStringLiteral("kv20.*.debug=false"));
    QTimer::singleShot(0, [&] { runAndExit(app, args); });
    const int code = application.exec();
    out.flush();
    err.flush();
    return code;
}
