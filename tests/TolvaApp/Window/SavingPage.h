#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QCloseEvent>
#include <QWidget>

namespace TestSupport {

// An editor page for the window's tests: it saves what was edited when it is sent a close event, as the
// song editor does, and counts the saves.
class SavingPage : public QWidget {
public:
    SavingPage(int& saves, Tolva::SongList shown = {}) : songs(std::move(shown)), saves_(saves) {}
    Tolva::SongList songs;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++saves_;
        event->accept();
    }

private:
    int& saves_;
};

} // namespace TestSupport
