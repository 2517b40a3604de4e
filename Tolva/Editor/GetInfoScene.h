#pragma once

#include <QVariantMap>

#include <memory>

class QWidget;

namespace Tolva {

class Library;

// The Get Info window for a window request: the songs it carries, else the songs named by its
// "songIdentifiers" (text identifiers only, at most 10,000).
QWidget* makeGetInfoWindow(const QVariantMap& userInfo, const std::weak_ptr<Library>& library);

} // namespace Tolva
