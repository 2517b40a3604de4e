/*
 * Builds the widgets the player's control surfaces share and keeps their look in step with a few
 * values: playing, dimmed, compact and the output device's name. The constructor creates and
 * connects everything but leaves the colours to applyTheme(), which it doesn't call itself. Most
 * setters change texts and symbols directly, while dimming the title goes through applyTheme(). A
 * change of the volume bar arrives by its updated signal at volumeBarDidUpdate(), which
 * applyTheme() also calls, because the speaker symbol is a pixmap with its colour baked in.
 */
#include "Tolva/Player/Bar/PlayerControlView.h"

#include "Tolva/Player/PlayerStateHub.h"
#include "Tolva/Player/PlayerSymbols.h"
#include "Tolva/Player/PlayerText.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace Tolva {

using VeskKitCore::localizedString;

namespace {

// Leaves the text unset, for whoever fills the view. Auto raise keeps the button flat until the
// pointer is over it, so that it reads as a link.
QToolButton* makeLinkButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// These buttons show a symbol and no text, so the label serves both screen readers and the
// tooltip. Button needs a constructor that takes the symbol and the parent.
template <typename Button>
Button* makeButton(QWidget* parent, const QString& name, const QString& symbol, const QString& label)
{
    auto* button = new Button(symbol, parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    return button;
}

} // namespace

// Members are initialised in the order the header declares them, and some are parents of later
// ones: artistAlbum_ has to come before its two buttons and the separator, volumeContainer_ before
// the speaker image and the bar. Reordering the declarations would pass on a parent that isn't set
// yet.
PlayerControlView::PlayerControlView(QWidget* parent)
    : QWidget(parent), title_(new MarqueeLabel(this)), artistAlbum_(new QWidget(this)),
      artist_(makeLinkButton(artistAlbum_, QStringLiteral("artistButton"))),
      album_(makeLinkButton(artistAlbum_, QStringLiteral("albumButton"))), separator_(new QLabel(QStringLiteral("—"), artistAlbum_)),
      playPause_(makeButton<TransportControlButton>(this, QStringLiteral("playPauseButton"), QStringLiteral("play.fill"), playerText("Play"))),
      previous_(makeButton<TransportControlButton>(this, QStringLiteral("previousButton"), QStringLiteral("backward.fill"), playerText("Previous"))),
      next_(makeButton<TransportControlButton>(this, QStringLiteral("nextButton"), QStringLiteral("forward.fill"), playerText("Next"))),
      menu_(makeButton<PlayerUtilityButton>(this, QStringLiteral("menuButton"), QStringLiteral("ellipsis"), playerText("Accessibility.Menu"))),
      like_(makeButton<PlayerUtilityButton>(this, QStringLiteral("likeButton"), QStringLiteral("heart"),
                                            localizedString(QStringLiteral("Liked.Like"), QStringLiteral("Library")))),
      route_(makeButton<PlayerUtilityButton>(this, QStringLiteral("routeButton"), QStringLiteral("hifispeaker"), playerText("Output device"))),
      shuffle_(makeButton<PlayerUtilityButton>(this, QStringLiteral("shuffleButton"), QStringLiteral("shuffle"), playerText("Shuffle"))),
      repeat_(makeButton<PlayerUtilityButton>(this, QStringLiteral("repeatButton"), QStringLiteral("repeat"), playerText("Repeat"))),
      volumeContainer_(new QWidget(this)), volumeImage_(new QLabel(volumeContainer_)), outputDevice_(new QLabel(this)),
      volumeBar_(new ProgressSliderBar(volumeContainer_))
{
    title_->setObjectName(QStringLiteral("titleLabel"));
    followReduceMotion(title_);
    // Plain text, so that a device name with angle brackets isn't shown as markup.
    outputDevice_->setTextFormat(Qt::PlainText);
    outputDevice_->setObjectName(QStringLiteral("outputDeviceLabel"));
    separator_->setAccessibleName(QString());
    auto* row = new QHBoxLayout(artistAlbum_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(artist_);
    row->addWidget(separator_);
    row->addWidget(album_);
    // The stretch takes the spare width, which keeps the artist and the album together at the
    // leading edge.
    row->addStretch(1);
    // The hub sets the toggles' state from the queue, the song and the output; a click only asks for the
    // change.
    for (QAbstractButton* toggle : {static_cast<QAbstractButton*>(shuffle_), static_cast<QAbstractButton*>(repeat_),
                                    static_cast<QAbstractButton*>(like_), static_cast<QAbstractButton*>(route_)}) {
        toggle->setCheckable(true);
        // Qt has already flipped a checkable button when clicked arrives, so setting the opposite
        // of checked restores the old state: a toggle that was off goes on and straight back to
        // off. setChecked() doesn't emit clicked, so this can't trigger itself.
        connect(toggle, &QAbstractButton::clicked, toggle, [toggle](bool checked) { toggle->setChecked(!checked); });
    }

    volumeBar_->setObjectName(QStringLiteral("volumeBar"));
    volumeBar_->setAccessibleName(playerText("Accessibility.Volume"));
    volumeBar_->setCornerRadius(12);
    volumeBar_->setCurrentProgress(0.5);
    auto* volumeRow = new QHBoxLayout(volumeContainer_);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    volumeRow->setSpacing(4);
    volumeRow->addWidget(volumeImage_);
    volumeRow->addWidget(volumeBar_, 1);
    // Connected after the starting level is set, so the constructor never draws the symbol:
    // volumeSymbolName() is virtual, and a subclass's override wouldn't be reached from here.
    connect(volumeBar_, &ProgressSliderBar::updated, this, &PlayerControlView::volumeBarDidUpdate);
    setPlaying(false);
}

PlayerControlView::~PlayerControlView()
{
    // Left to QWidget's destructor, the children would go in its own order, and labels or buttons
    // might be gone before the hub. Only hubs that are direct children are deleted here.
    qDeleteAll(findChildren<PlayerStateHub*>(QString(), Qt::FindDirectChildrenOnly));
}

// applyTheme() gives the utility look to the buttons returned here, so an override decides which
// ones it styles.
std::vector<PlayerUtilityButton*> PlayerControlView::utilityButtons() const { return {menu_, route_, like_, shuffle_, repeat_}; }

// Hides the speaker and the bar together. The output device label isn't created inside that
// container, so this doesn't hide it.
void PlayerControlView::setWantsCompactDisplay(bool compact)
{
    compact_ = compact;
    volumeContainer_->setHidden(compact);
}

// The button names what a press will do, not the present state: while playing it shows the pause
// symbol and is labelled "Pause".
void PlayerControlView::setPlaying(bool playing)
{
    playing_ = playing;
    playPause_->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const QString label = playerText(playing ? "Pause" : "Play");
    playPause_->setAccessibleName(label);
    playPause_->setToolTip(label);
}

// The state goes into the description, so the name can go on saying what the button is. Repeating
// one song wins: with repeatOne and repeatAll both true, the button is described as "Repeat Song",
// not "On".
void PlayerControlView::updateAccessibilityValues(bool shuffle, bool repeatOne, bool repeatAll, bool liked)
{
    const auto onOff = [](bool on) { return localizedString(on ? QStringLiteral("On") : QStringLiteral("Off")); };
    shuffle_->setAccessibleDescription(onOff(shuffle));
    repeat_->setAccessibleDescription(repeatOne ? playerText("Repeat Song") : onOff(repeatAll));
    like_->setAccessibleDescription(onOff(liked));
}

void PlayerControlView::setRepeatOneLook(bool repeatOne)
{
    repeat_->setSymbol(repeatOne ? QStringLiteral("repeat.1") : QStringLiteral("repeat"));
}

void PlayerControlView::setTitleDimmed(bool dimmed)
{
    // The title's alpha is worked out in applyTheme() along with its colour, so the flag has to be
    // stored before that call.
    dimmed_ = dimmed;
    applyTheme();
}

void PlayerControlView::setOutputDeviceName(const QString& name)
{
    outputDeviceName_ = name;
    outputDevice_->setText(name);
    // An empty name gives the bare "Output device", without the colon.
    const QString described = name.isEmpty() ? playerText("Output device") : playerText("Output device") + QStringLiteral(": ") + name;
    route_->setToolTip(described);
    volumeBar_->setToolTip(described);
}

void PlayerControlView::volumeBarDidUpdate()
{
    const double alpha = volumeBar_->isEnabledBar() ? 1.0 : 0.5;
    shownVolumeSymbol_ = volumeSymbolName();
    // Sized in device pixels: at a ratio of 1.5 the symbol gets 24 by 24 pixels, and the ratio set
    // on the pixmap lets the drawing below keep to 16 by 16.
    QPixmap speaker(QSize(16, 16) * devicePixelRatioF());
    speaker.setDevicePixelRatio(devicePixelRatioF());
    speaker.fill(Qt::transparent);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(alpha);
    {
        // The braces end the painter before the label takes the pixmap, which mustn't be copied
        // while it is being painted on.
        QPainter painter(&speaker);
        PlayerSymbols::draw(painter, shownVolumeSymbol_, QRectF(0, 0, 16, 16), tint);
    }
    volumeImage_->setPixmap(speaker);
    QPalette labelPalette = outputDevice_->palette();
    QColor text = labelPalette.color(QPalette::WindowText);
    // setAlphaF() replaces the alpha instead of multiplying it, so repeated calls don't fade the
    // name further.
    text.setAlphaF(alpha);
    labelPalette.setColor(QPalette::WindowText, text);
    outputDevice_->setPalette(labelPalette);
}

void PlayerControlView::applyTheme()
{
    // The controls follow only the light or dark style, not the colours of the user's theme.
    const Theme theme = Theme::current().isDark() ? Theme::BuiltIn::black() : Theme::BuiltIn::white();
    const auto& colors = theme.colors;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colors.text.primary);
    palette.setColor(QPalette::ButtonText, colors.text.secondary);
    // Has to come before volumeBarDidUpdate() below, which reads the speaker's tint from this
    // palette.
    setPalette(palette);
    QPalette titlePalette = palette;
    QColor titleColor = colors.text.primary;
    titleColor.setAlphaF(dimmed_ ? PlayerSymbolButton::disabledAlpha : 1.0);
    titlePalette.setColor(QPalette::WindowText, titleColor);
    title_->setPalette(titlePalette);
    title_->setTextColor(titleColor);
    QPalette secondary = palette;
    secondary.setColor(QPalette::WindowText, colors.text.secondary);
    secondary.setColor(QPalette::ButtonText, colors.text.secondary);
    artistAlbum_->setPalette(secondary);
    separator_->setPalette(secondary);
    outputDevice_->setPalette(secondary);
    for (PlayerSymbolButton* button : {static_cast<PlayerSymbolButton*>(playPause_), static_cast<PlayerSymbolButton*>(previous_),
                                       static_cast<PlayerSymbolButton*>(next_)}) {
        button->setNormalTintColor(colors.contrast);
        button->setHighlightedTintColor(colors.text.secondary);
    }
    for (PlayerUtilityButton* button : utilityButtons())
        applyUtilityLook(button);
    QColor contrast = colors.contrast;
    const auto at = [&contrast](double alpha) {
        QColor c = contrast;
        c.setAlphaF(alpha);
        return c;
    };
    const bool dark = theme.isDark();
    // One contrast colour at four strengths, each of them higher in the dark style.
    volumeBar_->setColors({at(dark ? 0.16 : 0.12), at(dark ? 0.3 : 0.2), at(dark ? 0.32 : 0.24), at(dark ? 0.9 : 0.6)});
    // Comes last because the palette given to the output device label above has undone the dimming
    // that goes with a disabled bar.
    volumeBarDidUpdate();
}

// Equal stretches on both sides centre the group, and since the three buttons share one fixed
// size, play/pause stays in the middle even with a larger symbol.
void PlayerControlView::addTransport(QBoxLayout* row, const TransportSizes& sizes) const
{
    row->addStretch(1);
    for (TransportControlButton* button : {previous_, playPause_, next_}) {
        button->setSymbolSize(button == playPause_ ? sizes.playSymbol : sizes.skipSymbol);
        button->setFixedSize(sizes.button);
        row->addWidget(button);
    }
    row->addStretch(1);
}

// Static and without reference to the view's own buttons, so a subclass can give the same look to
// a utility button of its own.
void PlayerControlView::applyUtilityLook(PlayerUtilityButton* button)
{
    // Hovering, pressing or selecting changes only the platter, not the symbol's colour.
    QColor tint = Theme::current().colors.text.primary;
    tint.setAlphaF(0.66);
    button->setNormalTintColor(tint);
    button->setHighlightedTintColor(tint);
    button->setPlatterColor(Theme::platterColor());
    button->setCornerRadius(10);
}

void PlayerControlView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Tolva
