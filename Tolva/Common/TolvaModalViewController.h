#pragma once

#include "VeskKit/Modal/CardModalViewController.h"

namespace Tolva {

// The program's card modal: the kit's card with 20-point corners and its close button shown, and a
// "Done" bar ready for a card whose close button is hidden. GUI thread.
class TolvaModalViewController : public VeskKit::CardModalViewController {
    Q_OBJECT
public:
    explicit TolvaModalViewController(QWidget* contentView, QWidget* parent = nullptr);

    QString doneButtonTitle() const { return doneButtonTitle_; }
    // A card without its close button gets a bar with one "Done" button that closes it.
    void installDoneBarIfNeeded();

private:
    QString doneButtonTitle_;
};

} // namespace Tolva
