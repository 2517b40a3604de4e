#pragma once

#include "Tolva/Common/WindowServices.h"
#include "TolvaUI/Text/LibraryUI.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace Tolva {

class CompactTolvaController;

// The main window's content: the compact layout while the window is narrower than 480 points (or while
// the compact size class is forced), the regular layout otherwise. The compact root is made the first
// time it is needed and kept. GUI thread only.
class WindowLayoutSwitch : public QWidget {
    Q_OBJECT
public:
    explicit WindowLayoutSwitch(QWidget* regularLayout = nullptr, QWidget* parent = nullptr);

    static constexpr int compactWidthLimit = 480;
    static LibraryUI::SizeClass sizeClassFor(int width, std::optional<LibraryUI::SizeClass> forced);

    void setForcedSizeClass(std::optional<LibraryUI::SizeClass> sizeClass);
    LibraryUI::SizeClass sizeClass() const { return sizeClass_; }
    CompactTolvaController* compactController() const;
    QWidget* regularLayout() const { return regular_; }
    // Whether devices are near that the compact More page lists: its tab then wears a badge. Set before
    // the compact layout is first needed.
    std::function<bool()> hasNearbyDevices;
    // The window's services, whose page factories make the compact layout's screens. Set before the
    // compact layout is first needed.
    void setCompactServices(WindowServices services) { compactServices_ = std::move(services); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    QPointer<QWidget> regular_;
    QPointer<CompactTolvaController> compact_;
    std::optional<LibraryUI::SizeClass> forced_;
    WindowServices compactServices_;
    LibraryUI::SizeClass sizeClass_ = LibraryUI::SizeClass::unspecified;
};

} // namespace Tolva
