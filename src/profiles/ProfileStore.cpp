/*
 * Keeps one product's profile list in memory and, as JSON text, in a key-value store, and edits
 * the two together. initProfiles has to run first: it sets the product name the storage key is
 * built from, and until then edits reach memory only. The editing methods hand a small function to
 * mutate, which applies it to the list as stored, writes the result and emits profilesChanged if
 * the list in memory now differs. Positions are checked inside that function, since the stored
 * list may be shorter than the one the caller saw.
 */
#include "profiles/ProfileStore.h"

#include "profiles/ProfileFile.h"
#include "profiles/ProfileNames.h"
#include "storage/KeyValueStore.h"

#include <QDateTime>

#include <algorithm>

namespace kv20 {

ProfileStore::ProfileStore(KeyValueStore *store, QObject *parent)
    : QObject(parent), m_store(store ? store : &KeyValueStore::instance()) {
    connect(m_store, &KeyValueStore::valueChanged, this, [this](const QString &key) {
        if (!m_productName.isNull() && key == storageKey())
            reloadStored();
    });
}

QString ProfileStore::storageKey() const {
    return QLatin1String(kKeyPrefix) + m_productName;
}

void ProfileStore::reloadStored() {
    const auto stored = m_store->value(storageKey());
    auto list = stored ? profileListFromJsonText(*stored) : std::nullopt;
    // Missing or unreadable text leaves the list in memory as it was, and an equal list raises no
    // signal.
    if (!list || *list == m_profiles)
        return;
    m_profiles = *list;
    emit profilesChanged();
}

bool ProfileStore::mutate(const std::function<bool(ProfileList &)> &change) {
    ProfileList result = m_profiles;
    bool changed = false;
    bool saved = true;
    if (m_productName.isNull()) {
        // Not loaded yet: there is no key to store under.
        changed = change(result);
    } else {
        const QString key = storageKey();
        saved = m_store->update([&](KeyValueStore::Values &values) {
            // Set again on entry, so that a repeated run would not build on the result of an
            // earlier one. Without readable stored text the list in memory is the starting point.
            result = m_profiles;
            auto it = values.constFind(key);
            if (it != values.cend())
                if (auto stored = profileListFromJsonText(it.value()))
                    result = std::move(*stored);
            changed = change(result);
            // Memory still takes over `result` below, so even a refused edit can bring in a list
            // another process stored. An empty list is not written and the stored text stays.
            if (!changed || result.isEmpty())
                return false;
            values.insert(key, profileListToJsonText(result));
            return true;
        });
    }
    // Done after update has returned, so a slot that edits the profiles again does not start a
    // second update inside the first.
    if (result != m_profiles) {
        m_profiles = std::move(result);
        emit profilesChanged();
    }
    return saved;
}

// Writes the given list as it is, without merging it with the stored one or touching m_profiles;
// true also when there was nothing to write.
bool ProfileStore::saveProfiles(const ProfileList &list) {
    if (list.isEmpty() || m_productName.isNull())
        return true;
    return m_store->setValue(storageKey(), profileListToJsonText(list));
}

bool ProfileStore::setProfiles(ProfileList list) {
    return mutate([&](ProfileList &current) {
        current = list;
        return true;
    });
}

bool ProfileStore::initProfiles(const QString &productName, const Profile &) {
    m_productName = productName.isNull() ? QStringLiteral("") : productName;
    const QString key = storageKey();
    ProfileList list;
    const bool saved = m_store->update([&](KeyValueStore::Values &values) {
        auto it = values.constFind(key);
        if (it != values.cend()) {
            if (auto stored = profileListFromJsonText(it.value())) {
                list = std::move(*stored);
                return false;
            }
            if (!it.value().isEmpty()) {
                // The default list replaces text that is not a profile list; the old text is kept
                // beside it so that a damaged or foreign entry is never lost.
                const QString backupKey =
                    key + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
                values.insert(backupKey, it.value());
                qCWarning(lcStorage).noquote()
                    << "Stored profiles under" << key << "are not a profile list; kept them as" << backupKey;
            }
        }
        list = ProfileList{Profile::builtIn()};
        values.insert(key, profileListToJsonText(list));
        return true;
    });
    m_profiles = std::move(list);
    emit profilesChanged();
    return saved;
}

bool ProfileStore::createProfile(const QString &name, int sourcePosition) {
    return mutate([&](ProfileList &list) {
        if (sourcePosition < 0 || sourcePosition >= list.size())
            return false;
        Profile copy = list[sourcePosition];
        copy.name = name;
        // The source may be the active profile; a copied flag would leave two active.
        copy.active = false;
        list.append(copy);
        return true;
    });
}

bool ProfileStore::renameProfile(int position, const QString &name) {
    return mutate([&](ProfileList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list[position].name = name;
        return true;
    });
}

bool ProfileStore::normaliseNames() {
    return mutate([](ProfileList &list) {
        auto normalised = ProfileNames::normalised(list);
        if (!normalised)
            return false;
        list = std::move(*normalised);
        return true;
    });
}

bool ProfileStore::delProfile(int position) {
    return mutate([&](ProfileList &list) {
        if (position < 0 || position >= list.size())
            return false;
        if (list[position].active) {
            // The heir is the profile before, or for position 0 the one after. Deleting active
            // position 2 activates 1; deleting active 0 activates 1, which then moves to 0. It is
            // marked before removeAt, while the old positions still hold, and a sole profile has
            // no heir.
            const int heir = position == 0 ? 1 : position - 1;
            if (heir < list.size())
                list[heir].active = true;
        }
        list.removeAt(position);
        return true;
    });
}

bool ProfileStore::insertProfile(int position, Profile profile) {
    return mutate([&](ProfileList &list) {
        if (list.size() >= ProfileNames::kMaxProfiles)
            return false;
        profile.active = false;
        // With three profiles, position 9 lands at 3, the end, and -2 at 0.
        list.insert(std::clamp<qsizetype>(position, 0, list.size()), profile);
        return true;
    });
}

bool ProfileStore::addProfile(Profile profile, QString *added) {
    added->clear();
    return mutate([&](ProfileList &list) {
        added->clear();
        if (list.size() >= ProfileNames::kMaxProfiles)
            return false;
        // The name is picked against the list being edited, so one that another process has
        // already stored counts as taken.
        profile.active = false;
        profile.name = ProfileFile::freeName(profile.name, list);
        *added = profile.name;
        list.append(profile);
        return true;
    });
}

bool ProfileStore::activeProfile(int position) {
    return mutate([&](ProfileList &list) {
        if (position < 0 || position >= list.size())
            return false;
        // Every flag is written, so a list that came with none or several active ends with just
        // one.
        for (int i = 0; i < list.size(); ++i)
            list[i].active = i == position;
        return true;
    });
}

bool ProfileStore::changeProfile(int position, const Profile &profile) {
    return mutate([&](ProfileList &list) {
        if (position < 0 || position >= list.size())
            return false;
        list[position] = profile;
        for (int i = 0; i < list.size(); ++i)
            list[i].active = i == position;
        return true;
    });
}

// Can write: when no profile is active it activates position 0, which saves and emits
// profilesChanged. An empty list gives 0 too, so check for that before indexing, as currentProfile
// does.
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

bool ProfileStore::updateMouseKeys(int position, const QList<MouseKey> &keys) {
    return mutate([&](ProfileList &list) {
        if (position < 0 || position >= list.size() || list[position].mouseKeys == keys)
            return false;
        list[position].mouseKeys = keys;
        return true;
    });
}

bool ProfileStore::updateAllMouseKeys(
    const std::function<QList<MouseKey>(int position, const QList<MouseKey> &keys)> &change) {
    return mutate([&](ProfileList &list) {
        bool changed = false;
        for (int i = 0; i < list.size(); ++i) {
            // `change` runs inside the store's update and gets the keys as stored; if no list
            // differs, nothing is written.
            QList<MouseKey> keys = change(i, list[i].mouseKeys);
            if (keys == list[i].mouseKeys)
                continue;
            list[i].mouseKeys = std::move(keys);
            changed = true;
        }
        return changed;
    });
}

bool ProfileStore::updateMouseConfig(int position, const MouseConfig &config) {
    return mutate([&](ProfileList &list) {
        if (position < 0 || position >= list.size() || list[position].defaultConfig == config)
            return false;
        list[position].defaultConfig = config;
        return true;
    });
}

} // namespace kv20
