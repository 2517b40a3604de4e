/*
 * Lays out and paints the now-playing page as one focusable widget whose tool buttons take no
 * focus themselves. A press goes to the playback or to the template, and refresh() then reads both
 * again and rewrites the texts, icons, checked states and cover. The same refresh() runs when the
 * template reports a change and when the page is shown. Key presses mark one control with the
 * dynamic property "knob", which paintEvent() turns into a ring. Covers arrive through a callback,
 * and artworkSong_ decides whether an answer still belongs on the page.
 */
#include "Tolva/Car/CarNowPlayingView.h"

#include "Tolva/Car/CarRowPainter.h"
#include "Tolva/Car/CarSymbols.h"
#include "Tolva/Car/CarTemplates.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/LibraryUtilities.h"

#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

namespace Tolva::Car {

namespace {
// Sides in widget pixels. Symbols and covers are asked for at twice the side, so they stay sharp
// on a dense screen: a 48 pixel button gets a 96 pixel symbol.
constexpr int coverSide = 260;
constexpr int transportSide = 60;
constexpr int buttonSide = 48;

// The spoken name follows from the symbol's name. Whatever is neither "repeat" nor "shuffle" is
// called Like, so a new kind of template button needs its own case here.
QString buttonName(const QString& image)
{
    if (image == QLatin1String("repeat"))
        return VeskKitCore::localizedString("Repeat", "PlayerView");
    if (image == QLatin1String("shuffle"))
        return VeskKitCore::localizedString("Shuffle", "PlayerView");
    return VeskKitCore::localizedString("Like", "PlayerView");
}
} // namespace

CarNowPlayingView::CarNowPlayingView(std::shared_ptr<CarPlayback> playback, CarArtworkSource artwork, QWidget* parent)
    : QWidget(parent), playback_(std::move(playback)), artwork_(std::move(artwork))
{
    // Without a focus policy that takes focus, the key presses that move the knob would not arrive
    // here.
    setFocusPolicy(Qt::StrongFocus);
    const auto& colors = CarRowPainter::palette();
    title_ = new QLabel(this);
    detail_ = new QLabel(this);
    // Tag texts are shown as they are, never read as markup.
    title_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPixelSize(24);
    font.setBold(true);
    title_->setFont(font);
    font.setPixelSize(17);
    font.setBold(false);
    detail_->setFont(font);
    title_->setStyleSheet(QStringLiteral("color: %1").arg(colors.text.name()));
    detail_->setStyleSheet(QStringLiteral("color: %1").arg(colors.detail.name()));
    previous_ =
        makeButton(VeskKitCore::localizedString("Previous", "PlayerView"), [this] { playback_->skipToPrevious(); });
    playPause_ =
        makeButton(VeskKitCore::localizedString("Play", "PlayerView"), [this] { playback_->togglePlayPause(); });
    next_ = makeButton(VeskKitCore::localizedString("Next", "PlayerView"), [this] { playback_->skipToNext(); });
    // Three slots are made once and reused for whatever buttons the template has at the time. Each
    // handler captures its index, not a button, and looks the button up when pressed.
    for (std::size_t index = 0; index < 3; ++index)
        buttons_.push_back(makeButton({}, [this, index] {
            // The template can be unset or hold fewer buttons than there are slots, so both are
            // checked at the time of the press.
            if (page_ && index < page_->buttons().size()) {
                // A tap may replace the list of buttons: hold the one that runs.
                CarNowPlayingButtonPtr button = page_->buttons()[index];
                button->tap();
            }
        }));
    album_ = makeButton(VeskKitCore::localizedString("Album", "Library"), [this] {
        if (page_)
            page_->tapAlbumButton();
    });
    album_->setIcon(QIcon(QPixmap::fromImage(CarSymbols::image(QStringLiteral("album"), 2 * buttonSide))));
    previous_->setIcon(QIcon(QPixmap::fromImage(CarSymbols::image(QStringLiteral("previous"), 2 * transportSide))));
    next_->setIcon(QIcon(QPixmap::fromImage(CarSymbols::image(QStringLiteral("next"), 2 * transportSide))));
    // Has to come last: it places the labels and all seven buttons, so their pointers must be set
    // by now.
    layoutControls();
}

// Makes a child button owned by this view. Its handler runs the action first and refresh() second,
// so the page shows the result of the press.
QToolButton* CarNowPlayingView::makeButton(const QString& name, std::function<void()> pressed)
{
    auto* button = new QToolButton(this);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // the knob moves through the page, which draws the focus
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: none; }"
                       "QToolButton:checked { background: rgba(255, 69, 90, 40); border-radius: 10px; }"));
    connect(button, &QToolButton::clicked, this, [this, pressed = std::move(pressed)] {
        // Without a playback no action runs, not even those of the template's buttons or the album
        // button.
        if (playback_)
            pressed();
        // A checkable button flips its own check mark when clicked; refresh() sets it back to what
        // the template says.
        refresh();
    });
    return button;
}

// Hidden buttons are left out, so an index into this list is a place the knob can reach. The three
// transport buttons are always there, which keeps play or pause at index 1 and the list from being
// empty. While the view itself is hidden its children count as not visible, and just the transport
// is returned.
std::vector<QToolButton*> CarNowPlayingView::controls() const
{
    std::vector<QToolButton*> shown{previous_, playPause_, next_};
    for (QToolButton* button : buttons_)
        if (button->isVisible())
            shown.push_back(button);
    if (album_->isVisible())
        shown.push_back(album_);
    return shown;
}

// The cover is centred in height: a view 360 high puts its top at (360 - 260) / 2 = 50.
QRect CarNowPlayingView::coverRect() const { return QRect(24, (height() - coverSide) / 2, coverSide, coverSide); }

void CarNowPlayingView::layoutControls()
{
    // The text column starts right of the cover: 24 + 260 + 36 = 320. The transport buttons then
    // stand at x 320, 408 and 496, the smaller buttons below them at 320, 394, 468 and 542.
    const int left = 24 + coverSide + 36;
    // In a view lower than the cover the texts start at 0 instead of above the upper edge.
    const int top = std::max(0, (height() - coverSide) / 2);
    title_->setGeometry(left, top, width() - left - 24, 34);
    detail_->setGeometry(left, top + 38, width() - left - 24, 26);
    const int transportTop = top + 96;
    QToolButton* transport[] = {previous_, playPause_, next_};
    for (int index = 0; index < 3; ++index) {
        transport[index]->setGeometry(left + index * (transportSide + 28), transportTop, transportSide, transportSide);
        transport[index]->setIconSize(QSize(transportSide - 12, transportSide - 12));
    }
    const int buttonsTop = transportTop + 92;
    // The album button keeps the fourth place even when the template shows fewer than three
    // buttons, so it does not move as they come and go.
    for (int index = 0; index < 4; ++index) {
        QToolButton* button = index < 3 ? buttons_[std::size_t(index)] : album_;
        button->setGeometry(left + index * (buttonSide + 26), buttonsTop, buttonSide, buttonSide);
        button->setIconSize(QSize(buttonSide - 12, buttonSide - 12));
    }
}

void CarNowPlayingView::resizeEvent(QResizeEvent*) { layoutControls(); }

// Accepts null, which hides the template's buttons and the album button.
void CarNowPlayingView::setNowPlayingTemplate(std::shared_ptr<CarNowPlayingTemplate> page)
{
    // The old template may live on elsewhere; left connected, its changes would still refresh this
    // page.
    disconnect(pageConnection_);
    page_ = std::move(page);
    if (page_)
        pageConnection_ = connect(page_.get(), &CarTemplate::changed, this, &CarNowPlayingView::refresh);
    refresh();
}

// The controls' visibility and the texts are brought up to date each time the page appears,
// whatever changed while it was hidden.
void CarNowPlayingView::showEvent(QShowEvent*) { refresh(); }

QString CarNowPlayingView::shownTitle() const { return title_->text(); }

void CarNowPlayingView::refresh()
{
    const auto& colors = CarRowPainter::palette();
    // With no playback or no song the texts become empty and the placeholder cover is shown.
    const SongPtr song = playback_ ? playback_->currentSong() : nullptr;
    title_->setText(song ? song->title().value_or(QString()) : QString());
    detail_->setText(song ? effectiveArtistName(*song) + QStringLiteral(" \u2014 ") + effectiveAlbumTitle(*song)
                          : QString());
    const bool playing = playback_ && playback_->isPlaying();
    playPause_->setAccessibleName(VeskKitCore::localizedString(playing ? "Pause" : "Play", "PlayerView"));
    playPause_->setIcon(QIcon(QPixmap::fromImage(CarSymbols::image(
        playing ? QStringLiteral("pause") : QStringLiteral("play.fill"), 2 * transportSide, colors.text))));
    // Slots beyond the template's buttons are hidden and skipped before the list is read: with two
    // buttons, slot 2 is hidden and page_->buttons()[2] is not touched. Buttons past the third
    // have no slot.
    const std::size_t count = page_ ? page_->buttons().size() : 0;
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        QToolButton* button = buttons_[index];
        button->setVisible(index < count);
        if (index >= count)
            continue;
        const auto& shown = page_->buttons()[index];
        button->setAccessibleName(buttonName(shown->image()));
        button->setCheckable(true);
        button->setChecked(shown->isSelected());
        const QColor color = shown->isSelected() ? colors.accent : colors.text;
        button->setIcon(QIcon(QPixmap::fromImage(CarSymbols::image(shown->image(), 2 * buttonSide, color))));
    }
    album_->setVisible(page_ && page_->isAlbumButtonEnabled());

    // refresh() also runs for a mere pause or button change, so the cover is asked for again only
    // when the song differs.
    if (song != artworkSong_) {
        // Set before the request, because the callback compares against it, even if it runs before
        // artwork_ returns.
        artworkSong_ = song;
        // Stands in until the new image arrives, and stays when none does, so the previous song's
        // cover is not shown for this one.
        cover_ = Placeholders::artwork();
        if (request_)
            request_->cancel();
        request_.reset();
        if (song && artwork_) {
            ArtworkRequest request;
            request.song = song;
            request.size = QSizeF(2 * coverSide, 2 * coverSide);
            // The answer may come after the view is destroyed; the pointer is null by then and the
            // callback does nothing.
            QPointer<CarNowPlayingView> self(this);
            request_ = artwork_(request, [self, song](const std::optional<QImage>& image, const QUrl&) {
                // An answer for a song that is no longer current is dropped, as is one without an
                // image.
                if (self && self->artworkSong_ == song && image) {
                    self->cover_ = *image;
                    self->update();
                }
            });
        }
    }
    update();
}

void CarNowPlayingView::paintEvent(QPaintEvent*)
{
    const auto& colors = CarRowPainter::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.background);
    QPainterPath clip;
    clip.addRoundedRect(coverRect(), 10, 10);
    painter.setClipPath(clip);
    // cover_ is still null when no song has ever been set, since refresh() then sees no change of
    // song.
    painter.drawImage(coverRect(), cover_.isNull() ? Placeholders::artwork() : cover_);
    // The ring below lies outside the cover and would be cut away by its clip.
    painter.setClipping(false);
    // The knob's place among the controls.
    if (hasFocus()) {
        // Until the first key press no control carries the property, so no ring is drawn.
        const auto shown = controls();
        const auto focused = std::find_if(shown.begin(), shown.end(),
                                          [](QToolButton* button) { return button->property("knob").toBool(); });
        if (focused != shown.end()) {
            painter.setPen(QPen(colors.text, 2));
            painter.drawRoundedRect((*focused)->geometry().adjusted(-4, -4, 4, 4), 12, 12);
        }
    }
}

void CarNowPlayingView::keyPressEvent(QKeyEvent* event)
{
    const auto shown = controls();
    auto focused =
        std::find_if(shown.begin(), shown.end(), [](QToolButton* button) { return button->property("knob").toBool(); });
    // With no knob among the shown controls the count starts at play or pause. The first Left then
    // lands on index 0, the first Right on 2, and Enter presses play or pause itself.
    int index = focused == shown.end() ? 1 : int(focused - shown.begin());
    switch (event->key()) {
    case Qt::Key_Left:
        index = std::max(0, index - 1);
        break;
    case Qt::Key_Right:
        index = std::min(int(shown.size()) - 1, index + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // click() refreshes the page and may hide buttons. The list was taken before, and its
        // pointers stay good because buttons are hidden, not deleted.
        shown[std::size_t(index)]->click();
        break;
    default:
        // An ignored key goes on to the parent widget; in the car window that is how Escape and
        // Backspace go back from this page.
        event->ignore();
        return;
    }
    // Clears the mark on the other shown controls, so the knob is on one of them at a time.
    for (int other = 0; other < int(shown.size()); ++other)
        shown[std::size_t(other)]->setProperty("knob", other == index);
    update();
    event->accept();
}

} // namespace Tolva::Car
