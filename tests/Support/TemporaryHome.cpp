// A fresh home for one test: HOME, the XDG folders and the settings stores point into a temporary folder.
#include "Support/TemporaryHome.h"

#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

TemporaryHome::TemporaryHome()
{
    const QString home = dir_.path();
    setVariable("HOME", home);
    setVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    setVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    setVariable("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    setVariable("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
    // Temporary files go with the home: a death test's child, which never unwinds, makes its own home in
    // here rather than leaving one behind in the system's folder.
    setVariable("TMPDIR", home + QStringLiteral("/tmp"));
    QDir(home).mkpath(QStringLiteral("tmp"));
    QDir(home).mkpath(QStringLiteral(".config"));
    QDir(home).mkpath(QStringLiteral("Music"));
    QDir(home).mkpath(QStringLiteral("Documents"));
    QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    dirs.close();
    resetProcessStores();
}

TemporaryHome::~TemporaryHome()
{
    resetProcessStores();
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void TemporaryHome::resetProcessStores()
{
    VeskKitCore::DefaultsStore::resetSharedStores();
    // The music folder is process-wide too: its provider and its default, computed from HOME.
    Tolva::KernelStorage::setMusicFolderProvider({});
    Tolva::KernelStorage::resetDefaultMusicFolderForTesting();
}

void TemporaryHome::setVariable(const char* name, const QString& value)
{
    if (!saved_.count(name))
        saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    qputenv(name, value.toUtf8());
}

QString TemporaryHome::configFolder() const { return path() + QStringLiteral("/.config/Tolva"); }
QString TemporaryHome::dataFolder() const { return path() + QStringLiteral("/.local/share/Tolva"); }
QString TemporaryHome::cacheFolder() const { return path() + QStringLiteral("/.cache/Tolva"); }
QString TemporaryHome::musicFolder() const { return path() + QStringLiteral("/Music"); }
QString TemporaryHome::documentsFolder() const { return path() + QStringLiteral("/Documents"); }

} // namespace TestSupport
