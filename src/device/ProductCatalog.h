#pragma once

#include "common/Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace kv20 {

struct CatalogEntry {
    QString id;
    QString displayName;
    QString configFile;
};

// The content of a definition file: what the pages need that is particular to a model.
struct DeviceDefinition {
    QString name;
    QString type;
    QJsonArray keysLayout;
    QJsonArray dpi;
    QJsonObject dpiConfig;
    QJsonArray light;
    QJsonObject reportRate;
    QJsonArray defaultMouseKeys; // DefaultProfile.mouseKeys, as stored
    QJsonObject defaultConfig;   // DefaultProfile.defaultConfig, as stored

    static Result<DeviceDefinition> fromJson(const QJsonObject &object);
};

class ProductCatalog {
public:
    static const QList<CatalogEntry> &products();
    static CatalogEntry defaultEntry();
    static CatalogEntry findProduct(const QString &productName);
    // The definition is parsed on first use and kept; later loads return the same object.
    static Result<std::shared_ptr<const DeviceDefinition>> loadDeviceDefinition(const CatalogEntry &entry);
    // How many definition files have been parsed so far; lets tests see the cache at work.
    static int parseCount();
};

} // namespace kv20
