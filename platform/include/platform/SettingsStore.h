#pragma once
// Per-user values by key path and name, in place of the registry: an INI file
// "$XDG_CONFIG_HOME/DUD/<store>.ini" read and written through QSettings. A key path such as
// "SOFTWARE\VUVARI\Player" becomes the group path "SOFTWARE/VUVARI/Player".

#include <platform/DudPlatformExport.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

namespace dud::platform {

class DUDPLATFORM_EXPORT SettingsStore {
public:
    explicit SettingsStore(const QString& store);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QVariant value(const QString& keyPath, const QString& name,
                   const QVariant& defaultValue = {}) const;
    // Writes and flushes at once; false when the file cannot be written.
    bool setValue(const QString& keyPath, const QString& name, const QVariant& value);
    bool contains(const QString& keyPath, const QString& name) const;
    bool remove(const QString& keyPath, const QString& name);

    // The names of the direct sub keys of `keyPath` ("" is the top), in the file's order.
    QStringList childKeys(const QString& keyPath) const;
    // The names of the values held directly by `keyPath`.
    QStringList valueNames(const QString& keyPath) const;
    // True when `keyPath` holds a value or a sub key with one.
    bool containsKey(const QString& keyPath) const;
    // Removes `keyPath` with every sub key and value; false when the file cannot be written.
    bool removeKey(const QString& keyPath);

    QString fileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace dud::platform
