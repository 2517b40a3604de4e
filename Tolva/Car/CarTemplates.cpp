/*
 * Holds the state behind the car screen and announces changes by signals, leaving the drawing to
 * whoever listens. The controller keeps the navigation stack; when its top or the picked root tab
 * changes, it clears the shown rows of the list that leaves and reports the template that arrives.
 * A list turns the rows in view into setShown calls, which start or cancel the artwork request of
 * a row. Picks travel the other way, from select on a row or tab into the handler stored there.
 */
#include "Tolva/Car/CarTemplates.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>

namespace Tolva::Car {

void CarTemplate::setTitle(const QString& title)
{
    title_ = title;
    emit changed();
}

void CarTemplate::setTabImage(const QString& name)
{
    tabImage_ = name;
    emit changed();
}

void CarRow::setEnabled(bool enabled)
{
    enabled_ = enabled;
    emit changed();
}

CarListItem::CarListItem(std::optional<QString> text, std::optional<QString> detail)
    : text_(std::move(text)), detail_(std::move(detail))
{ }

// A filled cancel_ means a request is still in flight. Cancelling it here stops a loader that was
// given this row by reference from working on for a row that is gone.
CarListItem::~CarListItem()
{
    if (cancel_)
        cancel_();
}

void CarListItem::setText(std::optional<QString> text)
{
    text_ = std::move(text);
    emit changed();
}

void CarListItem::setDetailText(std::optional<QString> detail)
{
    detail_ = std::move(detail);
    emit changed();
}

void CarListItem::setImage(const QImage& image)
{
    image_ = image;
    emit changed();
}

void CarListItem::setAccessory(CarAccessory accessory)
{
    accessory_ = accessory;
    emit changed();
}

void CarListItem::setAccessoryImage(const QString& name)
{
    accessoryImage_ = name;
    emit changed();
}

void CarListItem::setPlaying(bool playing)
{
    // Unlike the other setters, this one stays silent when the value is unchanged, so repeating
    // the playing state causes no repaint.
    if (playing_ == playing)
        return;
    playing_ = playing;
    emit changed();
}

void CarListItem::select()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!isEnabled() || busy_ || !handler_)
        return;
    // Set before the handler runs, so a second pick during slow work is dropped by the check
    // above, and a handler that completes at once still ends with the row free.
    busy_ = true;
    emit changed();
    // The completion can outlive the row, for example when the list is rebuilt meanwhile. The
    // guarded pointer then reads null and the completion does nothing.
    QPointer<CarListItem> self(this);
    // The handler may finish later (a section built off the GUI thread); the row stays busy till then.
    handler_(*this, [self] {
        if (self) {
            self->busy_ = false;
            emit self->changed();
        }
    });
}

void CarListItem::setShown(bool shown)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (shown) {
        // Repeated calls for a visible row are harmless: nothing is asked while a request is
        // pending or once artwork has arrived. After a cancelled request both are unset, so the
        // next showing asks again.
        if (!loader_ || artworkLoaded_ || cancel_)
            return;
        cancel_ = loader_(*this);
        return;
    }
    if (cancel_) {
        // The member is emptied before the call, so if cancelling leads back into this row, the
        // request already counts as gone and is not cancelled twice.
        auto cancel = std::move(cancel_);
        cancel_ = nullptr;
        cancel();
    }
}

void CarListItem::finishArtwork(const QImage& image)
{
    // The request is over, so its cancel function is dropped without being called. Even a null
    // image marks the artwork as loaded, and the row does not ask again.
    cancel_ = nullptr;
    artworkLoaded_ = true;
    setImage(image);
}

void CarImageRowItem::updateImages(std::vector<QImage> images)
{
    images_ = std::move(images);
    ++imageUpdates_;
    emit changed();
}

void CarImageRowItem::selectTitle()
{
    // Image rows keep no busy state, so the completion handed over does nothing and a second pick
    // runs the handler again.
    if (isEnabled() && handler_)
        handler_(*this, [] {});
}

void CarImageRowItem::selectImage(int index)
{
    if (isEnabled() && imageHandler_ && index >= 0 && index < int(images_.size()))
        imageHandler_(*this, index, [] {});
}

CarListSection::CarListSection(std::vector<std::shared_ptr<CarRow>> rows, QString header, QString indexTitle)
    : header_(std::move(header)), indexTitle_(std::move(indexTitle)), rows_(std::move(rows))
{ }

// The row list is filled with null pointers at its full length, so count() is right before a row
// exists. A negative count gives an empty section.
CarListSection::CarListSection(int count, RowMaker make, QString header, QString indexTitle)
    : header_(std::move(header)), indexTitle_(std::move(indexTitle)), make_(std::move(make)),
      rows_(std::size_t(std::max(count, 0)))
{ }

CarRow* CarListSection::rowAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // The reference writes the new row into its slot, so later calls return the same object, which
    // the section owns. If the maker returns null the slot stays empty and the maker is asked
    // again next time.
    auto& row = rows_[std::size_t(index)];
    if (!row && make_)
        row = make_(index);
    return row.get();
}

CarRow* CarListSection::madeRowAt(int index) const
{
    return index >= 0 && index < count() ? rows_[std::size_t(index)].get() : nullptr;
}

int CarListSection::madeCount() const
{
    return int(std::count_if(rows_.begin(), rows_.end(), [](const auto& row) { return row != nullptr; }));
}

CarListTemplate::CarListTemplate(QString title, std::vector<CarListSectionPtr> sections)
    : CarTemplate(std::move(title)), sections_(std::move(sections))
{ }

CarListTemplate::~CarListTemplate() { setShownRows({}); }

void CarListTemplate::updateSections(std::vector<CarListSectionPtr> sections)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Done while the old sections still hold their rows: a row that someone else also owns would
    // otherwise survive the swap with its request running.
    setShownRows({});
    sections_ = std::move(sections);
    emit sectionsChanged();
}

int CarListTemplate::totalRowCount() const
{
    int total = 0;
    for (const auto& section : sections_)
        total += section->count();
    return total;
}

void CarListTemplate::setShownRows(const std::vector<CarRow*>& rows)
{
    // Rows other than list items have no artwork to load and are skipped. With A and B shown
    // before and B and C now, A is told it left, C starts loading, and B, told again that it is
    // shown, keeps its pending request.
    std::vector<QPointer<CarListItem>> now;
    for (CarRow* row : rows)
        if (auto* item = qobject_cast<CarListItem*>(row))
            now.emplace_back(item);
    for (const auto& before : shown_)
        if (before && std::find(now.begin(), now.end(), before) == now.end())
            before->setShown(false);
    shown_ = now;
    for (const auto& item : shown_)
        if (item)
            item->setShown(true);
}

void CarTabBarTemplate::updateTemplates(std::vector<std::shared_ptr<CarTemplate>> templates)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto previous = selectedTemplate();
    templates_ = std::move(templates);
    // The selection follows the template, not its position. With tabs A, B, C and C selected at 2,
    // an update to A, C moves the index to 1. If C is gone and A, B remain, 2 is clamped to 1,
    // which selects B. An empty bar gets index 0, for which selectedTemplate returns null.
    const auto kept = std::find(templates_.begin(), templates_.end(), previous);
    if (kept != templates_.end())
        selected_ = int(kept - templates_.begin());
    else
        selected_ = std::clamp(selected_, 0, std::max(0, int(templates_.size()) - 1));
    emit templatesChanged();
}

std::shared_ptr<CarTemplate> CarTabBarTemplate::selectedTemplate() const
{
    return selected_ >= 0 && selected_ < int(templates_.size()) ? templates_[std::size_t(selected_)] : nullptr;
}

void CarTabBarTemplate::select(int index)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= int(templates_.size()))
        return;
    selected_ = index;
    emit selectionChanged();
    // The copied pointer keeps the tab alive while the handler runs, even if the handler replaces
    // the tabs.
    const auto picked = templates_[std::size_t(index)];
    if (onSelect_)
        onSelect_(*this, picked);
}

void CarNowPlayingTemplate::updateButtons(std::vector<CarNowPlayingButtonPtr> buttons)
{
    buttons_ = std::move(buttons);
    emit changed();
}

void CarInterfaceController::setRootTemplate(std::shared_ptr<CarTemplate> root)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const auto& gone : stack_)
        hidden(gone);
    stack_ = {std::move(root)};
    // Must follow the stack change, since it reads the new root from the front of the stack.
    watchRoot();
    emit stackChanged();
    appeared(stack_.back());
}

void CarInterfaceController::pushTemplate(std::shared_ptr<CarTemplate> pushed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!pushed)
        return;
    // Asked before the push, while the old template is still the visible one. With just a tab bar
    // on the stack this yields its selected tab, whose rows are the ones to clear.
    if (!stack_.empty())
        hidden(visibleTemplate());
    stack_.push_back(std::move(pushed));
    emit stackChanged();
    appeared(stack_.back());
}

void CarInterfaceController::popTemplate()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (stack_.size() < 2)
        return;
    hidden(stack_.back());
    stack_.pop_back();
    emit stackChanged();
    appeared(visibleTemplate());
}

void CarInterfaceController::popToTemplate(const std::shared_ptr<CarTemplate>& target)
{
    const auto found = std::find(stack_.begin(), stack_.end(), target);
    // Without this check the loop below would empty the stack looking for a template that is not
    // there.
    if (found == stack_.end())
        return;
    while (stack_.back() != target) {
        hidden(stack_.back());
        stack_.pop_back();
    }
    emit stackChanged();
    appeared(visibleTemplate());
}

void CarInterfaceController::presentTemplate(std::shared_ptr<CarTemplate> presented)
{
    presented_ = std::move(presented);
    emit stackChanged();
}

void CarInterfaceController::dismissTemplate()
{
    presented_.reset();
    emit stackChanged();
}

std::shared_ptr<CarTemplate> CarInterfaceController::visibleTemplate() const
{
    if (stack_.size() == 1)
        if (auto* bar = qobject_cast<CarTabBarTemplate*>(stack_.front().get()))
            return bar->selectedTemplate();
    // Once something is pushed over the tab bar, the top of the stack is what the driver sees, not
    // the tab.
    return topTemplate();
}

void CarInterfaceController::appeared(const std::shared_ptr<CarTemplate>& shown)
{
    if (!shown)
        return;
    if (onAppear_) {
        onAppear_(shown);
        // A tab bar on top shows its selected tab too.
        if (auto* bar = qobject_cast<CarTabBarTemplate*>(shown.get()); bar && stack_.size() == 1)
            if (auto tab = bar->selectedTemplate())
                onAppear_(tab);
    }
}

void CarInterfaceController::hidden(const std::shared_ptr<CarTemplate>& gone)
{
    if (auto* list = qobject_cast<CarListTemplate*>(gone.get()))
        list->setShownRows({});
}

void CarInterfaceController::watchRoot()
{
    disconnect(rootSelection_);
    auto* bar = qobject_cast<CarTabBarTemplate*>(stack_.front().get());
    if (!bar)
        return;
    QPointer<CarTabBarTemplate> watched(bar);
    // When selectionChanged arrives the bar already answers with the new tab, so the tab being
    // left has to be remembered here. The mutable lambda carries it from one pick to the next.
    std::shared_ptr<CarTemplate> previous = bar->selectedTemplate();
    rootSelection_ = connect(bar, &CarTabBarTemplate::selectionChanged, this, [this, watched, previous]() mutable {
        // A pick made while another template covers the bar shows nothing new. Popping back to the
        // bar reports the selected tab then.
        if (!watched || stack_.size() != 1)
            return;
        hidden(previous);
        previous = watched->selectedTemplate();
        appeared(previous);
    });
}

} // namespace Tolva::Car
