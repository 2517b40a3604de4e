#pragma once

#include "TolvaCore/Foundation/Notices.h"

#include <QObject>

namespace Tolva {

// Where the notices go: the launch makes one, installs it (`Notices::install`) and hands it to the window.
// Emitted on the main thread, a turn after the post; a receiver connects with a context object of its own.
class NoticeEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void posted(const Tolva::Notice& notice);
};

} // namespace Tolva
