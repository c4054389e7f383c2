// The router's announcement of the device context of the page on show, with pages that publish one
// and pages that do not.
#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "storage/KeyValueStore.h"
#include "ui/common/Router.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kv20;

namespace {

// A page working on a context, published the way the home and detail pages publish theirs.
class ContextPage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(kv20::DeviceContext *deviceContext READ context CONSTANT)
public:
    explicit ContextPage(DeviceContext *context) : m_context(context) {}
    DeviceContext *context() const { return m_context; }

private:
    DeviceContext *m_context;
};

// Contexts on a store of their own.
struct Contexts {
    std::unique_ptr<DeviceContext> make() { return std::make_unique<DeviceContext>(nullptr, &store, &language); }
    QTemporaryDir dir;
    KeyValueStore store{dir.filePath(QStringLiteral("store.json"))};
    LanguageService language{&store};
};

} // namespace

class RouterTest : public QObject {
    Q_OBJECT

private slots:
    void announcesTheContextOfEachPage() {
        Contexts contexts;
        const auto homeContext = contexts.make();
        const auto detailContext = contexts.make();
        DeviceContext &home = *homeContext;
        DeviceContext &detail = *detailContext;
        QWidget host;
        Router router(&host, [&](Router &, const QString &address) -> QWidget * {
            if (address == QLatin1String("/"))
                return new ContextPage(&home);
            if (address.startsWith(QLatin1String("/detail/")))
                return new ContextPage(&detail);
            return new QWidget;
        });
        QSignalSpy announced(&router, &Router::currentContextChanged);
        QCOMPARE(router.currentContext(), nullptr);

        router.navigate(QStringLiteral("/"));
        router.navigate(Router::detailAddress(QStringLiteral("Gaming Mouse KV20")));
        router.navigate(QStringLiteral("/about"));
        router.back();
        QCOMPARE(announced.size(), 4);
        const QList<DeviceContext *> expected{&home, &detail, nullptr, &detail};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(announced[i][0].value<DeviceContext *>(), expected[i]);
        QCOMPARE(router.currentContext(), &detail);
    }

    // A context that goes before its page is no longer announced as current.
    void forgetsAContextThatWent() {
        Contexts contexts;
        auto context = contexts.make();
        QWidget host;
        Router router(&host, [&](Router &, const QString &) -> QWidget * { return new ContextPage(context.get()); });
        router.navigate(QStringLiteral("/"));
        QCOMPARE(router.currentContext(), context.get());
        context.reset();
        QCOMPARE(router.currentContext(), nullptr);
    }
};

QTEST_MAIN(RouterTest)
#include "test_router.moc"
