#include "Platform/Nearby/InstanceName.h"

#include <QTextBoundaryFinder>

namespace Tolva::Nearby {
namespace {

// Calls `keep` with the end of each character in turn until it answers false; answers the last end kept.
template <typename Keep>
qsizetype lastBoundary(const QString& text, Keep keep)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (!keep(end))
            break;
        kept = end;
    }
    return kept;
}

} // namespace

QString cutToUtf8Bytes(const QString& text, int maximumBytes)
{
    if (text.toUtf8().size() <= maximumBytes)
        return text;
    return text.first(lastBoundary(text, [&](qsizetype end) { return text.first(end).toUtf8().size() <= maximumBytes; }));
}

QString firstCharacters(const QString& text, int maximumCharacters)
{
    int count = 0;
    return text.first(lastBoundary(text, [&](qsizetype) { return ++count <= maximumCharacters; }));
}

QString instanceName(const QString& peerName)
{
    return cutToUtf8Bytes(firstCharacters(peerName, 62), maximumInstanceNameBytes);
}

} // namespace Tolva::Nearby
