/*
 * Sets up the card's corners, close button and "Done" bar. The constructor unhides the close
 * button before it asks for the bar, so a card that has the button starts without one.
 */
#include "Tolva/Common/TolvaModalViewController.h"

#include "Tolva/Common/ModalBottomBar.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>
#include <QPointer>

namespace Tolva {

TolvaModalViewController::TolvaModalViewController(QWidget* contentView, QWidget* parent)
    : VeskKit::CardModalViewController(contentView, parent),
      doneButtonTitle_(VeskKitCore::localizedString(QStringLiteral("Done"), QStringLiteral("Localizable")))
{
    setCardCornerRadius(20);
    if (QAbstractButton* close = dismissButton())
        close->setHidden(false);
    installDoneBarIfNeeded();
}

void TolvaModalViewController::installDoneBarIfNeeded()
{
    // isHidden reads the button's own flag, so the test also works before the card is on screen,
    // when isVisible would be false.
    QAbstractButton* close = dismissButton();
    if (close && !close->isHidden())
        return;
    auto* bar = new TolvaModalBottomBarView;
    QPointer<TolvaModalViewController> self(this);
    bar->setActions({{doneButtonTitle_, [self] {
                          if (self)
                              self->dismiss();
                      }}});
    setBottomBarView(bar);
}

} // namespace Tolva
