#pragma once

#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace Tolva {

class ArtworkProvider;
class Library;
class LyricsFetcher;
class MetadataWriter;

// The Get Info window for a window request that carries its songs ("songs"); none for a request
// without them (`requestGetInfo` finds them first). Its artwork comes from `artwork`; its saves are
// written through `writer` (not none), and its lyrics looked up through `lyrics` (none: a web search).
QWidget* makeGetInfoWindow(const QVariantMap& userInfo, const std::weak_ptr<Library>& library,
                           const std::shared_ptr<ArtworkProvider>& artwork, const std::shared_ptr<MetadataWriter>& writer,
                           const std::shared_ptr<LyricsFetcher>& lyrics = {});

// The identifiers a request names: text entries only, at most 10,000, in their order.
std::vector<QString> requestedSongIdentifiers(const QVariantMap& userInfo);

// Completes a request that names its songs only by identifier: the songs are looked up on
// `inBackground` (the database binds them in batches of 500), and `open` then runs on the main thread
// with the request carrying them. A request that carries songs opens at once; one whose songs are
// all unknown opens nothing. Main thread.
using GetInfoOpener = std::function<void(const QVariantMap& userInfo)>;
void requestGetInfo(const QVariantMap& userInfo, const std::weak_ptr<Library>& library,
                    const std::function<void(std::function<void()>)>& inBackground, GetInfoOpener open);

} // namespace Tolva
