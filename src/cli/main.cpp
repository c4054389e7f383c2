#include "cli/CtlApp.h"
#include "common/LogRules.h"

#include <QCoreApplication>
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
    // Scripts read standard error for errors; debug lines stay out of it unless the user asks for
    // them or for the wire, whose debug log has always come with it (QT_LOGGING_RULES still wins).
    kv20::applyLogRules(kv20::asksForVerbose(args) || args.contains(QStringLiteral("--trace")));
    QTimer::singleShot(0, [&] { runAndExit(app, args); });
    const int code = application.exec();
    out.flush();
    err.flush();
    return code;
}
