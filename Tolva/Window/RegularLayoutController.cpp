#include "Tolva/Window/RegularLayoutController.h"

#include "Tolva/Window/DropImport.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressPanel.h"
#include "Tolva/Window/RegularContentViewController.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace Tolva {

RegularLayoutController::RegularLayoutController(WindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), content_(new RegularContentViewController(services_, this)),
      playerBar_(new PlayerBar(services_.perform, this)), progressPanel_(new ProgressPanel(this)),
      progressFeeds_(new ProgressFeeds(*progressPanel_, [library = services_.library] {
          const auto living = library.lock();
          return living && living->context().isUpdating();
      }, this))
{
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content_, 1);
    column->addWidget(playerBar_);
}

void RegularLayoutController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int margin = 12;
    progressPanel_->move(width() - progressPanel_->width() - margin,
                         playerBar_->geometry().top() - progressPanel_->height() - margin);
    progressPanel_->raise();
}

void RegularLayoutController::importDropped(const QList<QUrl>& urls)
{
    const DropImport::Routing routing = DropImport::route(urls);
    if (!routing.localPaths.isEmpty() && services_.importFiles)
        services_.importFiles(routing.localPaths);
    for (const QUrl& url : routing.refused)
        Notices::post({Notice::Kind::requestRefused,
                       VeskKitCore::localizedString(QStringLiteral("Notices.DropRefused"), QStringLiteral("Localizable"))
                           .arg(url.toDisplayString()),
                       {}});
}

void RegularLayoutController::dragEnterEvent(QDragEnterEvent* event)
{
    if (DropImport::accepts(event->mimeData()))
        event->acceptProposedAction();
}

void RegularLayoutController::dragMoveEvent(QDragMoveEvent* event)
{
    if (DropImport::accepts(event->mimeData()))
        event->acceptProposedAction();
}

void RegularLayoutController::dropEvent(QDropEvent* event)
{
    if (!DropImport::accepts(event->mimeData()))
        return;
    event->acceptProposedAction();
    importDropped(event->mimeData()->urls());
}

} // namespace Tolva
