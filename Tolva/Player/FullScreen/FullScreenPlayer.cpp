/*
 * Draws a square artwork over a backdrop and answers the pointer, keys and drags on it. The
 * children are laid out by layoutPanes around artworkRect, which depends on the window size, on
 * whether a side pane is open and on whether the controls are hidden, so a change to either pane
 * or to the controls must be followed by layoutPanes. Movement over the page or its children
 * reaches pointerMoved, which shows the controls and starts a wait that may hide them. Painting
 * goes from the backdrop to the artwork, the latter through the pinch's transform.
 */
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"

#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/FullScreen/ArtworkPinch.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"
#include "Tolva/Player/Lyrics/LyricsSaving.h"
#include "Tolva/Player/PlayerMaths.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Player/Visualizer/VisualizerView.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaModel/Entities/Song.h"

#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <chrono>

namespace Tolva {

using VeskKitCore::localizedString;

namespace {

// Monotonic, so a change of the system's wall clock during a drag can't distort its speed. Just
// the difference between two readings means anything.
qint64 nowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(VeskKitCore::Clock::current().monotonicNow().time_since_epoch()).count();
}

// Made on first use; the constructor's read and showVisualizer's write share this one key.
const VeskKitCore::Defaults::Key& visualizerEnabledKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("visualizerEnabled"));
    return key;
}

// The parent owns the button. The label is given both as the tooltip and as the accessible name,
// so a screen reader gets the same words as the pointer. The 34-point platter leaves 1 point free
// on each side of the 36-point button.
PlayerUtilityButton* makePaneButton(QWidget* parent, const QString& name, const QString& symbol, const QString& label)
{
    auto* button = new PlayerUtilityButton(symbol, parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setFixedSize(36, 36);
    button->setPlatterSize(QSizeF(34, 34));
    button->setNormalTintColor(Qt::white);
    button->setHighlightedTintColor(Qt::white);
    button->setPlatterColor(QColor(255, 255, 255, 60));
    return button;
}

} // namespace

// The children have the page as parent, so Qt deletes them with it and the raw pointers need no
// delete. The pinch's callback calls artworkRect, which reads lyrics_ and upNext_; both are
// declared before pinch_ and so are already set when it is built.
FullScreenPlayer::FullScreenPlayer(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver,
                                   LyricsSaving::Services lyrics, QWidget* parent)
    : QWidget(parent), player_(player), controls_(new RegularPlayerBar(this)), lyrics_(new LyricsPanel(this)),
      upNext_(new UpNextList(player, this)),
      lyricsButton_(makePaneButton(this, QStringLiteral("lyricsButton"), QStringLiteral("quote.bubble"),
                                   localizedString(QStringLiteral("Lyrics"), QStringLiteral("PlayerView")))),
      upNextButton_(makePaneButton(this, QStringLiteral("upNextPaneButton"), QStringLiteral("list.bullet"),
                                   localizedString(QStringLiteral("Queue.UpNext"), QStringLiteral("PlayerView")))),
      close_(makePaneButton(this, QStringLiteral("closeButton"), QStringLiteral("xmark"), localizedString(QStringLiteral("Close")))),
      visualizerButton_(makePaneButton(this, QStringLiteral("visualizerButton"), QStringLiteral("waveform"),
                                       localizedString(QStringLiteral("Visualizer"), QStringLiteral("PlayerView")))),
      visualizer_(new VisualizerView(player, this)),
      backdropView_(new PlayerBackdropView(player, std::move(powerSaver), [this] { update(); }, this)),
      pinch_(new ArtworkPinch(this, [this] { return artworkRect(); }, [this] { update(); }))
{
    setObjectName(QStringLiteral("fullScreenPlayer"));
    setWindowTitle(localizedString(QStringLiteral("Now Playing"), QStringLiteral("PlayerView")));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    lyricsButton_->setCheckable(true);
    upNextButton_->setCheckable(true);
    controls_->fullScreenButton()->hide();
    controls_->upNextButton()->hide();
    controls_->artworkButton()->hide(); // the artwork is the page itself
    lyrics_->hide();
    upNext_->hide();
    upNext_->setOnDarkBackground(true);
    // The page is dark in every theme: light text for the lyrics and the notes on it.
    QPalette dark = lyrics_->palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, QColor(18, 18, 20));
    // Its buttons (Edit Lyrics, Find Lyrics, Paste) are faint platters with light titles.
    dark.setColor(QPalette::Button, QColor(255, 255, 255, 31));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Mid, QColor(255, 255, 255, 51));
    lyrics_->setPalette(dark);
    // A checkable button has toggled itself before clicked arrives; showLyrics then sets the check
    // from the pane's new state, so the two can't drift apart. isHidden is asked rather than
    // isVisible, which is also false for an open pane while the page itself is not on screen.
    connect(lyricsButton_, &QAbstractButton::clicked, this, [this] { showLyrics(lyrics_->isHidden()); });
    connect(upNextButton_, &QAbstractButton::clicked, this, [this] { showUpNext(upNext_->isHidden()); });
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);
    visualizerButton_->setCheckable(true);
    connect(visualizerButton_, &QAbstractButton::clicked, this, [this] { showVisualizer(visualizer_->isHidden()); });
    visualizer_->hide();
    LyricsSaving::connectPanel(*lyrics_, player_, lyrics);
    // Pointer movement over any child shows the controls again.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Without tracking, Qt sends a widget mouse moves only while a button is held, so plain
    // hovering over a child would not wake the controls. Both loops cover the children that exist
    // now; one added later needs the filter and tracking set on it too.
    for (QWidget* child : findChildren<QWidget*>())
        child->setMouseTracking(true);
    // Goes past showVisualizer, so that opening the page reads the setting without writing it
    // back.
    applyVisualizer(VeskKitCore::Defaults::boolFor(visualizerEnabledKey()));
    layoutPanes();
}

void FullScreenPlayer::showVisualizer(bool show)
{
    VeskKitCore::Defaults::setBool(show, visualizerEnabledKey());
    applyVisualizer(show);
}

// Keeps the button, the view's visibility and its activity in step, and stores nothing.
void FullScreenPlayer::applyVisualizer(bool show)
{
    visualizerButton_->setChecked(show);
    visualizer_->setVisible(show);
    visualizer_->setActive(show);
    layoutPanes();
}

// The text is kept for lyrics(); the panel is handed the player's current song instead, or null
// once the player is gone.
void FullScreenPlayer::setLyrics(const std::optional<QString>& lyrics)
{
    lyricsText_ = lyrics;
    auto p = player_.lock();
    lyrics_->setSong(p ? p->currentSong() : nullptr);
}

// The sharp picture is repainted at once. The backdrop made from it may come later and then
// repaints through the callback given in the constructor. A null image makes paintEvent draw the
// placeholder.
void FullScreenPlayer::setArtwork(const QImage& artwork)
{
    artwork_ = artwork;
    backdropView_->setArtwork(artwork);
    update();
}

QImage FullScreenPlayer::backdrop() const
{
    return backdropView_->picture();
}

void FullScreenPlayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    backdropView_->setShown(true);
}

void FullScreenPlayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    backdropView_->setShown(false);
}

void FullScreenPlayer::updateLyricsTime(double seconds)
{
    if (!lyrics_->isHidden())
        lyrics_->updateTime(seconds);
}

// Opening one pane closes the other, as both take the same rectangle. The two methods call each
// other, but the inner call passes false and so goes no deeper.
void FullScreenPlayer::showLyrics(bool show)
{
    lyrics_->setVisible(show);
    lyricsButton_->setChecked(show);
    if (show)
        showUpNext(false);
    layoutPanes();
}

void FullScreenPlayer::showUpNext(bool show)
{
    upNext_->setVisible(show);
    upNextButton_->setChecked(show);
    if (show)
        showLyrics(false);
    layoutPanes();
}

// At 1600 by 1000 with the controls shown and no pane, the area is 1600 by 880, the side is 880 -
// 80 = 800 and the square starts at (400, 60). With a pane open the area is 880 wide, the side
// stays 800 and x becomes 40. With the controls hidden and no pane, the side grows to 880. A
// window too small for the margins gives an empty square, not a negative one.
QRectF FullScreenPlayer::artworkRect() const
{
    const bool sidePane = !lyrics_->isHidden() || !upNext_->isHidden();
    const double areaWidth = sidePane ? width() * 0.55 : width();
    const double areaHeight = height() - (controlsHidden_ ? 40.0 : 120.0);
    const double side = std::max(0.0, std::min(areaWidth, areaHeight) - 80);
    return {(areaWidth - side) / 2, (areaHeight - side) / 2 + 20, side, side};
}

void FullScreenPlayer::layoutPanes()
{
    // The bar keeps 20 points on each side up to a width of 1000, then stays centred: 760 wide in
    // a window of 800, 1000 wide at x 300 in one of 1600.
    const int barWidth = std::min(width() - 40, 1000);
    controls_->setGeometry((width() - barWidth) / 2, height() - controls_->height() - 20, barWidth, controls_->height());
    // Starts at 55% of the width, where artworkRect ends the artwork's area when a pane is open;
    // the two fractions must change together.
    const QRect pane(static_cast<int>(width() * 0.55), 60, static_cast<int>(width() * 0.45) - 30, height() - 180);
    lyrics_->setGeometry(pane);
    upNext_->setGeometry(pane);
    // Rounded outwards, so the view covers the fractional edges of the square as well.
    visualizer_->setGeometry(artworkRect().toAlignedRect());
    // Placed from the right edge leftwards: in a window 1600 wide the 36-point buttons land at x
    // 1548, 1506, 1464 and 1422, close first.
    int x = width() - 16;
    for (PlayerUtilityButton* button : {close_, upNextButton_, lyricsButton_, visualizerButton_}) {
        x -= button->width();
        button->move(x, 16);
        x -= 6;
    }
    update();
}

void FullScreenPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(18, 18, 20));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn before the pinch's transform is set, so a zoom moves the artwork and leaves the
    // backdrop still.
    backdropView_->paint(painter, rect());
    const QRectF box = artworkRect();
    // Zoomed and panned while fingers are on it.
    painter.setTransform(pinch_->transform(), true);
    // Built in the same coordinates as the box, so the rounded corners grow and move with the
    // zoomed artwork.
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    if (artwork_.isNull()) {
        // The missing-artwork picture, as the rows and the bar show it.
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(box, Placeholders::artworkImage());
        painter.restore();
    } else {
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(box, artwork_);
        painter.restore();
    }
}

void FullScreenPlayer::setControlsHidden(bool hidden)
{
    // pointerMoved comes through here on every movement; without this each one would lay the page
    // out again.
    if (hidden == controlsHidden_)
        return;
    controlsHidden_ = hidden;
    // The element type is spelled out because the pointers are of different classes, from which a
    // plain braced list could not deduce one.
    for (QWidget* control : std::initializer_list<QWidget*>{controls_, lyricsButton_, upNextButton_, close_, visualizerButton_})
        control->setHidden(hidden);
    setCursor(hidden ? Qt::BlankCursor : Qt::ArrowCursor);
    // The artwork takes the controls' room: the visualiser over it follows, leaving none of it showing.
    layoutPanes();
}

void FullScreenPlayer::pointerMoved()
{
    setControlsHidden(false);
    // Each movement makes the earlier waits stale. With moves at 0 s and 1 s, the wait due at 2.4
    // s finds a newer generation and does nothing, and the one due at 3.4 s may hide the controls.
    const std::uint64_t generation = ++idleGeneration_;
    // The page may be deleted during the wait; the guarded pointer is then null and the callback
    // leaves.
    QPointer<FullScreenPlayer> self(this);
    VeskKitCore::delay(idleHideDelay, [self, generation] {
        // Only the last movement's wait hides; a pointer over the controls or a side pane keeps them.
        if (!self || self->idleGeneration_ != generation)
            return;
        // No new wait is started here: the controls then stay until another movement starts one.
        if (self->controls_->underMouse() || self->lyrics_->underMouse() || self->upNext_->underMouse())
            return;
        self->setControlsHidden(true);
    });
}

// Escape and the zoom keys return early, so zooming by keys doesn't bring hidden controls back;
// other keys count as movement and go on to the base class.
void FullScreenPlayer::keyPressEvent(QKeyEvent* event)
{
    // The artwork zooms by keys as in the artwork viewer, about its middle.
    const QPointF middle = artworkRect().center();
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        pinch_->zoomBy(ArtworkPinch::keyStep, middle);
        return;
    case Qt::Key_Minus:
        // The inverse step, 0.8, so a minus undoes a plus: 1 to 1.25 and back to 1.
        pinch_->zoomBy(1 / ArtworkPinch::keyStep, middle);
        return;
    case Qt::Key_0:
        pinch_->resetZoom();
        return;
    default:
        break;
    }
    pointerMoved();
    QWidget::keyPressEvent(event);
}

// A set dragStart_ marks a drag in progress; presses with another button or outside the square
// leave it as it was, and a release without it is ignored.
void FullScreenPlayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && artworkRect().contains(event->position())) {
        dragStart_ = event->position();
        dragStartedAt_ = nowMilliseconds();
    }
}

void FullScreenPlayer::mouseMoveEvent(QMouseEvent* event)
{
    pointerMoved();
    QWidget::mouseMoveEvent(event);
}

void FullScreenPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragStart_)
        return;
    // Positive is downwards, so an upward drag fails the distance test below.
    const double distance = event->position().y() - dragStart_->y();
    // At least 1 ms, so the speed never divides by zero. A drag of 90 points in 150 ms counts as
    // 600 points a second.
    const double seconds = std::max(1, static_cast<int>(nowMilliseconds() - dragStartedAt_)) / 1000.0;
    dragStart_.reset();
    // A click is not a drag: a few points of travel first.
    if (distance > 8 && PlayerMaths::closesFullScreen(distance, distance / seconds))
        close();
}

void FullScreenPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

// Only watches: the event is passed on to the base class, and the child still gets it.
bool FullScreenPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove)
        pointerMoved();
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
