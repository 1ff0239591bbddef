#pragma once

#include "settings/SettingsTable.h"
#include "settings/SettingsValues.h"

#include <memory>
#include <QString>
#include <QStringList>

class QSettings;

namespace zz {

// The current settings of the process: loaded once from the store, edited by the settings
// dialog (which writes every change of its controls straight into values()), stored on OK.
// The rest of the program reads values() when it needs the settings: a run takes a copy at its
// start and works on that. Every setting is described once, in SettingsTable.
class ZurezereSettings {
public:
    // `store` is the QSettings to use (tests pass a temporary one); nullptr means the user's
    // own store, the file ZUV/Zurezere.conf in the user's configuration folder (the one of
    // QSettings("ZUV", "Zurezere")), which is not read when it is no regular file: a pipe there
    // would hold the start. `ownerName` is the installation's owner.
    ZurezereSettings(std::unique_ptr<QSettings> store, QString ownerName);
    ~ZurezereSettings();

    // Loads the store into the values (the dialog's creation). What was ignored comes back as
    // messages for the user: a value of another type than text stops loading there (the message
    // names the value, then on a line of its own the store file and the value's type); a damaged
    // store file gives its readable values; an unreadable one (or a pipe, a folder, a device in
    // its place) counts as missing.
    QStringList FormCreate();

    // Fills blank default-value fields: values() becomes WithDefaults(values()).
    void SetDefaultValues();

    // The dialog became active: remember what abort restores, then SetDefaultValues().
    void FormActivate();
    // OK: SetDefaultValues() and store every value; throws zz::Error naming the first value that
    // did not reach the store (also when the store cannot be created at all), followed by a line
    // that names the store file and the system's reason.
    void BitBtn1Click();
    // Abort: InfoText1 back to the owner name, the snapshot restored, SetDefaultValues().
    void BitbtnCancelClick();

    SettingsValues& values() { return m_values; }
    const SettingsValues& values() const { return m_values; }
    QString OwnerName() const { return m_ownerName; }
    // The store's file.
    QString StoreFileName() const;

private:
    // One step of FormCreate: the stored value of `entry` into values(); throws zz::Error for a
    // value of another type than text.
    void LoadValue(const SettingEntry& entry);

    std::unique_ptr<QSettings> m_store; // null when the user's store file cannot be read
    QString m_unreadablePath;
    QString m_unreadableReason;
    QString m_ownerName;
    SettingsValues m_values;
    SettingsValues m_snapshot;
};

// The owner name of the installation: "OwnerName" of the system-wide store when an
// administrator has set it, otherwise "Ridezizi-Roverezuv 1.0".
QString LoadOwnerName();

} // namespace zz
