/*
 * Lays out the bar once in the constructor, from the base class's controls and a few of its own,
 * then adapts it to its width. Each resize asks PlayerMaths for an arrangement and calls the
 * compact and compressed setters where it differs from the current one. The scrubbing mode follows
 * a stored setting, and clicks on up next, full screen and the artwork leave as signals for the
 * owner to act on. The compact, theme and button-list overrides run the base class's part first
 * and then add to it.
 */
#include "Tolva/Player/Bar/RegularPlayerBar.h"

#include "Tolva/Player/PlayerMaths.h"
#include "Tolva/Player/PlayerText.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Graphics/TypeStyle.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace Tolva {

using VeskKitCore::Defaults;
using VeskKitCore::localizedString;

namespace {

const Defaults::Key& scrubberIsAbsoluteKey()
{
    static const Defaults::Key key(QStringLiteral("playerScrubberIsAbsolute"));
    return key;
}

// The artwork thumbnail: rounded, a quiet placeholder without artwork; a click opens the full screen.
class ArtworkThumbnail : public QAbstractButton {
public:
    explicit ArtworkThumbnail(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        // Takes focus by Tab as well as by click, which its place in the bar's tab order relies
        // on.
        setFocusPolicy(Qt::StrongFocus);
    }
    void setImage(const QImage& image)
    {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(shape);
        if (image_.isNull())
            painter.fillRect(rect(), Theme::platterColor());
        else
            painter.drawImage(QRectF(rect()), image_);
        // The clip ends here so it can't shave the focus ring, which is inset by 1 to keep its
        // 2-wide pen inside the widget.
        painter.setClipping(false);
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }

private:
    QImage image_;
};

} // namespace

RegularPlayerBar::RegularPlayerBar(QWidget* parent)
    : PlayerControlView(parent), upNext_(new PlayerUtilityButton(QStringLiteral("list.bullet"), this)),
      fullScreen_(new PlayerUtilityButton(QStringLiteral("fullscreen"), this)), artworkButton_(new ArtworkThumbnail(this)),
      elapsed_(new QLabel(this)), remaining_(new QLabel(this)), timeSlider_(new ProgressSliderBar(this)), timeRow_(new QWidget(this)),
      songInfo_(new QWidget(this)), transportRow_(new QHBoxLayout)
{
    setObjectName(QStringLiteral("regularPlayerBar"));
    setFixedHeight(64);
    upNext_->setObjectName(QStringLiteral("upNextButton"));
    upNext_->setCheckable(true);
    upNext_->setAccessibleName(playerText("Queue.UpNext"));
    upNext_->setToolTip(playerText("Queue.UpNext"));
    fullScreen_->setObjectName(QStringLiteral("fullScreenButton"));
    fullScreen_->setAccessibleName(playerText("Now Playing"));
    fullScreen_->setToolTip(playerText("Now Playing"));
    artworkButton_->setObjectName(QStringLiteral("artworkButton"));
    artworkButton_->setAccessibleName(playerText("Now Playing"));
    connect(upNext_, &QAbstractButton::clicked, this, &RegularPlayerBar::upNextRequested);
    connect(fullScreen_, &QAbstractButton::clicked, this, &RegularPlayerBar::fullScreenRequested);
    connect(artworkButton_, &QAbstractButton::clicked, this, &RegularPlayerBar::fullScreenRequested);

    // The time slider: absolute or relative scrubbing by the setting, followed while shown.
    timeSlider_->setObjectName(QStringLiteral("timeSlider"));
    timeSlider_->setAccessibleName(playerText("Accessibility.PlaybackPosition"));
    timeSlider_->setBarInsets(QMargins(0, 5, 0, 5));
    timeSlider_->setCornerRadius(10);
    timeSlider_->setMinimumWidth(120);
    timeSlider_->setFixedHeight(16);
    readScrubbingMode();
    VeskKitCore::DefaultsEvents::follow(this, {scrubberIsAbsoluteKey()}, [this](const auto&) { readScrubbingMode(); });
    for (QLabel* label : {elapsed_, remaining_}) {
        label->setFont(VeskKitCore::monospacedDigitFont(9, QFont::Bold));
        label->setMinimumWidth(36);
    }
    elapsed_->setObjectName(QStringLiteral("timeElapsedLabel"));
    remaining_->setObjectName(QStringLiteral("timeRemainingLabel"));
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* timeLayout = new QHBoxLayout(timeRow_);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(5);
    timeLayout->addWidget(elapsed_);
    timeLayout->addWidget(timeSlider_, 1);
    timeLayout->addWidget(remaining_);

    // A click sets the volume where it lands, as a plain slider does.
    volumeBar()->setBarInsets(QMargins(0, 6, 0, 6));
    volumeBar()->setFixedWidth(100);
    volumeBar()->setFixedHeight(20);

    titleLabel()->setFont(TypeStyles::regular13().font());
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* small : {static_cast<QWidget*>(artistButton()), static_cast<QWidget*>(albumButton()),
                           static_cast<QWidget*>(artistAlbumSeparator())})
        small->setFont(TypeStyles::medium11().font());

    auto* info = new QVBoxLayout(songInfo_);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    info->addStretch(1);
    info->addWidget(titleLabel());
    info->addWidget(artistAlbumContainer());
    info->addStretch(1);
    songInfo_->setMinimumWidth(80);

    auto* center = new QVBoxLayout;
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(0);
    transportRow_->setContentsMargins(0, 0, 0, 0);
    addTransport(transportRow_, {22, 18, QSize(36, 34)});
    center->addLayout(transportRow_);
    center->addWidget(timeRow_);

    auto* utilities = new QHBoxLayout;
    utilities->setContentsMargins(0, 0, 0, 0);
    utilities->setSpacing(2);
    // In this constructor the virtual call reaches this class's own utilityButtons, so up next is
    // already in the list and just full screen has to be added after the loop.
    for (PlayerUtilityButton* button : utilityButtons()) {
        button->setPlatterSize(QSizeF(32, 32));
        button->setFixedSize(34, 34);
        utilities->addWidget(button);
    }
    fullScreen_->setPlatterSize(QSizeF(32, 32));
    fullScreen_->setFixedSize(34, 34);
    utilities->addWidget(fullScreen_);
    // On the desktop the output device is named by the volume slider's tooltip, not by a route button.
    routeButton()->hide();
    outputDeviceLabel()->hide();
    utilities->addSpacing(6);
    utilities->addWidget(volumeContainer());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    row->addWidget(artworkButton_);
    row->addWidget(songInfo_, 2);
    // Spare width goes 2 to 3 between the song information and the centre; artwork and utilities
    // get no share. Once compact caps the song information at 160, the centre takes what it can't
    // use.
    row->addLayout(center, 3);
    row->addLayout(utilities);

    const std::vector<QWidget*> order{playPauseButton(), previousButton(), nextButton(), timeSlider_,  menuButton(),
                                      likeButton(),      shuffleButton(),  repeatButton(), upNext_,     fullScreen_,
                                      volumeBar(),       artworkButton_,   artistButton(), albumButton()};
    // setTabOrder links just two widgets, so the chain is built pair by pair from front to back.
    // The order starts at play/pause and not at the bar's left edge, where the artwork is.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Called last because it colours widgets made above, and called here because a virtual call
    // from the base constructor wouldn't reach this class.
    applyTheme();
}

// Full screen is left out, so code walking this list, such as the layout above, has to handle that
// button itself.
std::vector<PlayerUtilityButton*> RegularPlayerBar::utilityButtons() const
{
    auto buttons = PlayerControlView::utilityButtons();
    buttons.push_back(upNext_);
    return buttons;
}

// The setting says absolute while the slider takes relative, hence the inversion. Runs once at
// construction and again on each reported change.
void RegularPlayerBar::readScrubbingMode()
{
    timeSlider_->setRelative(!Defaults::boolFor(scrubberIsAbsoluteKey()));
}

// The volume is shown again after the base call so that this class has the last word on it.
// Leaving compact lifts the 160 cap, QWIDGETSIZE_MAX being Qt's value for no maximum.
void RegularPlayerBar::setWantsCompactDisplay(bool compact)
{
    PlayerControlView::setWantsCompactDisplay(compact);
    // The desktop keeps its volume slider in every arrangement; the song information narrows.
    volumeContainer()->setHidden(false);
    songInfo_->setMaximumWidth(compact ? 160 : QWIDGETSIZE_MAX);
}

void RegularPlayerBar::setWantsCompressedDisplay(bool compressed)
{
    compressed_ = compressed;
    likeButton()->setHidden(compressed);
    transportRow_->setSpacing(compressed ? -10 : 0);
    songInfo_->setHidden(compressed);
}

// Hides the whole row, time labels included. The flag is kept apart so the getter answers what was
// asked for, even while the bar itself is off screen.
void RegularPlayerBar::setTimeSliderVisible(bool visible)
{
    timeSliderVisible_ = visible;
    timeRow_->setHidden(!visible);
}

void RegularPlayerBar::setArtwork(const QImage& artwork)
{
    artwork_ = artwork;
    // The cast holds because the constructor makes this button an ArtworkThumbnail, a type known
    // only in this source. A null image brings back the placeholder.
    static_cast<ArtworkThumbnail*>(artworkButton_)->setImage(artwork);
}

void RegularPlayerBar::resizeEvent(QResizeEvent* event)
{
    // Comparing first spares needless layout work on each step of a window drag, as the setters
    // hide widgets and change widths.
    const auto arrangement = PlayerMaths::barArrangement(event->size().width());
    if (arrangement.compact != wantsCompactDisplay())
        setWantsCompactDisplay(arrangement.compact);
    if (arrangement.compressed != compressed_)
        setWantsCompressedDisplay(arrangement.compressed);
    PlayerControlView::resizeEvent(event);
}

void RegularPlayerBar::applyTheme()
{
    PlayerControlView::applyTheme();
    const Theme theme = Theme::current();
    const auto& colors = theme.colors;
    QPalette elapsedPalette = elapsed_->palette();
    elapsedPalette.setColor(QPalette::WindowText, colors.text.secondary);
    elapsed_->setPalette(elapsedPalette);
    QPalette remainingPalette = remaining_->palette();
    remainingPalette.setColor(QPalette::WindowText, colors.text.tertiary);
    remaining_->setPalette(remainingPalette);
    // Copied after the base call, so the time slider ends with the same colours the volume bar
    // has.
    timeSlider_->setColors(volumeBar()->colors());
    for (PlayerUtilityButton* button : {upNext_, fullScreen_})
        applyUtilityLook(button);
    update();
}

void RegularPlayerBar::paintEvent(QPaintEvent*)
{
    // The floating glass: the theme's primary colour, translucent, with rounded corners and a hairline.
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glass = theme.colors.contentBackground;
    glass.setAlphaF(0.94);
    // Half a pixel in, the one-wide outline fills whole pixels along the edge; on the rectangle
    // itself half of it would be cut off.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.colors.separator, 1));
    painter.setBrush(glass);
    painter.drawRoundedRect(shape, 16, 16);
}

} // namespace Tolva
