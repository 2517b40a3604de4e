/*
 * Builds a row of buttons that hand a menu command to the callback given at construction, followed
 * by a label for the current song. The bar keeps no playback state: a click only reports the
 * command, and the display changes when the owner calls setNowPlaying.
 */
#include "Tolva/Window/PlayerBar.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

namespace Tolva {

PlayerBar::PlayerBar(std::function<void(MenuCommand)> perform, QWidget* parent)
    : QWidget(parent), perform_(std::move(perform)), title_(new QLabel(this))
{
    setObjectName(QStringLiteral("playerBar"));
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    using VeskKitCore::localizedString;
    row->addWidget(addButton(MenuCommand::previousTrack, QStringLiteral("media-skip-backward"),
                             localizedString(QStringLiteral("Previous"), QStringLiteral("Localizable"))));
    playPause_ = addButton(MenuCommand::playPause, QStringLiteral("media-playback-start"),
                           localizedString(QStringLiteral("Play"), QStringLiteral("Localizable")));
    row->addWidget(playPause_);
    row->addWidget(addButton(MenuCommand::nextTrack, QStringLiteral("media-skip-forward"),
                             localizedString(QStringLiteral("Next"), QStringLiteral("Localizable"))));
    title_->setTextFormat(Qt::PlainText); // texts from tags
    title_->setObjectName(QStringLiteral("nowPlaying"));
    // The stretch of 1 gives the title the width the buttons leave.
    row->addWidget(title_, 1);
}

QToolButton* PlayerBar::addButton(MenuCommand command, const QString& icon, const QString& text)
{
    auto* button = new QToolButton(this);
    // The command's key serves as the object name, which is how button() finds the widget again;
    // renaming one breaks that lookup.
    button->setObjectName(menuCommandKey(command));
    button->setIcon(QIcon::fromTheme(icon));
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    // A theme without this icon yields a null QIcon, so the button shows its text instead of
    // appearing blank.
    button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    // An empty callback makes the click do nothing.
    connect(button, &QToolButton::clicked, this, [this, command] {
        if (perform_)
            perform_(command);
    });
    return button;
}

QToolButton* PlayerBar::button(MenuCommand command) const { return findChild<QToolButton*>(menuCommandKey(command)); }

// The title and artist are joined by a dash, as in "Song — Band"; without an artist the title
// stands alone. The button shows what a click would do, so a playing song gets the pause icon.
void PlayerBar::setNowPlaying(const QString& title, const QString& artist, bool playing)
{
    title_->setText(artist.isEmpty() ? title : title + QStringLiteral(" — ") + artist);
    playPause_->setIcon(QIcon::fromTheme(playing ? QStringLiteral("media-playback-pause") : QStringLiteral("media-playback-start")));
    using VeskKitCore::localizedString;
    playPause_->setText(localizedString(playing ? QStringLiteral("Pause") : QStringLiteral("Play"), QStringLiteral("Localizable")));
}

QString PlayerBar::nowPlayingText() const
{
    return title_->text();
}

} // namespace Tolva
