/*
 * Keeps settings in one INI file per store under the user's configuration folder, read and written
 * through QSettings. The constructor narrows the permissions of folder and file before QSettings
 * is given the path. Key paths, written with backslashes or slashes, become QSettings groups.
 * Writes and removals sync at once, so their return value tells whether the file took the change.
 */
#include <platform/SettingsStore.h>

#include <platform/Debug.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dud::platform {

namespace {

QString configRoot() {
    QString root = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Unset and empty count alike: both fall back to the home folder.
    if (root.isEmpty())
        root = QDir::homePath() + "/.config";
    return root + "/DUD";
}

// `A\B\` becomes `A/B`; a path that is empty or only slashes gives the empty group, which stands
// for the root.
QString groupOf(const QString& keyPath) {
    QString group = keyPath;
    group.replace('\\', '/');
    while (group.endsWith('/'))
        group.chop(1);
    return group;
}

QString keyOf(const QString& keyPath, const QString& name) {
    const QString group = groupOf(keyPath);
    return group.isEmpty() ? name : group + '/' + name;
}

} // namespace

SettingsStore::SettingsStore(const QString& store) {
    // The stores may hold keys (the stored-password key): the folder and its files are ours alone.
    const QByteArray root = QFile::encodeName(configRoot());
    // Makes only the parent, so that the mkdir below creates the last folder with 0700 from the
    // start.
    QDir().mkpath(QFileInfo(configRoot()).path());
    if (::mkdir(root.constData(), 0700) != 0 && errno != EEXIST)
        debugLine("SettingsStore: cannot create " + root.toStdString() + ": " + std::strerror(errno));
    ::chmod(root.constData(), 0700);
    const QString file = configRoot() + '/' + store + ".ini";
    const QByteArray name = QFile::encodeName(file);
    // Made 0600 before the first write: a rewrite keeps the mode of the file it replaces.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The descriptor served only to create the file; without O_TRUNC, existing settings survive
    // the open.
    if (fd >= 0)
        ::close(fd);
    ::chmod(name.constData(), 0600);
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QVariant SettingsStore::value(const QString& keyPath, const QString& name,
                              const QVariant& defaultValue) const {
    return settings_->value(keyOf(keyPath, name), defaultValue);
}

bool SettingsStore::setValue(const QString& keyPath, const QString& name, const QVariant& value) {
    settings_->setValue(keyOf(keyPath, name), value);
    // setValue changes memory only; the status speaks for the file once sync has tried to write
    // it.
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        debugLine("SettingsStore: cannot write " + settings_->fileName().toStdString());
        return false;
    }
    return true;
}

bool SettingsStore::contains(const QString& keyPath, const QString& name) const {
    return settings_->contains(keyOf(keyPath, name));
}

bool SettingsStore::remove(const QString& keyPath, const QString& name) {
    settings_->remove(keyOf(keyPath, name));
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QStringList SettingsStore::childKeys(const QString& keyPath) const {
    // beginGroup prefixes later lookups on the shared QSettings object, so endGroup must follow
    // before any other call. The sub-paths wanted here are groups to QSettings, whose own
    // childKeys gives the value names.
    settings_->beginGroup(groupOf(keyPath));
    const QStringList keys = settings_->childGroups();
    settings_->endGroup();
    return keys;
}

QStringList SettingsStore::valueNames(const QString& keyPath) const {
    settings_->beginGroup(groupOf(keyPath));
    const QStringList names = settings_->childKeys();
    settings_->endGroup();
    return names;
}

bool SettingsStore::containsKey(const QString& keyPath) const {
    const QString group = groupOf(keyPath);
    if (group.isEmpty())
        return true;
    settings_->beginGroup(group);
    // allKeys descends into nested groups, so a path holding only sub-paths with values still
    // exists.
    const bool any = !settings_->allKeys().isEmpty();
    settings_->endGroup();
    return any;
}

bool SettingsStore::removeKey(const QString& keyPath) {
    const QString group = groupOf(keyPath);
    if (group.isEmpty())
        settings_->clear();
    else
        settings_->remove(group);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString SettingsStore::fileName() const { return settings_->fileName(); }

} // namespace dud::platform
