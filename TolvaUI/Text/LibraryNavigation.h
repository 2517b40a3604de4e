#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QImage>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace Tolva {

// Opens pages in the current navigation; the compact and regular content screens adopt it.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    virtual void show(QWidget* screen) = 0;
    virtual void show(QWidget* screen, const QVariant& value) = 0;
    virtual void show(QWidget* screen, const QVariant& value, QWidget* origin) = 0;
    virtual void showArtist(const ArtistPtr& artist) = 0;
    virtual void showAlbum(const AlbumPtr& album) = 0;
    virtual void showAlbum(const AlbumPtr& album, const QImage& artwork) = 0;
};

// Screens that open pages hold their delegate weakly.
class NavigationDelegating {
public:
    virtual ~NavigationDelegating() = default;
    virtual std::weak_ptr<NavigationDelegate> navigationDelegate() const = 0;
    virtual void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) = 0;
};

// The holder of the player screen in the compact layout.
class PlayerViewInvocationDelegate {
public:
    virtual ~PlayerViewInvocationDelegate() = default;
    virtual void showPlayer() = 0;
    // Collapses a fully expanded player, then runs the completion.
    virtual void collapsePlayer(std::function<void()> then) = 0;
};

} // namespace Tolva
