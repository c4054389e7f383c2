/*
 * One static table pairs each settings field's name with a pointer to its member, and the name
 * lookup, the JSON reader and both JSON writers walk that table instead of naming fields
 * themselves. A field left out of the table would be neither found, loaded nor stored, though the
 * defaulted comparison would still see it.
 */
#include "protocol/MouseConfig.h"

#include "common/JsonText.h"

namespace kv20 {

const std::array<MouseConfig::Field, 19> &MouseConfig::fields() {
    static const std::array<Field, 19> list{{
        {"light_mode", &MouseConfig::light_mode},
        {"report_rate", &MouseConfig::report_rate},
        {"dpi_index", &MouseConfig::dpi_index},
        {"dpi_flag", &MouseConfig::dpi_flag},
        {"dpi_count", &MouseConfig::dpi_count},
        {"dpi1_value", &MouseConfig::dpi1_value},
        {"dpi2_value", &MouseConfig::dpi2_value},
        {"dpi3_value", &MouseConfig::dpi3_value},
        {"dpi4_value", &MouseConfig::dpi4_value},
        {"dpi5_value", &MouseConfig::dpi5_value},
        {"dpi6_value", &MouseConfig::dpi6_value},
        {"scroll_flag", &MouseConfig::scroll_flag},
        {"lod_value", &MouseConfig::lod_value},
        {"sensor_flag", &MouseConfig::sensor_flag},
        {"key_respond", &MouseConfig::key_respond},
        {"sleep_light", &MouseConfig::sleep_light},
        {"highspeed_mode", &MouseConfig::highspeed_mode},
        {"wakeup_flag", &MouseConfig::wakeup_flag},
        {"move_light_flag", &MouseConfig::move_light_flag},
    }};
    return list;
}

// Sets all 19 fields, so nothing is absent here. Codes count from 0: dpi_index 2 is the third
// level, dpi3_value, 2400.
MouseConfig MouseConfig::blank() {
    MouseConfig c;
    c.light_mode = 0;
    c.report_rate = 3;
    c.dpi_index = 2;
    c.dpi_flag = 6;
    c.dpi_count = 6;
    c.dpi1_value = 800;
    c.dpi2_value = 1600;
    c.dpi3_value = 2400;
    c.dpi4_value = 3200;
    c.dpi5_value = 5000;
    c.dpi6_value = 12000;
    c.scroll_flag = 0;
    c.lod_value = 1;
    c.sensor_flag = 53;
    c.key_respond = 8;
    c.sleep_light = 10;
    c.highspeed_mode = 0;
    c.wakeup_flag = 1;
    c.move_light_flag = 1;
    return c;
}

// The pointer leads into this object and is valid only as long as it lives. Null means an unknown
// name; a known but absent field gives a pointer to an empty optional.
std::optional<int> *MouseConfig::field(const QString &name) {
    for (const auto &f : fields())
        if (name == QLatin1String(f.name))
            return &(this->*f.member);
    return nullptr;
}

const std::optional<int> *MouseConfig::field(const QString &name) const {
    // The cast is sound because the other overload only takes an address and writes nothing.
    return const_cast<MouseConfig *>(this)->field(name);
}

MouseConfig MouseConfig::fromJson(const QJsonObject &object) {
    MouseConfig c;
    for (const auto &f : fields()) {
        const QJsonValue v = object.value(QLatin1String(f.name));
        // A missing member, a null or a string such as "800" leaves the field absent instead of
        // turning it into 0.
        if (v.isDouble())
            c.*f.member = v.toInt();
    }
    return c;
}

QJsonObject MouseConfig::toJson() const {
    QJsonObject object;
    for (const auto &f : fields())
        if (const auto &v = this->*f.member)
            object.insert(QLatin1String(f.name), *v);
    return object;
}

QString MouseConfig::toJsonText() const {
    JsonObjectText text;
    for (const auto &f : fields())
        if (const auto &v = this->*f.member)
            text.add(QLatin1String(f.name), *v);
    return text.text();
}

} // namespace kv20
