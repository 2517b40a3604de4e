#pragma once

#include "TolvaCore/Scrobbling/LastFmTransport.h"

#include <QObject>
#include <QUrl>

namespace Journeys {

// The journeys' stand-in for the user's web browser: a page the program opens is loaded at once, as a
// user who follows it and approves would, from the stand-in service the journey runs (whose certificate
// it trusts). Main thread.
class JourneyBrowser final : public QObject {
    Q_OBJECT
public:
    explicit JourneyBrowser(const QString& trustedCertificates, QObject* parent = nullptr);

public slots:
    void open(const QUrl& page);

private:
    Tolva::Scrobbling::CurlLastFmTransport transport_;
};

} // namespace Journeys
