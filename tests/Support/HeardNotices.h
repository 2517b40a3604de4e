#pragma once

#include "TolvaCore/Foundation/NoticeEvents.h"

#include <QStringList>

#include <vector>

namespace TestSupport {

// The notices posted while it lives, as the main thread hears them (a turn after each post): it installs
// notice events of its own, which go with it.
class HeardNotices {
public:
    HeardNotices()
    {
        Tolva::Notices::install(&events_);
        QObject::connect(&events_, &Tolva::NoticeEvents::posted, &events_,
                         [this](const Tolva::Notice& notice) { heard_.push_back(notice); });
    }
    HeardNotices(const HeardNotices&) = delete;
    HeardNotices& operator=(const HeardNotices&) = delete;

    const std::vector<Tolva::Notice>& all() const { return heard_; }
    std::vector<Tolva::Notice> of(Tolva::Notice::Kind kind) const
    {
        std::vector<Tolva::Notice> found;
        for (const Tolva::Notice& notice : heard_)
            if (notice.kind == kind)
                found.push_back(notice);
        return found;
    }
    QStringList detailsOf(Tolva::Notice::Kind kind) const
    {
        QStringList details;
        for (const Tolva::Notice& notice : of(kind))
            details << notice.detail;
        return details;
    }
    Tolva::NoticeEvents& events() { return events_; }

private:
    Tolva::NoticeEvents events_;
    std::vector<Tolva::Notice> heard_;
};

} // namespace TestSupport
