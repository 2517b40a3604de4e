#include "TagBridge/TagLibTagReader.h"

#include "VeskKitCore/Console.h"

#include <QFile>

#include <fileref.h>
#include <tag.h>
#include <tpropertymap.h>

namespace Tolva {

namespace {

QString text(const TagLib::String& value)
{
    return QString::fromStdString(value.to8Bit(true));
}

TagLib::String tagString(const QString& value)
{
    return TagLib::String(value.toStdString(), TagLib::String::UTF8);
}

TagLib::FileRef open(const QString& path)
{
    return TagLib::FileRef(QFile::encodeName(path).constData(), false);
}

} // namespace

std::optional<QVariantMap> TagLibTagReader::metadata(const QString& path)
{
    const TagLib::FileRef file = open(path);
    if (file.isNull())
        return std::nullopt;
    QVariantMap tags;
    if (const TagLib::Tag* tag = file.tag()) {
        tags.insert(QStringLiteral("TITLE"), text(tag->title()));
        tags.insert(QStringLiteral("ARTIST"), text(tag->artist()));
        tags.insert(QStringLiteral("ALBUM"), text(tag->album()));
        tags.insert(QStringLiteral("COMMENT"), text(tag->comment()));
        tags.insert(QStringLiteral("GENRE"), text(tag->genre()));
        tags.insert(QStringLiteral("YEAR"), QString::number(tag->year()));
        tags.insert(QStringLiteral("TRACK"), QString::number(tag->track()));
    }
    const TagLib::PropertyMap properties = file.file()->properties();
    for (auto property = properties.begin(); property != properties.end(); ++property) {
        if (!property->second.isEmpty())
            tags.insert(text(property->first), text(property->second.back()));
    }
    return tags;
}

bool TagLibTagReader::removeProperties(const QString& path, const QStringList& keys)
{
    TagLib::FileRef file = open(path);
    if (file.isNull()) {
        VeskKitCore::printLine(QStringLiteral("Error: TagLib::FileRef.isNull: Unable to open file:") + path);
        return false;
    }
    TagLib::PropertyMap properties = file.file()->properties();
    bool removed = false;
    for (const QString& key : keys) {
        const TagLib::String name = tagString(key);
        if (properties.contains(name)) {
            properties.erase(name);
            removed = true;
        }
    }
    if (!removed)
        return true;
    file.file()->setProperties(properties);
    return file.save();
}

} // namespace Tolva
