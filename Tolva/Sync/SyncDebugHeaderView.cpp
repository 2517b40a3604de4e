/*
 * Presents a sync snapshot as lines of text with a few action buttons below. The constructor lays
 * out all labels and buttons once; update() then only rewrites texts and switches visibility and
 * enabling. After follow(), event signals lead to refresh(), which takes a new snapshot and passes
 * it to update(). Library counts travel separately through updateStats(), so a refresh leaves them
 * alone. Labels are also collected in lists as they are made, and themeDidChange() walks those
 * lists to colour them.
 */
#include "Tolva/Sync/SyncDebugHeaderView.h"

#include "Tolva/Sync/InfoItemView.h"
#include "Tolva/Sync/SyncSetupCards.h"

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Sync/SyncProfile.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace Tolva {

namespace {

// Raises a letter only at the start of the text or directly after white space and leaves the other
// characters alone: "not connected" becomes "Not Connected", "two-way" becomes "Two-way". A digit
// ends the start of a word too, so "3rd try" gives "3rd Try".
QString capitalisedWords(const QString& text)
{
    QString out = text;
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return out;
}

QFrame* debugHairline()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

} // namespace

SyncDebugHeaderView::SyncDebugHeaderView(std::function<Multipeer::SyncDebugInfo()> snapshot, QWidget* parent)
    : QFrame(parent), snapshot_(std::move(snapshot)), peerName_(plainLabel()), badge_(plainLabel()),
      songs_(plainLabel()), albums_(plainLabel()), artists_(plainLabel()), duration_(plainLabel()), size_(plainLabel()),
      connection_(mono()), session_(mono()), downloadURL_(mono()), downloader_(mono()), transfer_(mono()),
      batch_(mono()), syncStatus_(mono()), syncPhase_(mono()), baseline_(mono())
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("syncDebugHeader"));
    peerName_->setFont(TypeStyles::regular13().font());
    badge_->setFont(TypeStyles::regular11().font());
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(15, 12, 15, 12);
    main->setSpacing(10);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(peerName_, 1);
    title->addWidget(badge_);
    main->addLayout(title);
    main->addWidget(debugHairline());

    auto* stats = new QGridLayout;
    stats->setHorizontalSpacing(12);
    stats->setVerticalSpacing(4);
    const std::vector<QLabel*> library = libraryLabels();
    // Fills rows of three: the size label has index 4, so it lands in row 4 / 3 = 1, column 4 % 3
    // = 1.
    for (std::size_t i = 0; i < library.size(); ++i) {
        library[i]->setFont(TypeStyles::regular11().font());
        stats->addWidget(library[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    main->addLayout(stats);
    main->addWidget(debugHairline());

    // Adds a heading and its lines as one column. The heading goes into titles_ so that theme
    // changes reach it, and the column is returned so that the caller can append more, as is done
    // with the button for all transfers.
    const auto block = [this, main](const QString& heading, const std::vector<QLabel*>& lines) {
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        QLabel* header = plainLabel(heading);
        header->setFont(TypeStyles::medium11().font());
        titles_.push_back(header);
        column->addWidget(header);
        for (QLabel* line : lines)
            column->addWidget(line);
        main->addLayout(column);
        return column;
    };
    block(QStringLiteral("Connection"), {connection_, session_, downloadURL_, downloader_});
    // Lines that depend on optional data start hidden; update() shows each one when the snapshot
    // has something for it.
    downloadURL_->hide();
    main->addWidget(debugHairline());
    QVBoxLayout* transfer = block(QStringLiteral("Transfer"), {transfer_, batch_, syncStatus_, syncPhase_, baseline_});
    for (QLabel* line : {syncStatus_, syncPhase_, baseline_})
        line->hide();
    viewAll_ = actionButton(QStringLiteral("View All Transfers"), &SyncDebugHeaderView::viewAllTransfersAction);
    transfer->addWidget(viewAll_, 0, Qt::AlignLeft);
    main->addWidget(debugHairline());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    syncNow_ = actionButton(QStringLiteral("Sync Now"), &SyncDebugHeaderView::syncNowAction);
    configure_ = actionButton(QStringLiteral("Configure"), &SyncDebugHeaderView::configureAction);
    disconnect_ = actionButton(QStringLiteral("Disconnect"), &SyncDebugHeaderView::disconnectAction);
    for (QPushButton* button : {syncNow_, configure_, disconnect_})
        buttons->addWidget(button, 1);
    main->addLayout(buttons);

    updateStats(std::nullopt);
    themeDidChange();
    // With no snapshot function, a default-constructed info still fills the lines.
    update(snapshot_ ? snapshot_() : Multipeer::SyncDebugInfo{});
}

void SyncDebugHeaderView::follow(Multipeer::NearbyEvents& events)
{
    // Each told on the turn after.
    Multipeer::followNextTurn(&events, {&Multipeer::NearbyEvents::syncDebugInfoChanged, &Multipeer::NearbyEvents::peerStatusChanged},
                              this, [this] { refresh(); });
}

// Without a snapshot function this leaves whatever a direct call of update() has shown. The
// geometry is announced again because wrapped texts and lines that appear or vanish can change the
// height this view needs.
void SyncDebugHeaderView::refresh()
{
    if (!snapshot_)
        return;
    update(snapshot_());
    updateGeometry();
}

// Makes a fixed-width label in the size of the small text font. It must be used for labels that
// themeDidChange() should colour as data lines, since it alone enters them in monos_.
QLabel* SyncDebugHeaderView::mono()
{
    QLabel* label = plainLabel();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(TypeStyles::regular11().font().pointSizeF());
    label->setFont(font);
    label->setWordWrap(true);
    monos_.push_back(label);
    return label;
}

// Takes a pointer to the callback member, not the callback's value. The member is looked up at
// each click, so the owner may assign, replace or clear it after the constructor has made the
// button.
QPushButton* SyncDebugHeaderView::actionButton(const QString& title, std::function<void()> SyncDebugHeaderView::*action)
{
    auto* button = new QPushButton(title);
    button->setFont(TypeStyles::regular11().font());
    connect(button, &QPushButton::clicked, this, [this, action] {
        if (this->*action)
            (this->*action)();
    });
    return button;
}

// The percentage comes from the overall fraction, not from the file counts, so it can differ from
// their ratio: 2 of 10 files with a fraction of 0.456 reads "2/10 (46%)". Without a fraction the
// bracket is left out. Started is the sum of received and active files, so 2 received and 1 active
// give 3.
QString SyncDebugHeaderView::transferLine(const Multipeer::SyncDebugInfo& info)
{
    const QString percent = info.overallFractionCompleted
                                ? QStringLiteral(" (%1%)").arg(*info.overallFractionCompleted * 100, 0, 'f', 0)
                                : QString();
    return QStringLiteral("Files: %1/%2%3 | Started: %4 | Active: %5")
        .arg(info.filesReceived)
        .arg(info.filesExpected)
        .arg(percent)
        .arg(info.filesReceived + info.activeFileProgressCount)
        .arg(info.activeFileProgressCount);
}

// Rewrites every snapshot line, so nothing from an earlier snapshot remains. This name hides
// QWidget::update(), so a plain repaint request inside the class needs the qualified name.
void SyncDebugHeaderView::update(const Multipeer::SyncDebugInfo& info)
{
    peerName_->setText(info.peerDisplayName.value_or(QStringLiteral("Unknown Peer")));
    badge_->setText(capitalisedWords(info.sessionState));
    connection_->setText(QStringLiteral("State: ")
                         + (info.isConnected ? QStringLiteral("Connected") : QStringLiteral("Disconnected")));
    // The first eight characters are the first group of the UUID, enough to tell sessions apart by
    // eye while the line stays short.
    session_->setText(QStringLiteral("Session: ") + info.sessionState
                      + (info.sessionID ? QStringLiteral(" (%1)").arg(info.sessionID->toString(QUuid::WithoutBraces).left(8))
                                        : QString()));
    // The address without what would let another reader use it.
    downloadURL_->setVisible(info.downloadURL.has_value());
    downloadURL_->setText(QStringLiteral("URL: ")
                          + (info.downloadURL ? info.downloadURL->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                                              : QString()));
    downloader_->setText(QStringLiteral("Downloader: ")
                         + (info.canUseDownloader ? QStringLiteral("Yes") : QStringLiteral("No")));
    transfer_->setText(transferLine(info));
    batch_->setText(QStringLiteral("Batch: %1/%2 received, %3 in batch")
                        .arg(info.filesReceived)
                        .arg(info.filesExpected)
                        .arg(info.batchSize));
    syncStatus_->setVisible(info.lastSyncStatus.has_value());
    syncStatus_->setText(QStringLiteral("Sync: ") + info.lastSyncStatus.value_or(QString()));
    // A phase text that isn't recognised counts as idle: the phase line is hidden, and the Sync
    // Now button below is judged by the same value.
    const Sync::SyncPhase phase = Sync::syncPhase(info.currentPhase).value_or(Sync::SyncPhase::idle);
    syncPhase_->setVisible(phase != Sync::SyncPhase::idle);
    syncPhase_->setText(QStringLiteral("Phase: ") + Sync::rawValue(phase)
                        + (info.phaseDetail ? QStringLiteral(" \u2014 ") + *info.phaseDetail : QString()));
    baseline_->setVisible(info.baselineSongCount.has_value());
    // The fallback 0 is written only while the line is hidden. A baseline that really is zero is
    // visible and reads "Baseline: 0 songs".
    baseline_->setText(QStringLiteral("Baseline: %1 songs").arg(info.baselineSongCount.value_or(0)));
    syncNow_->setEnabled(Sync::isResting(phase));
    // The link to the transfers is offered only while files are in progress.
    viewAll_->setVisible(info.activeFileProgressCount != 0);
}

void SyncDebugHeaderView::updateStats(const std::optional<LibraryStats>& library)
{
    // Dashes mark counts that aren't known, as distinct from a library whose counts are 0.
    if (!library) {
        for (QLabel* label : libraryLabels())
            label->setText(QStringLiteral("--"));
        return;
    }
    songs_->setText(DisplayUtilities::songsString(library->songs));
    albums_->setText(DisplayUtilities::albumsString(library->albums));
    artists_->setText(DisplayUtilities::artistsString(library->artists));
    duration_->setText(DisplayUtilities::durationString(library->seconds) + QStringLiteral(" total"));
    size_->setText(DisplayUtilities::fileSizeString(library->bytes));
}

void SyncDebugHeaderView::themeDidChange()
{
    const Theme theme = Theme::current();
    styleSyncCard(this, theme.colors.alternateCellBackground);
    InfoItemView::colourLabel(peerName_, theme.colors.text.primary);
    InfoItemView::colourLabel(badge_, Theme::tintColor());
    for (QLabel* label : libraryLabels())
        InfoItemView::colourLabel(label, theme.colors.text.secondary);
    for (QLabel* label : monos_)
        InfoItemView::colourLabel(label, theme.colors.text.secondary);
    for (QLabel* label : titles_)
        InfoItemView::colourLabel(label, theme.colors.text.primary);
    // This colour is fixed and doesn't follow the theme.
    disconnect_->setStyleSheet(QStringLiteral("color: red;"));
}

} // namespace Tolva
