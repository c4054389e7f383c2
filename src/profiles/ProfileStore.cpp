#include "profiles/ProfileStore.h"

#include "storage/KeyValueStore.h"

#include <QDateTime>

namespace kv20 {

ProfileStore::ProfileStore(KeyValueStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()) {}

QString ProfileStore::storageKey() const { return QLatin1String(kKeyPrefix) + m_productName; }

void ProfileStore::commit(ProfileList list) {
    m_profiles = std::move(list);
    saveProfiles(m_profiles);
    emit profilesChanged();
}

void ProfileStore::saveProfiles(const ProfileList &list) {
    if (list.isEmpty() || m_productName.isNull())
        return;
    m_store->setValue(storageKey(), profileListToJsonText(list));
}

void ProfileStore::setProfiles(ProfileList list) { commit(std::move(list)); }

void ProfileStore::initProfiles(const QString &productName, const Profile &) {
    m_productName = productName.isNull() ? QStringLiteral("") : productName;
    const auto stored = m_store->value(storageKey());
    if (stored) {
        if (auto list = profileListFromJsonText(*stored)) {
            m_profiles = *list;
            emit profilesChanged();
            return;
        }
        if (!stored->isEmpty()) {
            // The default list replaces text that is not a profile list; the old text is kept
            // beside it so that a damaged or foreign entry is never lost.
            const QString backupKey = storageKey() + QStringLiteral(".unreadable-") +
                                      QString::number(QDateTime::currentMSecsSinceEpoch());
            m_store->setValue(backupKey, *stored);
            qCWarning(lcStorage).noquote() << "Stored profiles under" << storageKey()
                                           << "are not a profile list; kept them as" << backupKey;
        }
    }
    commit(ProfileList{Profile::builtIn()});
}

void ProfileStore::createProfile(const QString &name, int sourcePosition) {
    if (sourcePosition < 0 || sourcePosition >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    Profile copy = list[sourcePosition];
    copy.name = name;
    copy.active = false;
    list.append(copy);
    commit(std::move(list));
}

void ProfileStore::renameProfile(int position, const QString &name) {
    if (position < 0 || position >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    list[position].name = name;
    commit(std::move(list));
}

void ProfileStore::delProfile(int position) {
    if (position < 0 || position >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    if (list[position].active) {
        const int heir = position == 0 ? 1 : position - 1;
        if (heir < list.size())
            list[heir].active = true;
    }
    list.removeAt(position);
    commit(std::move(list));
}

void ProfileStore::activeProfile(int position) {
    if (position < 0 || position >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    for (int i = 0; i < list.size(); ++i)
        list[i].active = i == position;
    commit(std::move(list));
}

void ProfileStore::changeProfile(int position, const Profile &profile) {
    if (position < 0 || position >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    list[position] = profile;
    for (int i = 0; i < list.size(); ++i)
        list[i].active = i == position;
    commit(std::move(list));
}

int ProfileStore::activePosition() {
    for (int i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i].active)
            return i;
    if (m_profiles.isEmpty())
        return 0;
    activeProfile(0);
    return 0;
}

Profile ProfileStore::currentProfile() {
    if (m_profiles.isEmpty())
        return Profile::builtIn();
    return m_profiles[activePosition()];
}

void ProfileStore::updateMouseKeys(int position, const QList<MouseKey> &keys) {
    if (position < 0 || position >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    list[position].mouseKeys = keys;
    commit(std::move(list));
}

void ProfileStore::updateMouseConfig(int position, const MouseConfig &config) {
    if (position < 0 || position >= m_profiles.size())
        return;
    ProfileList list = m_profiles;
    list[position].defaultConfig = config;
    commit(std::move(list));
}

} // namespace kv20
