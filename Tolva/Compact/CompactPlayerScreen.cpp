#include "Tolva/Compact/CompactPlayerScreen.h"

#include "Tolva/Player/PlayerCard.h"
#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Player/PlayerStateHub.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueTypes.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Text/LibraryUI.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Views/TouchPassThrough.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace Tolva {

CompactPlayerScreen::CompactPlayerScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Player"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("PlayerCard"));
    card_->installEventFilter(this);
    // Clicks outside the card reach the library under it.
    new VeskKit::TouchPassThrough(this);
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    QPointer<CompactPlayerScreen> self(this);
    for (const QString& name : {PlayerNotifications::stateChanged(), QueueNotifications::currentItemChanged()})
        observations_.push_back(center.addObserver(name, nullptr, [self](const VeskKitCore::Notification&) {
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->refreshNowPlaying();
            });
        }));
    refreshNowPlaying();
}

CompactPlayerScreen::~CompactPlayerScreen()
{
    // Out of the screen's tree first, so the pass-through never walks a card half taken down.
    if (expandedCard_)
        expandedCard_->setParent(nullptr);
    delete expandedCard_;
}

void CompactPlayerScreen::setPlayer(std::weak_ptr<HybridPlayer> player)
{
    player_ = std::move(player);
    refreshNowPlaying();
}

void CompactPlayerScreen::refreshNowPlaying()
{
    TOLVA_ASSERT_MAIN_THREAD(); // the player is read on the main thread only
    const std::shared_ptr<HybridPlayer> player = player_ ? player_->lock() : HybridPlayer::shared();
    NowPlaying now;
    if (const SongPtr song = player ? player->currentSong() : nullptr) {
        now.title = song->title().value_or(QString());
        now.artist = song->artistName().value_or(song->albumArtistName().value_or(QString()));
        now.playing = player->state() == PlaybackState::playing;
    }
    nowPlaying_ = now;
    card_->setAccessibleName(now.artist.isEmpty() ? now.title : now.title + QStringLiteral(", ") + now.artist);
    card_->update();
}

void CompactPlayerScreen::paintCard()
{
    QPainter painter(card_);
    const Theme theme = Theme::current();
    painter.fillRect(card_->rect(), theme.colors.alternateCellBackground);
    if (!suppressesShadow_)
        painter.fillRect(QRect(0, 0, card_->width(), 1), theme.colors.separator);
    // The mini player's row: the sign at the right, title over artist at the left, cut with "…".
    const int rowHeight = std::min(card_->height(), int(LibraryUI::current().bottomContentInset));
    const QRect row(16, 0, card_->width() - 32, rowHeight);
    const QRect sign(row.right() - 28, row.top(), 28, row.height());
    painter.setPen(theme.colors.text.primary);
    painter.drawText(sign, Qt::AlignCenter, nowPlaying_.playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
    if (nowPlaying_.title.isEmpty())
        return;
    const QRect text(row.left(), row.top(), sign.left() - 12 - row.left(), row.height());
    QFont titleFont = painter.font();
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics artistMetrics(painter.font());
    const int lines = titleMetrics.height() + (nowPlaying_.artist.isEmpty() ? 0 : artistMetrics.height());
    int y = text.top() + (text.height() - lines) / 2;
    painter.setFont(titleFont);
    painter.drawText(QRect(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(nowPlaying_.title, Qt::ElideRight, text.width()));
    if (nowPlaying_.artist.isEmpty())
        return;
    y += titleMetrics.height();
    painter.setFont(font());
    painter.setPen(theme.colors.text.secondary);
    painter.drawText(QRect(text.left(), y, text.width(), artistMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     artistMetrics.elidedText(nowPlaying_.artist, Qt::ElideRight, text.width()));
}

void CompactPlayerScreen::setExpansionDelegate(PlayerExpansionDelegate* delegate, QObject* lifetime)
{
    delegate_ = delegate;
    delegateLifetime_ = lifetime;
}

void CompactPlayerScreen::setSuppressingMinimizedCardShadow(bool suppressing)
{
    suppressesShadow_ = suppressing;
    card_->update();
}

QRect CompactPlayerScreen::cardGeometry(double progress) const
{
    const double miniHeight = std::min(double(height()), LibraryUI::current().bottomContentInset);
    const double top = VeskKit::mix(height() - miniHeight, 0.0, std::clamp(progress, 0.0, 1.0));
    return QRect(0, int(top), width(), height() - int(top));
}

void CompactPlayerScreen::setExpansionProgress(double progress, bool isFinal)
{
    progress_ = progress;
    card_->setGeometry(cardGeometry(progress));
    updateExpandedCard();
    if (PlayerExpansionDelegate* expansion = delegate())
        expansion->playerExpansionChanged(isFinal, progress);
}

void CompactPlayerScreen::updateExpandedCard()
{
    const bool expanded = progress_ >= 1.0;
    if (expanded && !expandedCard_) {
        expandedCard_ = new PlayerCard(card_);
        PlayerHubServices services =
            playerHubServices(player_ ? *player_ : std::weak_ptr<HybridPlayer>(HybridPlayer::shared()));
        (new PlayerStateHub(expandedCard_, expandedCard_, expandedCard_, std::move(services)))->setUp();
    }
    if (!expandedCard_)
        return;
    expandedCard_->setGeometry(card_->rect());
    expandedCard_->setVisible(expanded);
}

void CompactPlayerScreen::animateTo(double target)
{
    if (animation_)
        animation_->stop();
    if (target > progress_) {
        if (PlayerExpansionDelegate* expansion = delegate();
            expansion && !expansion->playerViewIsTransitioning() && expansion->didFinishInitialAppear()) {
            expansion->setPlayerViewIsTransitioning(true);
            expansion->prepareLibrarySnapshot();
        }
    }
    const double from = progress_;
    QPointer<CompactPlayerScreen> self(this);
    animation_ = VeskKit::animateSpring(
        this, 0.4, 1.0,
        [self, from, target](double p) {
            if (self && p < 1.0)
                self->setExpansionProgress(VeskKit::mix(from, target, p), false);
        },
        [self, target] {
            if (self)
                self->setExpansionProgress(target, true);
        });
}

void CompactPlayerScreen::toggle(bool expanded)
{
    animateTo(expanded ? 1.0 : 0.0);
}

void CompactPlayerScreen::animateBackdropBlur(bool expanding)
{
    animateTo(expanding ? 1.0 : 0.0);
}

void CompactPlayerScreen::resizeEvent(QResizeEvent*)
{
    card_->setGeometry(cardGeometry(progress_));
    updateExpandedCard();
}

bool CompactPlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != card_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        toggle(progress_ < 1.0);
        return true;
    }
    if (event->type() == QEvent::Paint) {
        paintCard();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
