// The device context's macro flows: saving and deleting a macro, for the store, the mouse's macro
// memory and the buttons bound to macros.
#include "context/DeviceContext.h"

#include "device/Wire.h"
#include "protocol/MouseRules.h"

#include <QHash>
#include <QScopeGuard>

namespace kv20 {

namespace {

using Outcome = DeviceContext::MacroUpload::Outcome;

// A failed or unverified upload, logged with its detail and told in the UI language; nothing is
// written after it.
Failure uploadFailure(const DeviceContext &context, const DeviceContext::MacroUpload &upload) {
    const bool notHeld = upload.outcome == Outcome::NotVerified;
    qCWarning(lcContext).noquote() << (notHeld ? "macro read-back differs:" : "macro upload failed:") << upload.detail
                                   << "- the key list was not written";
    return Failure{context.t(notHeld ? QStringLiteral("macroVerifyFail") : QStringLiteral("macroUploadFail"))};
}

QString hexByte(char c) {
    return QStringLiteral("0x%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
}

// Where the mouse's memory differs from the image sent, or nothing when it holds it exactly.
std::optional<QString> difference(const QByteArray &sent, const QByteArray &read) {
    int differing = 0;
    int first = -1;
    for (int i = 0; i < sent.size(); ++i) {
        if (i < read.size() && read[i] == sent[i])
            continue;
        ++differing;
        if (first < 0)
            first = i;
    }
    if (differing == 0)
        return std::nullopt;
    return QStringLiteral("%1 of %2 bytes differ, the first at address %3 (sent %4, read %5)")
        .arg(differing)
        .arg(sent.size())
        .arg(first)
        .arg(hexByte(sent[first]), first < read.size() ? hexByte(read[first]) : QStringLiteral("nothing"));
}

// `keys` with every button bound to a macro of `list` playing it in its mode, named after it.
QList<MouseKey> boundTo(QList<MouseKey> keys, const MacroList &list) {
    for (MouseKey &k : keys) {
        if (k.action.isMacro() && k.action.code1 >= 0 && k.action.code1 < list.size()) {
            k.action.code3 = list[k.action.code1].type;
            k.keyName = list[k.action.code1].name;
        }
    }
    return keys;
}

} // namespace

void DeviceContext::countMacroUpload(int delta) {
    const bool was = m_macroUploads > 0;
    m_macroUploads += delta;
    if (was != (m_macroUploads > 0))
        emit uploadingMacrosChanged();
}

MacroMemoryUse DeviceContext::macroMemoryUse(const MacroList &list) {
    return MacroMemoryUse{MacroImage::eventCount(list), int(list.size())};
}

std::optional<KeyAssignment> DeviceContext::factoryFunction(int keyValue) const {
    // A button's keyValue is its position among the six.
    if (const auto action = MouseRules::factoryAction(keyValue))
        return KeyAssignment{t(MouseRules::factoryNameKey(keyValue)), *action};
    return std::nullopt;
}

QCoro::Task<DeviceContext::MacroUpload> DeviceContext::uploadMacros(QPointer<MouseApi> api, MacroList list) {
    if (!api)
        co_return MacroUpload{Outcome::NotWritten, QStringLiteral("no device")};
    const auto image = MacroImage::encode(list);
    if (!image.ok())
        co_return MacroUpload{Outcome::Refused, image.error()};
    const Status written = co_await api->setMacro(list);
    if (!written.ok())
        co_return MacroUpload{written.failedAs(Failure::Kind::Refused) ? Outcome::Refused : Outcome::NotWritten,
                              written.error()};
    if (!api)
        co_return MacroUpload{Outcome::NotVerified, QStringLiteral("the connection went away before the read-back")};
    const auto read = co_await api->readMacroMemory(int(image->size()));
    if (!read.ok())
        co_return MacroUpload{Outcome::NotVerified, read.error()};
    if (const auto differs = difference(image.value(), read.value()))
        co_return MacroUpload{Outcome::NotVerified, *differs};
    co_return MacroUpload{};
}

QCoro::Task<Status> DeviceContext::saveMacro(int position, Macro macro) {
    QPointer<DeviceContext> self(this);
    const MacroList current = m_macro->macroList();
    if (position < 0 || position > current.size()) {
        qCWarning(lcContext).noquote() << "saveMacro: no macro at position" << position;
        co_return Failure::refused(t(QStringLiteral("saveFail")));
    }
    // A macro whose playback mode was never chosen would bind buttons to mode 255.
    if (macro.type < 0) {
        qCWarning(lcContext).noquote() << "saveMacro: no playback mode chosen for" << macro.name;
        co_return Failure::refused(t(QStringLiteral("saveFail")));
    }
    MacroList candidate = current;
    if (position == candidate.size())
        candidate.append(macro);
    else
        candidate[position] = macro;
    const MacroMemoryUse use = macroMemoryUse(candidate);
    if (!use.fits()) {
        qCWarning(lcContext).noquote() << "saveMacro refused:" << use.events << "events in" << use.macros
                                       << "macros; the mouse holds" << MacroMemoryUse::kMaxEvents << "events in"
                                       << MacroMemoryUse::kMaxMacros << "macros";
        const QString message =
            use.macros > MacroMemoryUse::kMaxMacros
                ? t(QStringLiteral("saveFail"))
                : t(QStringLiteral("macroMemoryFull")).arg(use.events).arg(MacroMemoryUse::kMaxEvents);
        co_return Failure::refused(message);
    }

    // Made against the list as stored right now, like every change of the store.
    m_macro->setMacroList([&](const MacroList &stored) {
        MacroList next = stored;
        if (position < next.size())
            next[position] = macro;
        else
            next.append(macro);
        return next;
    });
    const MacroList list = m_macro->macroList();
    // The mouse does not hold this list until the upload below is verified; should it never be
    // (unplugged on the way, no mouse now), the next connect uploads it.
    m_macro->markUploadPending(m_mouseKeys);
    QPointer<MouseApi> api = m_connectedMouse;
    if (!api)
        co_return success();

    countMacroUpload(1);
    const auto counted = qScopeGuard([self] {
        if (self)
            self->countMacroUpload(-1);
    });
    // A button changed while the upload runs belongs to the mark too.
    const auto follow =
        connect(this, &DeviceContext::mouseKeysChanged, this, [this] { m_macro->markUploadPending(m_mouseKeys); });
    const auto unfollow = qScopeGuard([follow] { QObject::disconnect(follow); });

    const MacroUpload upload = co_await uploadMacros(api, list);
    if (!self)
        co_return Failure{QStringLiteral("the page went away")};
    if (!upload.ok())
        co_return uploadFailure(*this, upload);

    const Status written = co_await writeThrough(api, boundTo(m_mouseKeys, list));
    if (!self)
        co_return Failure{QStringLiteral("the page went away")};
    if (!written.ok()) {
        qCWarning(lcContext).noquote() << "the key list after a macro upload was not written:" << written.error();
        co_return Failure{t(QStringLiteral("macroUploadFail"))};
    }
    m_macro->clearUploadPending();
    co_return success();
}

QCoro::Task<Status> DeviceContext::deleteMacro(int position) {
    const MacroList before = m_macro->macroList();
    if (position < 0 || position >= before.size()) {
        qCWarning(lcContext).noquote() << "deleteMacro: no macro at position" << position;
        co_return Failure::refused(t(QStringLiteral("saveFail")));
    }

    const auto unbound = [this, position](QList<MouseKey> keys) {
        for (MouseKey &k : keys) {
            if (!k.action.isMacro())
                continue;
            if (k.action.code1 == position) {
                if (const auto factory = factoryFunction(k.keyValue)) {
                    k.keyName = factory->keyName;
                    k.action = factory->action;
                }
            } else if (k.action.code1 > position) {
                // The macros behind move one place forward; the button follows its macro.
                --k.action.code1;
            }
        }
        return keys;
    };
    const QList<MouseKey> keys = unbound(m_mouseKeys);
    m_macro->deleteMacro(position);
    const MacroList list = m_macro->macroList();
    setMouseKeys(keys);
    // Every profile of the product binds macros by position, not only the selected one; the others
    // reach the mouse only when they are switched to.
    m_profile->updateAllMouseKeys([&](int profilePosition, const QList<MouseKey> &stored) {
        return profilePosition == m_profileIndex ? keys : unbound(stored);
    });
    m_macro->markUploadPending(keys);
    // After a failed upload the mouse keeps its old bindings over its old memory: every button
    // still plays what it played, the deleted macro included, until the upload is done again (at
    // the latest when the mouse next connects).
    co_return co_await uploadThenWriteKeys(list, QStringLiteral("a macro deletion"));
}

QCoro::Task<Status> DeviceContext::uploadThenWriteKeys(MacroList list, QString change) {
    QPointer<DeviceContext> self(this);
    QPointer<MouseApi> api = m_connectedMouse;
    if (!api)
        co_return success();
    countMacroUpload(1);
    const auto counted = qScopeGuard([self] {
        if (self)
            self->countMacroUpload(-1);
    });
    const auto follow =
        connect(this, &DeviceContext::mouseKeysChanged, this, [this] { m_macro->markUploadPending(m_mouseKeys); });
    const auto unfollow = qScopeGuard([follow] { QObject::disconnect(follow); });

    // The buttons point at the macros' new places only once the mouse holds them there.
    const MacroUpload upload = co_await uploadMacros(api, list);
    if (!self)
        co_return Failure{QStringLiteral("the page went away")};
    if (!upload.ok())
        co_return uploadFailure(*this, upload);
    if (!api)
        co_return Failure{t(QStringLiteral("macroUploadFail"))};
    // The list as published now: it holds the renumbering, and whatever a page changed meanwhile.
    const Status written = co_await sendKeys(api, m_mouseKeys);
    if (!self)
        co_return Failure{QStringLiteral("the page went away")};
    if (!written.ok()) {
        qCWarning(lcContext).noquote() << "the key list after" << change << "was not written:" << written.error();
        co_return Failure{t(QStringLiteral("macroUploadFail"))};
    }
    m_macro->clearUploadPending();
    co_return success();
}

DeviceContext::MacroBindings DeviceContext::macroBindings(int position) const {
    MacroBindings bindings;
    const ProfileList &profiles = m_profile->profiles();
    for (int p = 0; p < profiles.size(); ++p) {
        QList<MouseKey> bound;
        for (const MouseKey &k : p == m_profileIndex ? m_mouseKeys : profiles[p].mouseKeys)
            if (k.action.isMacro() && k.action.code1 == position)
                bound.append(k);
        bindings.append(bound);
    }
    return bindings;
}

QCoro::Task<Status> DeviceContext::insertMacro(int position, Macro macro, MacroBindings bindings) {
    MacroList candidate = m_macro->macroList();
    if (position < 0 || position > candidate.size()) {
        qCWarning(lcContext).noquote() << "insertMacro: no place" << position;
        co_return Failure::refused(t(QStringLiteral("saveFail")));
    }
    candidate.insert(position, macro);
    if (const MacroMemoryUse use = macroMemoryUse(candidate); !use.fits())
        co_return Failure::refused(
            use.macros > MacroMemoryUse::kMaxMacros
                ? t(QStringLiteral("saveFail"))
                : t(QStringLiteral("macroMemoryFull")).arg(use.events).arg(MacroMemoryUse::kMaxEvents));

    // The reverse of deleteMacro's unbinding: the macros from `position` on move one place back,
    // and a button that was bound to the macro gets its binding back unless it was given another
    // function since.
    const auto rebound = [position, &bindings](int profilePosition, QList<MouseKey> keys) {
        for (MouseKey &k : keys)
            if (k.action.isMacro() && k.action.code1 >= position)
                ++k.action.code1;
        if (profilePosition < 0 || profilePosition >= bindings.size())
            return keys;
        for (const MouseKey &was : bindings[profilePosition]) {
            for (MouseKey &k : keys) {
                const auto factory = MouseRules::factoryAction(k.keyValue);
                if (k.index == was.index && factory && k.action == *factory) {
                    k.keyName = was.keyName;
                    k.action = was.action;
                }
            }
        }
        return keys;
    };
    m_macro->setMacroList([&](const MacroList &stored) {
        MacroList list = stored;
        list.insert(std::min<qsizetype>(position, list.size()), macro);
        return list;
    });
    const MacroList list = m_macro->macroList();
    const QList<MouseKey> keys = rebound(m_profileIndex, m_mouseKeys);
    setMouseKeys(keys);
    m_profile->updateAllMouseKeys([&](int profilePosition, const QList<MouseKey> &stored) {
        return profilePosition == m_profileIndex ? keys : rebound(profilePosition, stored);
    });
    m_macro->markUploadPending(keys);
    co_return co_await uploadThenWriteKeys(list, QStringLiteral("a macro came back"));
}

QCoro::Task<Status> DeviceContext::resumeMacroUpload() {
    QPointer<DeviceContext> self(this);
    QPointer<MouseApi> api = m_connectedMouse;
    const auto pending = m_macro->pendingUpload();
    if (!pending || !api)
        co_return success();
    // The home page's context and the detail page's can both connect to the mouse that came back;
    // one upload is enough, and the mark stays until it is verified.
    static QHash<QString, QPointer<DeviceContext>> running;
    const QString mark = m_macro->uploadPendingKey();
    if (running.value(mark))
        co_return success();
    running.insert(mark, this);
    const auto released = qScopeGuard([mark, owner = this] {
        const auto it = running.constFind(mark);
        if (it != running.cend() && (it->isNull() || it->data() == owner))
            running.remove(mark);
    });
    countMacroUpload(1);
    const auto counted = qScopeGuard([self] {
        if (self)
            self->countMacroUpload(-1);
    });

    const MacroList list = m_macro->macroList();
    qCInfo(lcContext).noquote() << "the last macro upload did not complete; uploading the" << list.size()
                                << "stored macros again";
    const MacroUpload upload = co_await uploadMacros(api, list);
    if (!self)
        co_return Failure{QStringLiteral("the page went away")};
    if (!upload.ok())
        co_return uploadFailure(*this, upload);
    // The buttons as they were meant to be over this list: the mouse may still hold them as they
    // were before (bound by the old positions), so the mark's keys decide, when they fit.
    const QList<MouseKey> keys = pending->size() == m_mouseKeys.size() ? *pending : m_mouseKeys;
    const Status written = co_await writeThrough(api, boundTo(keys, list));
    if (!self)
        co_return Failure{QStringLiteral("the page went away")};
    if (!written.ok()) {
        qCWarning(lcContext).noquote() << "the key list after the macro upload was not written:" << written.error();
        co_return Failure{t(QStringLiteral("macroUploadFail"))};
    }
    m_macro->clearUploadPending();
    co_return success();
}

} // namespace kv20
