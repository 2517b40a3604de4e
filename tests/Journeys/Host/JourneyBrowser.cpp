// The journeys' stand-in browser: a page the program opens is loaded at once, as a user who approves would.
#include "JourneyBrowser.h"

#include <QDebug>

namespace Journeys {

JourneyBrowser::JourneyBrowser(const QString& trustedCertificates, QObject* parent) : QObject(parent), transport_(trustedCertificates) {}

void JourneyBrowser::open(const QUrl& page)
{
    transport_.send(page, std::nullopt, [path = page.path()](const Tolva::Scrobbling::Reply& reply) {
        qInfo().noquote() << "journey browser loaded" << path << "with HTTP" << reply.httpStatus;
    });
}

} // namespace Journeys
