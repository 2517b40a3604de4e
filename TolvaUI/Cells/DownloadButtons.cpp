/*
 * Keeps one download-kind CellActionButton per entity, made by whichever query or tap asks first
 * and dropped on release. State, progress and taps share one lookup, so asking again after a
 * release starts a fresh button. The source is stored as well as passed on, because buttons made
 * later need it too.
 */
#include "TolvaUI/Cells/DownloadButtons.h"

namespace Tolva {

DownloadButtons::DownloadButtons(Changed changed) : changed_(std::move(changed))
{
}

void DownloadButtons::setProgressSource(std::shared_ptr<const ProgressSource> source)
{
    source_ = std::move(source);
    for (auto& [entity, button] : buttons_)
        button->setProgressSource(source_);
}

std::shared_ptr<CellActionButton> DownloadButtons::button(const MediaEntityPtr& entity)
{
    auto it = buttons_.find(entity);
    if (it != buttons_.end())
        return it->second;
    auto button = CellActionButton::make();
    button->setKind(CellActionButton::Kind::download);
    // The button is shared and can outlive this object; the token expires with alive_, so a late
    // change stops before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    MediaEntityPtr key = entity;
    button->setChangeHandler([this, alive, key] {
        if (alive.lock() && changed_)
            changed_(key);
    });
    button->setEntity(entity);
    button->setProgressSource(source_);
    buttons_.emplace(entity, button);
    return button;
}

void DownloadButtons::release(const MediaEntityPtr& entity)
{
    auto it = buttons_.find(entity);
    if (it == buttons_.end())
        return;
    // Cleared first, so nothing the reset does can reach the owner.
    it->second->setChangeHandler(nullptr);
    it->second->resetForReuse();
    buttons_.erase(it);
}

void DownloadButtons::didTap(const MediaEntityPtr& entity)
{
    button(entity)->didTap();
}

QVariant DownloadButtons::downloadState(const MediaEntityPtr& entity)
{
    const auto state = button(entity)->downloadState();
    return state ? QVariant(static_cast<int>(*state)) : QVariant();
}

QVariant DownloadButtons::downloadProgress(const MediaEntityPtr& entity)
{
    const auto progress = button(entity)->overallProgress();
    return progress ? QVariant(*progress) : QVariant();
}

} // namespace Tolva
