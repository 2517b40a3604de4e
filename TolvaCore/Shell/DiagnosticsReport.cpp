/*
 * Builds the plain-text diagnostics report and saves it as two separate steps. allowedSettings()
 * gathers typed keys, first from the catalogue and then from the settings tree, and valueText()
 * reads each one through the accessor for its kind. text() puts those values and the caller's
 * facts under titled sections. thisRun() fills in the version and platform facts, so the counts
 * and the maintenance, sync and audit lines have to be added by the caller before text() runs.
 * Nothing is kept between calls.
 */
#include "TolvaCore/Shell/DiagnosticsReport.h"

#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaModel/Defaults/DefaultsKeyCatalogue.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QSysInfo>
#include <QtGlobal>

#include <set>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;
using Kind = PreferenceNode::Kind;

// Walks the tree depth first, a node before its children. `seen` is shared with the catalogue
// pass, so a key keeps the kind it was first listed with: one catalogued as a switch stays a
// switch even if a choice node repeats it.
void treeSettings(const PreferenceTree& nodes, std::vector<DiagnosticsReport::AllowedSetting>& out, std::set<QString>& seen)
{
    for (const PreferenceNodePtr& node : nodes) {
        if (!node)
            continue;
        const auto add = [&](const QString& key, DiagnosticsReport::SettingKind kind) {
            if (!key.isEmpty() && seen.insert(key).second)
                out.push_back({key, kind});
        };
        // Node kinds not named here add no key, though their children are still visited below. A
        // colour node gives its optionKey, the integer choice, and its plain key stays out of the
        // report.
        if (node->kind == Kind::boolean)
            add(node->key, DiagnosticsReport::SettingKind::boolean);
        else if (node->kind == Kind::multipleChoice || node->kind == Kind::themeStyle)
            add(node->key, DiagnosticsReport::SettingKind::integer);
        else if (node->kind == Kind::colorOption)
            add(node->optionKey, DiagnosticsReport::SettingKind::integer);
        treeSettings(node->children, out, seen);
    }
}

QString valueText(const DiagnosticsReport::AllowedSetting& setting)
{
    const Defaults::Key key(setting.key);
    // Tested before any accessor, so a setting without a value is told apart from a switch that is
    // stored as false.
    if (!Defaults::hasValue(key))
        return QStringLiteral("(unset)");
    switch (setting.kind) {
    case DiagnosticsReport::SettingKind::boolean:
        return Defaults::boolFor(key) ? QStringLiteral("true") : QStringLiteral("false");
    case DiagnosticsReport::SettingKind::integer:
        return QString::number(Defaults::integerFor(key));
    // Numbers and dates come back as optionals. An empty one prints a fixed marker, so the stored
    // value that failed to convert is not echoed into the report.
    case DiagnosticsReport::SettingKind::number: {
        const auto number = Defaults::doubleFor(key);
        return number ? QString::number(*number) : QStringLiteral("(not a number)");
    }
    case DiagnosticsReport::SettingKind::date: {
        const auto date = Defaults::dateFor(key);
        // Converted to UTC first, so reports from different time zones compare directly: 14:30 at
        // two hours ahead of UTC is written as 12:30:00Z.
        return date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("(not a date)");
    }
    }
    return {};
}

// An empty list still prints its heading, followed by "(none)", so a reader can tell that a
// section had nothing to say.
void section(QString& out, const char* title, const QStringList& lines)
{
    out += QLatin1String("\n== ") + QLatin1String(title) + QLatin1String(" ==\n");
    if (lines.isEmpty())
        out += QLatin1String("(none)\n");
    for (const QString& line : lines)
        out += line + QLatin1Char('\n');
}

} // namespace

DiagnosticsReport::Facts DiagnosticsReport::thisRun()
{
    Facts facts;
    facts.appName = ApplicationConstants::appName();
    facts.version = ApplicationConstants::appShortVersion();
    facts.build = ApplicationConstants::appBuildNumber();
    // qVersion() gives the Qt loaded at run time, which can differ from the one the program was
    // built with.
    facts.qtVersion = QString::fromLatin1(qVersion());
    facts.platform = QSysInfo::prettyProductName() + QStringLiteral("; kernel ") + QSysInfo::kernelVersion() + QStringLiteral("; ")
                     + QSysInfo::currentCpuArchitecture();
    return facts;
}

std::vector<DiagnosticsReport::AllowedSetting> DiagnosticsReport::allowedSettings(const PreferenceTree& resolvedTree)
{
    using ValueKind = DefaultsKeyCatalogue::ValueKind;
    std::vector<AllowedSetting> allowed;
    std::set<QString> seen;
    for (const DefaultsKeyCatalogue::Entry& entry : DefaultsKeyCatalogue::entries()) {
        // Stays empty for the catalogue's other value kinds, and the test below then leaves the
        // key out.
        std::optional<SettingKind> kind;
        if (entry.kind == ValueKind::boolean)
            kind = SettingKind::boolean;
        else if (entry.kind == ValueKind::integer)
            kind = SettingKind::integer;
        else if (entry.kind == ValueKind::optionalDouble)
            kind = SettingKind::number;
        else if (entry.kind == ValueKind::date)
            kind = SettingKind::date;
        // The kind is tested before the insert. A catalogue key of another kind therefore does not
        // enter `seen`, and the tree can still list it as a switch or choice.
        if (kind && seen.insert(entry.key.rawValue).second)
            allowed.push_back({entry.key.rawValue, *kind});
    }
    treeSettings(resolvedTree, allowed, seen);
    return allowed;
}

QString DiagnosticsReport::text(const Facts& facts, const PreferenceTree& resolvedTree)
{
    QString out = QStringLiteral("%1 diagnostics\n").arg(facts.appName);
    section(out, "Versions", {QStringLiteral("Version: %1 (%2)").arg(facts.version, facts.build), QStringLiteral("Qt: ") + facts.qtVersion});
    section(out, "Platform", {facts.platform});
    QStringList counts;
    // Without counts the list stays empty and the section reads "(none)", not a row of zeros. The
    // cast on the seconds drops any fraction.
    if (facts.counts)
        counts << QStringLiteral("Songs: %1").arg(facts.counts->songs) << QStringLiteral("Albums: %1").arg(facts.counts->albums)
               << QStringLiteral("Artists: %1").arg(facts.counts->artists) << QStringLiteral("Playlists: %1").arg(facts.counts->playlists)
               << QStringLiteral("Duration (s): %1").arg(qint64(facts.counts->seconds)) << QStringLiteral("Size (bytes): %1").arg(facts.counts->bytes);
    section(out, "Library", counts);
    QStringList settings;
    for (const AllowedSetting& setting : allowedSettings(resolvedTree))
        settings << setting.key + QStringLiteral(": ") + valueText(setting);
    section(out, "Settings", settings);
    section(out, "Recent maintenance", facts.maintenance);
    section(out, "Sync", facts.sync);
    section(out, "Audit", facts.audit);
    return out;
}

// Turns a StorageError into a logged warning and a returned value, so callers test the result.
// Other exceptions pass through.
std::optional<DiagnosticsReport::WriteError> DiagnosticsReport::write(const QString& path, const QString& report)
{
    try {
        VeskKitCore::AtomicFile::write(path, report.toUtf8());
    } catch (const VeskKitCore::StorageError& error) {
        qCWarning(Log::app) << "The diagnostics could not be written:" << error.what();
        return WriteError::notWritten;
    }
    return std::nullopt;
}

} // namespace Tolva
