/*
 * Keeps a list of entries and a column of banners in the same order, so each change has to touch
 * both. add() either counts a repeat or builds a new banner, and every removal, by close button,
 * limit or dismissAll(), goes through remove(), which also hides the empty stack.
 */
#include "TolvaUI/Views/NoticeStack.h"

#include "TolvaUI/Views/ContextualMessage.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

NoticeStack::NoticeStack(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(12, 8, 12, 0);
    layout_->setSpacing(6);
    setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Notices.AccessibilityName")));
    hide();
}

QString NoticeStack::titleFor(const Entry& entry)
{
    if (entry.count < 2)
        return entry.text;
    return VeskKitCore::localizedString(QStringLiteral("Notices.Repeated")).arg(entry.text).arg(entry.count);
}

void NoticeStack::add(const QString& text, const QString& detail)
{
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& entry) { return entry.text == text && entry.detail == detail; });
    if (same != entries_.end()) {
        // Copied out first, because erasing invalidates the iterator. The banner then moves to the
        // front of both layout and list, since a repeat counts as the newest notice.
        Entry entry = *same;
        ++entry.count;
        entry.banner->setTitle(titleFor(entry));
        entries_.erase(same);
        layout_->removeWidget(entry.banner);
        layout_->insertWidget(0, entry.banner);
        entries_.insert(entries_.begin(), entry);
        return;
    }
    auto* banner = new ContextualMessage(this);
    banner->setTitle(text);
    banner->setBody(detail.isEmpty() ? std::nullopt : std::optional<QString>(detail));
    banner->setIcon(QStringLiteral("info.circle"));
    banner->setShowsCloseButton(true);
    banner->setCompact(true);
    banner->dismissAction = [this](ContextualMessage& dismissed) { remove(&dismissed); };
    layout_->insertWidget(0, banner);
    entries_.insert(entries_.begin(), Entry{text, detail, 1, banner});
    // The new entry is already in front, so a fourth notice pushes out the one at the back.
    while (entries_.size() > static_cast<std::size_t>(limit))
        remove(entries_.back().banner);
    show();
}

void NoticeStack::remove(ContextualMessage* banner)
{
    // A banner already taken out is no longer found, so a second call for it does nothing.
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [banner](const Entry& e) { return e.banner == banner; });
    if (entry == entries_.end())
        return;
    entries_.erase(entry);
    layout_->removeWidget(banner);
    // Called from the banner's own close button: it goes once that click is handled.
    banner->hide();
    banner->deleteLater();
    setVisible(!entries_.empty());
}

void NoticeStack::dismissAll()
{
    // Ends because remove() erases the front entry each time.
    while (!entries_.empty())
        remove(entries_.front().banner);
}

std::vector<ContextualMessage*> NoticeStack::banners() const
{
    std::vector<ContextualMessage*> shown;
    for (const Entry& entry : entries_)
        shown.push_back(entry.banner);
    return shown;
}

} // namespace Tolva
