#include "TolvaCore/Import/AudioFiles.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <filesystem>
#include <system_error>

namespace Tolva::AudioFiles {

namespace {

const QSet<QString>& knownExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("aac"),
        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
        QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("aifc"), QStringLiteral("wma"), QStringLiteral("ape"), QStringLiteral("wv"),
        QStringLiteral("mpc"), QStringLiteral("caf"), QStringLiteral("mp2"), QStringLiteral("mka"),
        QStringLiteral("spx"), QStringLiteral("tta"), QStringLiteral("dsf"), QStringLiteral("alac"),
    };
    return extensions;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isInTrash(const QString& path)
{
    return path.contains(QStringLiteral("/.Trash"));
}

} // namespace

bool isAudioFileName(const QString& name)
{
    const QString extension = extensionOf(name);
    if (extension.isEmpty())
        return false;
    if (knownExtensions().contains(extension))
        return true;
    static thread_local QMimeDatabase database;
    return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().startsWith(QStringLiteral("audio/"));
}

bool isAudioFile(const QString& path)
{
    if (isAudioFileName(QFileInfo(path).fileName()))
        return true;
    if (!extensionOf(QFileInfo(path).fileName()).isEmpty())
        return false;
    static thread_local QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchContent).name().startsWith(QStringLiteral("audio/"));
}

std::optional<QString> placeholderTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix() != QStringLiteral("icloud"))
        return std::nullopt;
    const QString stem = info.completeBaseName();
    if (!stem.startsWith(u'.') || stem.size() < 2)
        return std::nullopt;
    return info.path() + u'/' + stem.mid(1);
}

Listing audioFilesIn(const QString& folder, bool includingPlaceholders)
{
    namespace fs = std::filesystem;
    Listing listing;
    std::vector<fs::path> pending{fs::path(folder.toStdString())};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator entries(current, error);
        if (error) {
            // A folder that cannot be read makes the listing partial; the rest is still walked.
            listing.complete = false;
            continue;
        }
        for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
            if (error) {
                listing.complete = false;
                break;
            }
            const fs::directory_entry& entry = *entries;
            std::error_code typeError;
            const QString path = QString::fromStdString(entry.path().string());
            if (isInTrash(path))
                continue;
            if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
                pending.push_back(entry.path());
                continue;
            }
            if (!entry.is_regular_file(typeError))
                continue;
            if (includingPlaceholders) {
                if (const std::optional<QString> target = placeholderTarget(path)) {
                    if (isAudioFileName(QFileInfo(*target).fileName())) {
                        listing.indirect.push_back(listing.files.size());
                        listing.files.push_back(*target);
                    }
                    continue;
                }
            }
            if (isAudioFile(path)) {
                if (entry.is_symlink(typeError))
                    listing.indirect.push_back(listing.files.size());
                listing.files.push_back(path);
            }
        }
    }
    return listing;
}

} // namespace Tolva::AudioFiles
