/*
 * Writes uploaded files to a staging folder and gives them their final names there. For each file
 * beginFile() opens a partial file under a random name, write() fills it and endFile() moves it to
 * a free name and records it in saved_. Files not taken over through keep() are deleted with the
 * object, so an abandoned upload leaves none of them behind.
 */
#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include "TolvaCore/Import/ImportPaths.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <unistd.h>

namespace Tolva::FileServer {

namespace {

// Leaves room for " <copy>" in a name the component limit would otherwise cut.
constexpr qsizetype copyStemLength = 200;
constexpr int maximumCopies = 100000;

} // namespace

QString storedUploadName(const QString& sentName, int copy)
{
    QString flat = sentName;
    flat.replace(u'/', QStringLiteral(" - "));
    const qsizetype dot = flat.lastIndexOf(u'.');
    // "Live/Song.mp3" becomes "Live - Song" and "mp3". A dot at the start or the end, as in
    // ".hidden" or "song.", does not separate an extension.
    const bool hasExtension = dot > 0 && dot < flat.size() - 1;
    QString stem = hasExtension ? flat.left(dot) : flat;
    const QString extension = hasExtension ? flat.mid(dot + 1) : QString();
    // The second copy of "Song.mp3" gets the stem "Song 2"; the stem is cut before the number is
    // added, so the number survives.
    if (copy > 1)
        stem = stem.left(copyStemLength) + u' ' + QString::number(copy);
    return ImportPaths::sanitizedComponent(stem, extension);
}

// Both paths must be on one file system, since a hard link cannot cross to another.
std::optional<QString> placeUnique(const QString& from, const QString& folder, const QString& sentName)
{
    const QByteArray source = QFile::encodeName(from);
    for (int copy = 1; copy <= maximumCopies; ++copy) {
        const QString target = folder + u'/' + storedUploadName(sentName, copy);
        // A hard link never replaces an existing name, so two writers cannot take the same one.
        if (::link(source.constData(), QFile::encodeName(target).constData()) == 0) {
            ::unlink(source.constData());
            return target;
        }
        // A taken name is worth another number; other errors would just repeat.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

StagedUpload::StagedUpload(QString stagingFolder) : stagingFolder_(std::move(stagingFolder)) {}

StagedUpload::~StagedUpload()
{
    removeAll();
}

bool StagedUpload::beginFile(const QString& name)
{
    if (!QDir().mkpath(stagingFolder_)) {
        qCWarning(Log::sync).noquote() << "Upload refused, the staging folder cannot be made:" << stagingFolder_;
        return false;
    }
    sentName_ = name;
    partial_ = std::make_unique<QFile>(stagingFolder_ + u'/' + QString::fromLatin1(ImportPaths::partialPrefix) +
                                       QUuid::createUuid().toString(QUuid::Id128));
    if (!partial_->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(Log::sync).noquote() << "Upload refused, cannot write" << partial_->fileName() << partial_->errorString();
        partial_.reset();
        return false;
    }
    return true;
}

bool StagedUpload::write(QByteArrayView bytes)
{
    if (!partial_ || partial_->write(bytes.data(), bytes.size()) != bytes.size()) {
        qCWarning(Log::sync).noquote() << "Upload failed while writing" << sentName_;
        return false;
    }
    return true;
}

bool StagedUpload::endFile()
{
    if (!partial_)
        return false;
    const QString partialPath = partial_->fileName();
    // QFile buffers writes, so a full disk may show up here first; such a file must not be put in
    // place.
    const bool flushed = partial_->flush();
    partial_->close();
    partial_.reset();
    const std::optional<QString> placed = flushed ? placeUnique(partialPath, stagingFolder_, sentName_) : std::nullopt;
    if (!placed) {
        qCWarning(Log::sync).noquote() << "Upload failed, cannot put in place:" << sentName_;
        QFile::remove(partialPath);
        return false;
    }
    saved_.push_back({*placed, sentName_});
    return true;
}

std::vector<StagedUpload::Saved> StagedUpload::keep()
{
    // Emptying the list hands the files to the caller: removeAll() no longer knows them.
    return std::exchange(saved_, {});
}

void StagedUpload::removeAll()
{
    if (partial_) {
        const QString path = partial_->fileName();
        // The path is read beforehand because this closes and destroys the file object.
        partial_.reset();
        QFile::remove(path);
    }
    for (const Saved& file : saved_)
        QFile::remove(file.path);
    saved_.clear();
}

} // namespace Tolva::FileServer
