#pragma once

#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include <QMetaType>
#include <QObject>

namespace Tolva {

// What the listening history tells, on the main thread, once each event is stored. A receiver connects
// with a context object of its own, so the connection ends with it.
class HistoryEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void eventRecorded(Tolva::PlayEvent event);
};

} // namespace Tolva
