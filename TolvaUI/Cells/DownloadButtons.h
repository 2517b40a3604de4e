#pragma once

#include "TolvaUI/Cells/CellActionButton.h"

#include "TolvaModel/Entities/MediaEntity.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>

namespace Tolva {

// The download buttons of one list browsing a nearby device's library: one tracking state per row's
// entity while the row is shown, all reading the same progress source. A change of a button reaches
// the owner as the entity whose row to repaint; the owner's model answers the download roles from here.
// GUI thread only.
class DownloadButtons {
public:
    using Changed = std::function<void(const MediaEntityPtr& entity)>;

    explicit DownloadButtons(Changed changed);

    void setProgressSource(std::shared_ptr<const ProgressSource> source);
    // The entity's button, made on first use.
    std::shared_ptr<CellActionButton> button(const MediaEntityPtr& entity);
    // The row went off screen: its tracking stops.
    void release(const MediaEntityPtr& entity);
    // After the owner's tap action ran for the row.
    void didTap(const MediaEntityPtr& entity);

    // CellRoles::downloadState and CellRoles::downloadProgress of the entity's row.
    QVariant downloadState(const MediaEntityPtr& entity);
    QVariant downloadProgress(const MediaEntityPtr& entity);

    std::size_t count() const { return buttons_.size(); }

private:
    Changed changed_;
    std::shared_ptr<const ProgressSource> source_;
    std::unordered_map<MediaEntityPtr, std::shared_ptr<CellActionButton>, EntityHash, EntityEqual> buttons_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Tolva
