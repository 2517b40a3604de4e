#pragma once

#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include <QLabel>
#include <QStringList>

namespace TolvaAppTesting {

// The banners a notice stack shows, newest first, as "title | detail".
inline QStringList shownBanners(const Tolva::NoticeStack& stack)
{
    QStringList lines;
    for (Tolva::ContextualMessage* banner : stack.banners())
        lines << banner->titleLabel()->text() + QStringLiteral(" | ") + banner->bodyLabel()->text();
    return lines;
}

} // namespace TolvaAppTesting
