#pragma once

#include "TolvaCore/Shell/LibraryFigures.h"
#include "TolvaCore/Shell/PreferenceTree.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tolva {

// The text of Help > Export Diagnostics: versions, platform, library counts, settings, and the recent
// maintenance, sync and audit lines the program hands in. Settings are written only from an allow-list
// (the catalogue's switches, numbers and dates, and the switches and choices of the settings tree) and
// only as the switch, number or date they are, so no text setting (a session key, an API secret, a
// private key, a server token) can reach the report whatever its key is named. Any thread.
namespace DiagnosticsReport {

struct Facts {
    QString appName;
    QString version;
    QString build;
    QString qtVersion;
    QString platform;
    std::optional<LibraryFigures> counts;
    QStringList maintenance;
    QStringList sync;
    QStringList audit;
};

enum class SettingKind { boolean, integer, number, date };
struct AllowedSetting {
    QString key;
    SettingKind kind;
};

// The version, Qt and platform of this run.
Facts thisRun();
// The allow-list: the catalogue's keys of those kinds, then the tree's switch and choice keys.
std::vector<AllowedSetting> allowedSettings(const PreferenceTree& resolvedTree);
QString text(const Facts& facts, const PreferenceTree& resolvedTree);

enum class WriteError { notWritten };
// Writes the report through a temporary file; none on success.
std::optional<WriteError> write(const QString& path, const QString& report);

} // namespace DiagnosticsReport
} // namespace Tolva
