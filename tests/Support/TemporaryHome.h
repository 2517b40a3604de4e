#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace TestSupport {

// A fresh home for one test: HOME, the XDG folders (configuration, data, cache, music) and TMPDIR point
// into a temporary folder, the shared settings stores reopen there and the music folder starts over (no
// provider, default computed again). Everything is put back afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }
    QString configFolder() const;  // ~/.config/Tolva
    QString dataFolder() const;    // ~/.local/share/Tolva
    QString cacheFolder() const;   // ~/.cache/Tolva
    QString musicFolder() const;   // the XDG music folder
    QString documentsFolder() const;

private:
    static void resetProcessStores();
    void setVariable(const char* name, const QString& value);

    QTemporaryDir dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace TestSupport
