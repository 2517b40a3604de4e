#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>

namespace Tolva::ListingOrder {

// SQLite's NOCASE: bytes compared with A to Z folded to a to z, then the shorter text first.
inline int compareNoCase(QByteArrayView a, QByteArrayView b)
{
    const auto folded = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : int(byte);
    };
    for (qsizetype index = 0; index < std::min(a.size(), b.size()); ++index) {
        if (const int difference = folded(a[index]) - folded(b[index]))
            return difference;
    }
    return int(a.size() - b.size());
}

// The order of the whole album listing: title under NOCASE, then the album key's bytes. Every album has
// one place in it whichever songs were read to make it, so a listing patched in memory equals one read
// whole.
inline bool albumComesFirst(const AlbumRow& a, const AlbumRow& b)
{
    if (const int order = compareNoCase(a.title.toUtf8(), b.title.toUtf8()))
        return order < 0;
    return a.key().toUtf8() < b.key().toUtf8();
}

// The order of the whole artist listing: name under NOCASE, then the name's bytes.
inline bool artistComesFirst(const ArtistRow& a, const ArtistRow& b)
{
    const QByteArray first = a.name.toUtf8();
    const QByteArray second = b.name.toUtf8();
    if (const int order = compareNoCase(first, second))
        return order < 0;
    return first < second;
}

} // namespace Tolva::ListingOrder
