/*
 * Turns a key function into JSON drag data and back, and runs the drag that carries it. dragOnMove
 * packs the function through toMimeData; the receiving side calls fromMimeData, which checks the
 * whole payload before building anything from it, since a drop can come from elsewhere.
 */
#include "ui/common/KeyPayload.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

namespace kv20::KeyPayload {

QMimeData *toMimeData(const KeyAssignment &function) {
    const QJsonObject object{{QStringLiteral("type"), function.action.type},
                             {QStringLiteral("keyName"), function.keyName},
                             {QStringLiteral("code1"), function.action.code1},
                             {QStringLiteral("code2"), function.action.code2},
                             {QStringLiteral("code3"), function.action.code3}};
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), QJsonDocument(object).toJson(QJsonDocument::Compact));
    return data;
}

std::optional<KeyAssignment> fromMimeData(const QMimeData *data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType)))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data->data(QString::fromLatin1(kMimeType)), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    int values[4] = {};
    // The order matters: the values fill KeyAction by position below.
    const char *names[4] = {"type", "code1", "code2", "code3"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue value = object.value(QLatin1String(names[i]));
        // Comparing with the integer form rejects fractions: 1.5 has no integer value, so toInt
        // gives 0 and the two differ. A missing field is not a number and fails first.
        if (!value.isDouble() || value.toDouble() != double(value.toInt()) || value.toInt() < 0 || value.toInt() > 255)
            return std::nullopt;
        values[i] = value.toInt();
    }
    if (!object.value(QStringLiteral("keyName")).isString())
        return std::nullopt;
    return KeyAssignment{object.value(QStringLiteral("keyName")).toString(),
                         KeyAction{values[0], values[1], values[2], values[3]}};
}

bool dragOnMove(QAbstractButton *source, const QMouseEvent *event, const QPoint &pressPos,
                const KeyAssignment &function, const std::function<QPixmap(QPoint &hotSpot)> &picture) {
    // The distance is the sum of both axes: with a drag distance of 10, moving 6 across and 4 down
    // is enough.
    if (!(event->buttons() & Qt::LeftButton) || !source->isDown() ||
        (event->position().toPoint() - pressPos).manhattanLength() < QApplication::startDragDistance())
        return false;
    source->setDown(false);
    auto *drag = new QDrag(source);
    drag->setMimeData(toMimeData(function));
    QPoint hotSpot;
    // The callback also fills hotSpot, so it must run before the hot spot is set.
    drag->setPixmap(picture(hotSpot));
    drag->setHotSpot(hotSpot);
    // Blocks until the drop or the cancel, so the repaint after it shows the button once the drag
    // is over.
    drag->exec(Qt::CopyAction);
    source->update();
    return true;
}

} // namespace kv20::KeyPayload
