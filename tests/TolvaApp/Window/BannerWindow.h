#pragma once

#include "Tolva/App/WindowNotices.h"
#include "Tolva/Window/MainWindow.h"

#include "Support/HeardNotices.h"
#include "../ShownBanners.h"

namespace TolvaAppTesting {

// A main window that shows every notice posted while it lives as a banner; work it hands the
// background runs at once.
struct BannerWindow {
    Tolva::WindowServices services = [] {
        Tolva::WindowServices made;
        made.inBackground = [](std::function<void()> work) { work(); };
        return made;
    }();
    Tolva::MainWindow window{services, {}};
    TestSupport::HeardNotices heard;
    Tolva::WindowNotices notices{*window.noticeStack(), heard.events(), nullptr, nullptr};

    // Newest first, as "title | detail".
    QStringList banners() const { return shownBanners(*window.noticeStack()); }
};

} // namespace TolvaAppTesting
