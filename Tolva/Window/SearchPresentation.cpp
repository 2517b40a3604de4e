/*
 * Runs a search overlay whose whole look follows one number, progress_: it places the card, sets
 * its glass and dims the window behind. Presenting, dismissing, pulling and dragging all feed
 * setProgress(), either directly or through a spring in animateTo(), whose completion then settles
 * the state. Three flags hold that state: presented lasts until a dismissal has finished,
 * dismissing marks the way out, and displaying results is set only once the card has arrived. The
 * card's height is kept apart from the progress and comes from the results page while results are
 * displayed. The page gets services wrapped so that using a wrapped one dismisses the overlay
 * first.
 */
#include "Tolva/Window/SearchPresentation.h"

#include "Tolva/Window/SolidGlassView.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKit/Motion/Animator.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
// Serves as the gap at the card's sides, above the presented card and under the rows inside it.
constexpr int margin = 10;
constexpr int iconWidth = 32;
constexpr int doneWidth = 48;
// What the window keeps free below a card of results.
constexpr int bottomClearance = 55;

} // namespace

SearchPresentation::SearchPresentation(const std::function<SearchResultsPage(const WindowServices&)>& pageFactory,
                                       WindowServices services, QWidget* parent)
    : QWidget(parent), card_(new SolidGlassView(this)), bar_(new QWidget(card_)), icon_(new QLabel(bar_)),
      field_(new QLineEdit(bar_)), done_(new QToolButton(bar_))
{
    setObjectName(QStringLiteral("searchOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // An explicit hide also keeps Qt from showing the overlay along with its parent.
    hide();
    using VeskKitCore::localizedString;
    icon_->setAccessibleName(localizedString(QStringLiteral("Search"), QStringLiteral("Library")));
    icon_->setAlignment(Qt::AlignCenter);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font = field_->font();
    font.setPointSizeF(17);
    font.setWeight(QFont::Medium);
    field_->setFont(font);
    // The filter sees Escape, Return and Down before the line edit can handle them.
    field_->installEventFilter(this);
    // textEdited fires for the user's typing but not for clear() or setText(), which is why
    // finishDismissal() sends the empty query itself.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (page_.search)
            page_.search(text);
    });
    done_->setObjectName(QStringLiteral("searchDone"));
    done_->setAutoRaise(true);
    // Reachable with Tab, but a click on it does not take the focus from the field.
    done_->setFocusPolicy(Qt::TabFocus);
    done_->setAccessibleName(localizedString(QStringLiteral("Done"), QStringLiteral("Localizable")));
    done_->setToolTip(done_->accessibleName());
    connect(done_, &QToolButton::clicked, this, &SearchPresentation::dismiss);

    if (pageFactory)
        page_ = pageFactory(dismissingServices(std::move(services)));
    if (page_.widget) {
        page_.widget->setParent(card_);
        page_.widget->installEventFilter(this);
        // Escape has to work wherever the focus is in the results, so each descendant is filtered.
        // Only those that exist now are covered; widgets the page adds later are not.
        for (QWidget* child : page_.widget->findChildren<QWidget*>())
            child->installEventFilter(this);
        page_.widget->hide();
    }
    if (page_.observeResults) {
        QPointer<SearchPresentation> self(this);
        page_.observeResults([self] {
            // Results that arrive before the card has come down, or after a dismissal has begun,
            // must not resize it; finishPresentation() does the layout for the early ones.
            if (self && self->isDisplayingResults_)
                self->updateResultsLayout(true);
        });
    }
    if (parent) {
        parent->installEventFilter(this);
        // Later size changes of the parent come in through eventFilter().
        setGeometry(parent->rect());
    }
    themeDidChange();
}

// A result chosen in the page dismisses the search before it opens or plays.
WindowServices SearchPresentation::dismissingServices(WindowServices services)
{
    QPointer<SearchPresentation> self(this);
    // Wraps a callback of any signature so that the overlay is dismissed before the call goes on.
    // The wrapper may outlive the overlay and then just forwards; with an empty callback it only
    // dismisses.
    const auto dismissing = [self](auto forward) {
        return [self, forward](const auto&... arguments) {
            if (self)
                self->dismiss();
            if (forward)
                forward(arguments...);
        };
    };
    services.routes.openAlbum = dismissing(services.routes.openAlbum);
    services.routes.openArtist = dismissing(services.routes.openArtist);
    services.routes.openPlaylist = dismissing(services.routes.openPlaylist);
    services.routes.openCollection = dismissing(services.routes.openCollection);
    services.play = dismissing(services.play);
    services.playSearchResult = dismissing(services.playSearchResult);
    services.perform = dismissing(services.perform);
    return services;
}

QRect SearchPresentation::cardFrame(int viewWidth, int y, int height)
{
    // A view 1000 wide gives a card of 580 at x 210; one 400 wide gives 380 at x 10. Below 20 the
    // width stops at 0 instead of going negative.
    const int width = std::max(0, std::min(maximumCardWidth, viewWidth - 2 * margin));
    const int x = width == maximumCardWidth ? (viewWidth - maximumCardWidth) / 2 : margin;
    return {x, y, width, height};
}

double SearchPresentation::cardOffset(double progress, double topInset)
{
    // With no inset the travel is 52 + 10 = 62: progress 0 gives -52, just above the edge, 0.5
    // gives -21 and 1 gives 10. An inset only lengthens the travel, so 20 ends at 30.
    return std::abs(-barHeight - (topInset + margin)) * progress - barHeight;
}

int SearchPresentation::containerHeight() const
{
    if (!isDisplayingResults_)
        return barHeight;
    // A window 800 high allows 800 - 10 - 55 = 735. The card never gets lower than its bar,
    // however small the window.
    return std::max(barHeight, height() - margin - bottomClearance);
}

// Works out the card's height from the page's content and applies it now or after a delay. Call it
// after isDisplayingResults_ has changed, since both the height and the page's visibility follow
// from that flag.
void SearchPresentation::updateResultsLayout(bool animated)
{
    TOLVA_ASSERT_MAIN_THREAD();
    int target = containerHeight();
    if (isDisplayingResults_ && page_.widget) {
        const int available = target - barHeight;
        // In a window 800 high, 735 - 52 = 683 is on offer. Rows needing 300 make the card 300 +
        // 52 + 10 = 362, and rows needing 683 or more leave it at 735. A page that cannot tell its
        // height gets all of it.
        const int content = page_.contentHeight ? page_.contentHeight(available) : available;
        // No rows: the bar alone.
        if (available > content)
            target = content > 0 ? content + barHeight + margin : barHeight;
    }
    if (target == cardHeight_)
        return;
    // A shrinking card keeps its height until the fade of its rows is over; a growing one takes it at once.
    if (animated && target < cardHeight_ && VeskKit::animationDurationScale() > 0) {
        QPointer<SearchPresentation> self(this);
        VeskKitCore::delay(0.24 * VeskKit::animationDurationScale(), [self, target] {
            // Things may have changed during the delay: the overlay may be gone, or the window
            // smaller. A dismissal brings containerHeight() down to 52, so a taller target is then
            // dropped and cannot open the card again.
            if (self && self->containerHeight() >= target) {
                self->cardHeight_ = target;
                self->layoutCard();
            }
        });
        return;
    }
    cardHeight_ = target;
    layoutCard();
}

void SearchPresentation::layoutCard()
{
    card_->setGeometry(cardFrame(width(), static_cast<int>(std::lround(cardOffset(progress_))), cardHeight_));
    bar_->setGeometry(0, 0, card_->width(), barHeight);
    icon_->setGeometry(15, 0, iconWidth, barHeight);
    done_->setGeometry(bar_->width() - doneWidth, 0, doneWidth, barHeight);
    // The field starts at 32 + 15 + 10 = 57, after the icon. In a card 580 wide it gets 580 - 57 -
    // 48 = 475.
    const int fieldX = iconWidth + 15 + 10;
    field_->setGeometry(fieldX, 0, std::max(0, bar_->width() - fieldX - doneWidth), barHeight);
    if (page_.widget) {
        // Takes off the same bar and margin that updateResultsLayout() added, so a card of 362
        // gives the page its 300 back.
        page_.widget->setGeometry(0, barHeight, card_->width(), std::max(0, cardHeight_ - barHeight - margin));
        page_.widget->setVisible(isDisplayingResults_ && cardHeight_ > barHeight);
    }
}

void SearchPresentation::setProgress(double progress)
{
    // Kept unclamped, since a drag may pull the card a little past its place. The dimming and the
    // glass use the clamped value and stop at full.
    progress_ = progress;
    scrimProgress_ = std::clamp(progress, 0.0, 1.0);
    card_->setMaterializationProgress(scrimProgress_);
    card_->applyMaterializationProgress();
    layoutCard();
    update();
}

void SearchPresentation::animateTo(double target, std::function<void()> completion)
{
    if (animation_)
        animation_->stop();
    // Starting from the present place lets an interrupted movement turn round without a jump.
    const double from = progress_;
    animation_ = VeskKit::animateSpring(this, transitionDuration, 1.0, [this, from, target](double t) { setProgress(VeskKit::mix(from, target, t)); },
                                        std::move(completion));
}

void SearchPresentation::present()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (isPresented_ && !isDismissing_) {
        // Presenting again only brings the keyboard back to the field.
        field_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // When a dismissal is turned back, the focus is still inside the overlay, so the widget
    // remembered at the first presentation must be kept.
    if (!isDismissing_)
        focusBefore_ = window()->focusWidget();
    isPresented_ = true;
    isDismissing_ = false;
    // A pull may have let the mouse through; from here on the overlay must take clicks itself.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
    show();
    raise();
    // A dismissal that is turned back has not cleared the field yet, so the page is asked again
    // for the text that is there.
    if (page_.search)
        page_.search(field_->text());
    field_->setFocus(Qt::OtherFocusReason);
    animateTo(1.0, [this] { finishPresentation(); });
}

void SearchPresentation::setPullProgress(double progress)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // During a dismissal this is still true, so a pull cannot disturb the card on its way out.
    if (isPresented_)
        return;
    if (animation_)
        animation_->stop();
    progress = std::clamp(progress, 0.0, 1.0);
    // Only the first step of a pull sets up and shows the overlay; later steps just move the card.
    if (progress > 0.0 && isHidden()) {
        // The pull's wheel keeps reaching the list under the card until the search is presented.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setGeometry(parentWidget() ? parentWidget()->rect() : geometry());
        show();
        raise();
    }
    setProgress(progress);
    // A pull that goes back to the top by itself ends here, without a call to cancelPull().
    if (progress <= 0.0)
        finishCancelledPull();
}

void SearchPresentation::cancelPull()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (isPresented_ || isHidden())
        return;
    animateTo(0.0, [this] { finishCancelledPull(); });
}

void SearchPresentation::finishCancelledPull()
{
    // A pull that began again meanwhile keeps the card.
    if (isPresented_ || progress_ > 0.0)
        return;
    card_->resetMaterialization();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
}

// The rows are let in only after the card has arrived, so sliding and growing do not overlap. If
// results were already displayed, the height is left alone.
void SearchPresentation::finishPresentation()
{
    const bool wasDisplaying = isDisplayingResults_;
    isDisplayingResults_ = true;
    if (!wasDisplaying)
        updateResultsLayout(true);
}

void SearchPresentation::dismiss()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!isPresented_ || isDismissing_)
        return;
    isDismissing_ = true;
    // Must be cleared before the layout, which then folds the card to its bar and hides the page
    // at once, so that only the bar slides away.
    isDisplayingResults_ = false;
    updateResultsLayout(false);
    animateTo(0.0, [this] { finishDismissal(); });
}

void SearchPresentation::finishDismissal()
{
    card_->resetMaterialization();
    isDismissing_ = false;
    isPresented_ = false;
    hide();
    field_->clear();
    // Clearing the field sends no textEdited, so the page is told here to drop its old query.
    if (page_.search)
        page_.search(QString());
    // The widget may have been deleted or hidden while the search was up; the focus is then not
    // handed back.
    if (focusBefore_ && focusBefore_->isVisible())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    focusBefore_ = nullptr;
}

void SearchPresentation::returnPressed()
{
    if (field_->text().isEmpty())
        dismiss();
    else if (page_.activateFirst)
        page_.activateFirst();
}

void SearchPresentation::themeDidChange()
{
    // Only the darkness of the current theme counts here; the colours come from the built-in black
    // or white one.
    theme_ = Theme::current().isDark() ? Theme::BuiltIn::black() : Theme::BuiltIn::white();
    const Theme::Color& colors = theme_.colors;
    card_->setCustomTheme(theme_);
    card_->themeDidChange();
    card_->setContentColor(withAlpha(colors.contentBackground, 0.64));
    icon_->setPixmap(VeskKit::symbolIcon(QStringLiteral("magnifyingglass"), colors.text.tertiary, 17).pixmap(20, 20));
    done_->setIcon(VeskKit::symbolIcon(QStringLiteral("xmark"), colors.text.secondary, 15));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, colors.text.primary);
    palette.setColor(QPalette::PlaceholderText, colors.text.tertiary);
    // A transparent base lets the card's glass show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    field_->setPlaceholderText(VeskKitCore::localizedString(QStringLiteral("Search.Placeholder"), QStringLiteral("Library")));
    update();
}

void SearchPresentation::paintEvent(QPaintEvent*)
{
    if (scrimProgress_ <= 0.0)
        return;
    QPainter painter(this);
    // The opacity grows with the progress up to 0.24, so halfway it is 0.12. The card is a child
    // and is painted on top, undimmed.
    painter.fillRect(rect(), withAlpha(Theme::BuiltIn::darkGray().colors.contentBackground, 0.24 * scrimProgress_));
}

double SearchPresentation::scrimDragProgress(double translation)
{
    // With the bar's 52: a drag of -26 gives 0.5, none gives 1, and +52 gives 2, which the rubber
    // band turns into 1.1. Beyond -52 the result stays at 0.
    double progress = (translation + barHeight) / barHeight;
    if (progress > 1.0)
        progress = (progress - 1.0) / 10.0 + 1.0; // a rubber band below the presented place
    return std::max(0.0, progress);
}

bool SearchPresentation::scrimDragDismisses(double translation)
{
    // The limit is -36.4, so -37 dismisses and -36 does not.
    return translation < -0.7 * barHeight;
}

void SearchPresentation::mousePressEvent(QMouseEvent* event)
{
    // Accepted even where nothing happens, so that the press does not travel on to the parent.
    event->accept();
    // Only the dimmed area reaches here: the card's own widgets take their clicks.
    if (card_->geometry().contains(event->position().toPoint()))
        return;
    if (isPresented_ && !isDisplayingResults_) {
        // While the card comes or goes the dimmed area can be dragged; letting go decides.
        if (animation_)
            animation_->stop();
        scrimDragStart_ = event->position().y();
        return;
    }
    // The card is at rest with its results, so there is nothing to drag and the press dismisses at
    // once.
    dismiss();
}

void SearchPresentation::mouseMoveEvent(QMouseEvent* event)
{
    if (!scrimDragStart_)
        return QWidget::mouseMoveEvent(event);
    // The drag moves the card directly, without a spring; the press has already stopped the
    // running one.
    setProgress(scrimDragProgress(event->position().y() - *scrimDragStart_));
    event->accept();
}

void SearchPresentation::mouseReleaseEvent(QMouseEvent* event)
{
    if (!scrimDragStart_)
        return QWidget::mouseReleaseEvent(event);
    const double translation = event->position().y() - *scrimDragStart_;
    scrimDragStart_.reset();
    endScrimDrag(translation);
    event->accept();
}

void SearchPresentation::endScrimDrag(double translation)
{
    // A click that hardly moved is the dimmed area's tap.
    const bool tapped = std::abs(translation) < QApplication::startDragDistance();
    // A tap dismisses even when it drifted slightly downwards, because the small distance is
    // tested before the direction.
    if (tapped || scrimDragDismisses(translation)) {
        // dismiss() returns at once when a dismissal is under way, and the press stopped its
        // animation, so the movement has to be started again here.
        if (isDismissing_)
            animateTo(0.0, [this] { finishDismissal(); });
        else
            dismiss();
        return;
    }
    // Otherwise the presentation runs again from where the card is.
    if (isDismissing_) {
        // present() turns the dismissal back, with its flags, query and focus.
        present();
        return;
    }
    // Here present() would only focus the field, as the search already counts as presented, so the
    // stopped animation is run again directly.
    animateTo(1.0, [this] { finishPresentation(); });
}

void SearchPresentation::keyPressEvent(QKeyEvent* event)
{
    // Keys pressed in the field or the results go through eventFilter(); this takes an Escape that
    // reaches the overlay itself.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchPresentation::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
    // The window's height limits the card, so its height is worked out again, without the delay,
    // to keep up with the resizing.
    if (isDisplayingResults_)
        updateResultsLayout(false);
}

bool SearchPresentation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The parent is only watched; its events always go on to it.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true keeps the key from the widget that had the focus, which might use Escape for
    // itself.
    if (key->key() == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    if (watched == field_ && key->modifiers() == Qt::NoModifier) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            returnPressed();
            return true;
        }
        // Down walks into the results.
        if (key->key() == Qt::Key_Down && page_.widget && page_.widget->isVisible()) {
            // The page gets the focus first and then its focus proxy or, without one, a child
            // found inside it, provided that widget accepts focus at all.
            page_.widget->setFocus(Qt::TabFocusReason);
            if (QWidget* inner = page_.widget->focusProxy() ? page_.widget->focusProxy() : page_.widget->findChild<QWidget*>())
                if (inner->focusPolicy() != Qt::NoFocus)
                    inner->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace Tolva
