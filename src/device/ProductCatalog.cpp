/*
 * Finds the catalog entry for a product name and turns its packaged JSON file into a shared,
 * read-only definition. A load asks the cache first; on a miss it reads the file from the Qt
 * resources, checks it and stores the result under the entry's configFile. A failure is logged and
 * returned but not stored, so the next load reads the file again.
 */
#include "device/ProductCatalog.h"

#include "device/HidRegistry.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>

// Q_INIT_RESOURCE declares a function, so it has to be used outside any namespace. It registers
// the resources even when they are linked in from a static library, and repeating it does no harm.
static void initDataResources() {
    Q_INIT_RESOURCE(kv20data);
}

namespace kv20 {

namespace {
// Goes up for content that is a JSON object, even when fromJson then refuses it.
int s_parseCount = 0;
QHash<QString, std::shared_ptr<const DeviceDefinition>> &definitionCache() {
    static QHash<QString, std::shared_ptr<const DeviceDefinition>> cache;
    return cache;
}
} // namespace

// Only keysLayout, mouseKeys and defaultConfig are required. Other absent keys come out as empty
// values, and an absent DefaultProfile reads as an empty object, which the same check refuses.
Result<DeviceDefinition> DeviceDefinition::fromJson(const QJsonObject &o) {
    const QJsonObject profile = o.value(QLatin1String("DefaultProfile")).toObject();
    if (!o.value(QLatin1String("keysLayout")).isArray() || !profile.value(QLatin1String("mouseKeys")).isArray() ||
        !profile.value(QLatin1String("defaultConfig")).isObject())
        return Failure{QStringLiteral("missing keysLayout or DefaultProfile")};
    DeviceDefinition d;
    d.name = o.value(QLatin1String("name")).toString();
    d.type = o.value(QLatin1String("type")).toString();
    d.keysLayout = o.value(QLatin1String("keysLayout")).toArray();
    d.dpi = o.value(QLatin1String("dpi")).toArray();
    d.dpiConfig = o.value(QLatin1String("dpiConfig")).toObject();
    d.light = o.value(QLatin1String("light")).toArray();
    d.reportRate = o.value(QLatin1String("reportRate")).toObject();
    d.defaultMouseKeys = profile.value(QLatin1String("mouseKeys")).toArray();
    d.defaultConfig = profile.value(QLatin1String("defaultConfig")).toObject();
    return d;
}

const QList<CatalogEntry> &ProductCatalog::products() {
    static const QList<CatalogEntry> table{
        {QStringLiteral("KV20"), QStringLiteral("KV20"), QStringLiteral("mouse_info_mouseproduct")},
    };
    return table;
}

CatalogEntry ProductCatalog::defaultEntry() {
    return {QStringLiteral("KV20"), QStringLiteral("KV20"), QStringLiteral("mouse_info_mouseproduct")};
}

// The first entry whose id occurs in the name wins, so "Mouse KV20 X" finds KV20. Case counts:
// "kv20" matches nothing and gets the default entry. With ids such as KV20 and KV200, the longer
// would have to come first.
CatalogEntry ProductCatalog::findProduct(const QString &productName) {
    for (const auto &entry : products())
        if (productName.contains(entry.id, Qt::CaseSensitive))
            return entry;
    return defaultEntry();
}

int ProductCatalog::parseCount() {
    return s_parseCount;
}

Result<std::shared_ptr<const DeviceDefinition>> ProductCatalog::loadDeviceDefinition(const CatalogEntry &entry) {
    auto &cache = definitionCache();
    if (auto it = cache.find(entry.configFile); it != cache.end())
        return it.value();

    auto fail = [&](const QString &error) {
        qCWarning(lcDevice).noquote() << QStringLiteral("Failed to load config for ") + entry.displayName +
                                             QLatin1Char(':')
                                      << error;
        return Failure{error};
    };

    initDataResources();
    QFile file(QStringLiteral(":/data/") + entry.configFile + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no packaged definition file ") + entry.configFile + QStringLiteral(".json"));
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty())
        return fail(QStringLiteral("Invalid config file format for ") + entry.displayName);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("Invalid config file format for ") + entry.displayName + QStringLiteral(": ") +
                    parseError.errorString());
    ++s_parseCount;
    auto parsed = DeviceDefinition::fromJson(doc.object());
    if (!parsed.ok())
        return fail(QStringLiteral("Invalid config file format for ") + entry.displayName + QStringLiteral(": ") +
                    parsed.error());
    auto definition = std::make_shared<const DeviceDefinition>(parsed.value());
    cache.insert(entry.configFile, definition);
    return definition;
}

} // namespace kv20
