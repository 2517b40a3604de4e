/*
 * Shows or hides a column according to a stored setting and makes its list on first need. User
 * choices go through store, which writes the setting and applies it; changes made elsewhere arrive
 * through the defaults observer. Both end in apply, which compares with showing_ and so acts and
 * signals once per change.
 */
#include "Tolva/Window/UpNextColumn.h"

#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Tolva {

const VeskKitCore::Defaults::Key& UpNextColumn::visibleKey()
{
    static const VeskKitCore::Defaults::Key key{QStringLiteral("upNextVisible")};
    return key;
}

bool UpNextColumn::storedVisible()
{
    return VeskKitCore::Defaults::boolFor(visibleKey());
}

UpNextColumn::UpNextColumn(MakeList makeList, QWidget* parent)
    : QWidget(parent), makeList_(std::move(makeList)),
      title_(new QLabel(VeskKitCore::localizedString(QStringLiteral("Queue.UpNext"), QStringLiteral("PlayerView")), this))
{
    setObjectName(QStringLiteral("upNextColumn"));
    setFixedWidth(columnWidth);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(14, 0, 14, 0);
    heading->addWidget(title_);
    column->addLayout(heading);
    // Matches showing_, which starts false: if the stored choice is also false, the apply below
    // returns early and would not hide the column itself.
    hide();
    VeskKitCore::DefaultsEvents::follow(this, {visibleKey()}, [this](const auto&) { apply(storedVisible()); });
    apply(storedVisible());
}

void UpNextColumn::store(bool showing)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (showing == showing_)
        return;
    // Writing may already bring apply about through the observer; whichever call comes second
    // finds showing_ equal and does nothing.
    VeskKitCore::Defaults::setBool(showing, visibleKey());
    apply(showing);
}

void UpNextColumn::apply(bool showing)
{
    if (showing == showing_)
        return;
    showing_ = showing;
    // Made once and kept through later hiding. If the maker gives null, or the list is destroyed
    // and its QPointer clears, the next showing tries again.
    if (showing && !list_ && makeList_) {
        list_ = makeList_();
        if (list_)
            layout()->addWidget(list_);
    }
    setVisible(showing);
    // Sent last, so listeners find isShowing() and the list up to date.
    emit showingChanged(showing);
}

} // namespace Tolva
