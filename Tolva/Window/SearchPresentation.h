#pragma once

#include "Tolva/Common/WindowServices.h"

#include "TolvaUI/Theme/Theme.h"

#include <QPointer>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVariantAnimation;

namespace Tolva {

class SolidGlassView;

// The window's search: a layer over the whole window that, when presented, slides a rounded glass card
// with a search field down from the top, dims what lies behind it and grows the card to the results as
// the user types. Every edit goes to the results page, which searches a moment after typing stops, off
// the GUI thread, and shows only the newest query's results. Escape, Done, a click on the dimmed area and
// Return in an empty field dismiss it; Return with text opens the first result, and choosing a result
// dismisses it first. Hidden, it takes no events. GUI thread.
class SearchPresentation : public QWidget, public Themable {
    Q_OBJECT
public:
    static constexpr int barHeight = 52;
    static constexpr int maximumCardWidth = 580;
    static constexpr double transitionDuration = 0.42;

    // `pageFactory` makes the results; the services handed to it open pages and play songs after the
    // overlay is dismissed. The overlay follows its parent's size.
    SearchPresentation(const std::function<SearchResultsPage(const WindowServices&)>& pageFactory, WindowServices services,
                       QWidget* parent);

    // The card's place for a view of this width: at most 580 wide with 10-point margins, centred when
    // the view is wide enough.
    static QRect cardFrame(int viewWidth, int y, int height);
    // The card's top for a presentation progress (0 hidden above the top edge, 1 presented).
    static double cardOffset(double progress, double topInset = 0.0);
    // The progress a drag of the dimmed area by `translation` points (down positive) gives while the card
    // moves: 1 where it began, falling as it goes up, a tenth of the drag beyond 1 going down.
    static double scrimDragProgress(double translation);
    // Whether letting go of that drag dismisses: more than 70 % of the bar's height upwards.
    static bool scrimDragDismisses(double translation);

    void present();
    void dismiss();
    // A pull past the top of a list draws the card in by its progress (0 … 1) without presenting it;
    // the pull ends in `present()` or in `cancelPull()`, which sends the card back. A pull does not move
    // a presented search.
    void setPullProgress(double progress);
    void cancelPull();
    bool isPresented() const { return isPresented_; }
    bool isDismissing() const { return isDismissing_; }
    bool isDisplayingResults() const { return isDisplayingResults_; }
    // The height the card should have now: the bar alone, or what the window leaves while results show.
    int containerHeight() const;
    void updateResultsLayout(bool animated);

    QLineEdit* searchField() const { return field_; }
    QToolButton* doneButton() const { return done_; }
    SolidGlassView* card() const { return card_; }
    QWidget* results() const { return page_.widget; }
    // The fill over the window behind the card: 0 clear, 1 dimmed.
    double scrimProgress() const { return scrimProgress_; }

    void themeDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowServices dismissingServices(WindowServices services);
    void layoutCard();
    void setProgress(double progress);
    void finishPresentation();
    void finishDismissal();
    void finishCancelledPull();
    void returnPressed();
    void animateTo(double target, std::function<void()> completion);
    void endScrimDrag(double translation);

    SearchResultsPage page_;
    SolidGlassView* card_;
    QWidget* bar_;
    QLabel* icon_;
    QLineEdit* field_;
    QToolButton* done_;
    QPointer<QVariantAnimation> animation_;
    QPointer<QWidget> focusBefore_;
    double progress_ = 0.0;
    double scrimProgress_ = 0.0;
    int cardHeight_ = barHeight;
    bool isPresented_ = false;
    bool isDismissing_ = false;
    bool isDisplayingResults_ = false;
    std::optional<double> scrimDragStart_; // where a drag of the dimmed area began, while the card moves
    Theme theme_ = Theme::BuiltIn::white();
};

} // namespace Tolva
