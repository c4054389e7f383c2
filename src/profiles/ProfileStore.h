#pragma once

#include "profiles/Profile.h"

#include <QObject>

namespace kv20 {

class KeyValueStore;

// The ordered profiles of one product, saved whole after every change under
// "tv_mouse_profiles_" + product name. Exactly one profile is active.
class ProfileStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKeyPrefix = "tv_mouse_profiles_";

    explicit ProfileStore(KeyValueStore *store = nullptr, QObject *parent = nullptr);

    const ProfileList &profiles() const { return m_profiles; }
    QString productName() const { return m_productName; }
    QString storageKey() const;

    void setProfiles(ProfileList list);
    void initProfiles(const QString &productName, const Profile &builtInDefault = Profile::builtIn());
    void createProfile(const QString &name, int sourcePosition);
    void renameProfile(int position, const QString &name);
    void delProfile(int position);
    void activeProfile(int position);
    void changeProfile(int position, const Profile &profile);
    Profile currentProfile();
    // Position of the active profile; makes position 0 active when none is.
    int activePosition();
    void updateMouseKeys(int position, const QList<MouseKey> &keys);
    void updateMouseConfig(int position, const MouseConfig &config);
    void saveProfiles(const ProfileList &list);

signals:
    void profilesChanged();

private:
    void commit(ProfileList list);
    KeyValueStore *m_store;
    QString m_productName;
    ProfileList m_profiles;
};

} // namespace kv20
