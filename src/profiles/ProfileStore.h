#pragma once

#include "profiles/Profile.h"

#include <QObject>

#include <functional>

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

    // Every change below is made to the list as stored right now (another process may have changed
    // it since it was loaded) and saved at once. False when the change could not be saved; the list
    // in memory holds it either way.
    bool setProfiles(ProfileList list);
    bool initProfiles(const QString &productName, const Profile &builtInDefault = Profile::builtIn());
    bool createProfile(const QString &name, int sourcePosition);
    bool renameProfile(int position, const QString &name);
    // The built-in profile's name back to its key wherever it is written out (ProfileNames::normalised).
    bool normaliseNames();
    bool delProfile(int position);
    // Puts a profile back where it stood (at most at the end), not active: the undo of a delete.
    // False when the list is full or the change could not be saved.
    bool insertProfile(int position, Profile profile);
    // Appends an imported profile, not active, under the first name the stored list leaves free
    // (ProfileFile::freeName), given in `added`; nothing is added to a full list (`added` empty).
    bool addProfile(Profile profile, QString *added);
    bool activeProfile(int position);
    bool changeProfile(int position, const Profile &profile);
    Profile currentProfile();
    // Position of the active profile; makes position 0 active when none is.
    int activePosition();
    bool updateMouseKeys(int position, const QList<MouseKey> &keys);
    bool updateMouseConfig(int position, const MouseConfig &config);
    // Gives every profile the key list `change` makes of its stored one (with the profile's
    // position), in one change of the stored list: for what must hold in all profiles of the
    // product at once, as the bindings to a deleted macro.
    bool updateAllMouseKeys(const std::function<QList<MouseKey>(int position, const QList<MouseKey> &keys)> &change);
    bool saveProfiles(const ProfileList &list);

signals:
    // The list changed, by this store or, once noticed, by another process.
    void profilesChanged();

private:
    bool mutate(const std::function<bool(ProfileList &)> &change);
    void reloadStored();
    KeyValueStore *m_store;
    QString m_productName;
    ProfileList m_profiles;
};

} // namespace kv20
