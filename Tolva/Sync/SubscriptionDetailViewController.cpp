/*
 * Shows one subscription and carries out the user's changes to it. Store access runs as background
 * work on copies taken from the sheet, and results return through the main queue, where a QPointer
 * tells whether the sheet still exists. reload() reads the stored state and display() replaces
 * relationship_, exclusions_ and the widgets together, so list rows and exclusions_ share their
 * indexes. Showing the sheet and readmitting a song both end in a reload, while unsubscribing asks
 * first and then closes the sheet.
 */
#include "Tolva/Sync/SubscriptionDetailViewController.h"

#include "Tolva/Sync/SyncHeaderState.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Sync/SubscribeSessions.h"
#include "TolvaCore/Sync/Subscriptions.h"

#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <exception>

namespace Tolva {

namespace {

QString text(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

QLabel* footer(const QString& line, QWidget* parent)
{
    auto* label = new QLabel(line, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(25, 10, 30, 30);
    QFont font = label->font();
    font.setPointSizeF(11);
    label->setFont(font);
    return label;
}

// Called from the catch blocks of background work, so it must not touch a widget; it logs the
// error and posts a notice instead.
void tellFailure(const QString& what, const std::exception& error)
{
    qCWarning(Log::sync) << what << error.what();
    Notices::post({Notice::Kind::writeFailed, what, QString::fromUtf8(error.what())});
}

} // namespace

SubscriptionDetailViewController::SubscriptionDetailViewController(SyncRelationshipRecord relationship, Parts parts,
                                                                   QWidget* parent)
    : QDialog(parent), relationship_(std::move(relationship)), parts_(std::move(parts))
{
    setWindowTitle(relationship_.displayName);
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    syncNow_ = new QPushButton(text("Subscribe.Menu.SyncNow"), this);
    syncNow_->setFlat(true);
    lastSession_ = footer({}, this);
    mirror_ = new QCheckBox(text("Subscribe.Settings.MirrorDeletions"), this);
    quality_ = new QCheckBox(text("Subscribe.Settings.PreferHigherQuality"), this);
    removedHeader_ = new QLabel(text("Subscribe.Settings.RemovedSongs"), this);
    removed_ = new QListWidget(this);
    removed_->setContextMenuPolicy(Qt::ActionsContextMenu);
    readmitAction_ = new QAction(text("Subscribe.Settings.Readmit"), removed_);
    readmitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Limits Ctrl+R to the time when the list or a child of it has the focus.
    readmitAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    removed_->addAction(readmitAction_);
    removedFooter_ = footer(text("Subscribe.Settings.RemovedSongs.Footer"), this);
    unsubscribe_ = new QPushButton(text("Subscribe.Settings.Unsubscribe"), this);
    unsubscribe_->setFlat(true);
    column->addWidget(syncNow_);
    column->addWidget(lastSession_);
    column->addWidget(mirror_);
    column->addWidget(quality_);
    column->addWidget(footer(text("Subscribe.Settings.MirrorDeletions.Footer"), this));
    column->addWidget(removedHeader_);
    column->addWidget(removed_);
    column->addWidget(removedFooter_);
    column->addWidget(unsubscribe_);
    column->addStretch(1);

    connect(syncNow_, &QPushButton::clicked, this, &SubscriptionDetailViewController::runNow);
    connect(mirror_, &QCheckBox::toggled, this, &SubscriptionDetailViewController::optionChanged);
    connect(quality_, &QCheckBox::toggled, this, &SubscriptionDetailViewController::optionChanged);
    // currentRow() is -1 when no row is current, which readmit() turns away.
    connect(readmitAction_, &QAction::triggered, this, [this] { readmit(removed_->currentRow()); });
    connect(unsubscribe_, &QPushButton::clicked, this, &SubscriptionDetailViewController::confirmUnsubscribe);
    // Fills the sheet from the record passed in, with no removed songs, until the first showing
    // reads the store. Passing relationship_ itself is fine because display() takes its arguments
    // by value.
    display(relationship_, {});
    themeDidChange();
}

// An executor supplied in parts_ replaces the default one, so the work must not count on a
// particular thread.
void SubscriptionDetailViewController::inBackground(std::function<void()> work)
{
    if (parts_.inBackground)
        parts_.inBackground(std::move(work));
    else
        VeskKitCore::inBackground(std::move(work));
}

void SubscriptionDetailViewController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    reload();
}

void SubscriptionDetailViewController::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The shared pointer keeps the subscriptions alive and the record is a copy, so the work does
    // not depend on the sheet. self is only tested back on the main queue, where widgets are used.
    inBackground([self = QPointer(this), subscriptions = parts_.subscriptions, relationship = relationship_] {
        std::vector<SyncExclusionRecord> exclusions = subscriptions->exclusions(relationship.sourceKey);
        // When the row is no longer stored, the record the sheet already had is shown again.
        SyncRelationshipRecord stored = subscriptions->relationshipWithId(relationship.id).value_or(relationship);
        VeskKitCore::onMainQueue([self, stored = std::move(stored), exclusions = std::move(exclusions)]() mutable {
            if (self)
                self->display(std::move(stored), std::move(exclusions));
        });
    });
}

void SubscriptionDetailViewController::display(SyncRelationshipRecord relationship,
                                               std::vector<SyncExclusionRecord> exclusions)
{
    relationship_ = std::move(relationship);
    exclusions_ = std::move(exclusions);
    setWindowTitle(relationship_.displayName);
    // Shown as stored; switching them back is not a change of the user's.
    const QSignalBlocker mirrorQuiet(mirror_);
    // Without the blockers each setChecked() that changes a box would call optionChanged(), which
    // writes both options back to the store and could save one of them before it has been set
    // here.
    const QSignalBlocker qualityQuiet(quality_);
    mirror_->setChecked(relationship_.mirrorDeletions);
    quality_->setChecked(relationship_.preferHigherQuality);
    QString line;
    // Without a session the line stays empty and its label is hidden. With one, a summary is
    // optional: a summary of "3 added" is appended after a middle dot.
    if (relationship_.lastSessionAt) {
        line = text("Subscribe.LastSession")
                   .arg(relativeDescription(*relationship_.lastSessionAt, VeskKitCore::Clock::current().now()));
        if (relationship_.lastSessionSummary)
            line += QStringLiteral(" \u00B7 ") + *relationship_.lastSessionSummary;
    }
    lastSession_->setText(line);
    lastSession_->setVisible(!line.isEmpty());
    removed_->clear();
    for (const SyncExclusionRecord& exclusion : exclusions_) {
        // Giving the list as parent appends the item, so row n shows exclusions_[n], which
        // readmit() relies on. A song without a title is listed by its key.
        auto* item = new QListWidgetItem(exclusion.title.value_or(exclusion.fuzzyKey), removed_);
        if (exclusion.artist)
            item->setToolTip(*exclusion.artist);
        item->setData(Qt::UserRole, exclusion.artist.value_or(QString()));
    }
    for (QWidget* part : std::initializer_list<QWidget*>{removedHeader_, removed_, removedFooter_})
        part->setVisible(!exclusions_.empty());
    // The colour of the sync button depends on whether this record's source is available, so it is
    // worked out again for the new record.
    themeDidChange();
}

void SubscriptionDetailViewController::runNow()
{
    // The button stays enabled and only its colour shows availability, as of the last
    // themeDidChange(), so the source is asked again at the click. A missing check counts as
    // unavailable.
    if (!parts_.isSourceAvailable || !parts_.isSourceAvailable(relationship_))
        return;
    if (const auto sessions = parts_.sessions.lock())
        sessions->syncNow(relationship_);
}

void SubscriptionDetailViewController::optionChanged()
{
    // The record is updated before the write, so work started later, such as an unsubscribe,
    // copies the new values. Both options are stored together even if one was switched, and the
    // worker gets copies rather than reading the check boxes.
    relationship_.mirrorDeletions = mirror_->isChecked();
    relationship_.preferHigherQuality = quality_->isChecked();
    inBackground([subscriptions = parts_.subscriptions, id = relationship_.id, mirror = relationship_.mirrorDeletions,
                  quality = relationship_.preferHigherQuality] {
        try {
            subscriptions->setOptions(id, mirror, quality);
        } catch (const std::exception& error) {
            tellFailure(text("Subscribe.SaveFailed").arg(QString()), error);
        }
    });
}

void SubscriptionDetailViewController::readmit(int row)
{
    // With three removed songs, rows 0 to 2 pass and 3 is refused.
    if (row < 0 || row >= static_cast<int>(exclusions_.size()))
        return;
    // The exclusion is copied, since a reload may replace exclusions_ before the work runs.
    inBackground([self = QPointer(this), subscriptions = parts_.subscriptions,
                  exclusion = exclusions_[static_cast<std::size_t>(row)]] {
        try {
            subscriptions->readmit(exclusion);
        } catch (const std::exception& error) {
            tellFailure(text("Subscribe.SaveFailed").arg(exclusion.title.value_or(exclusion.fuzzyKey)), error);
        }
        // Reached after a failure as well, so the list goes back to what the store holds in either
        // case.
        VeskKitCore::onMainQueue([self] {
            if (self)
                self->reload();
        });
    });
}

void SubscriptionDetailViewController::confirmUnsubscribe()
{
    inBackground([self = QPointer(this), subscriptions = parts_.subscriptions, relationship = relationship_] {
        // The count is needed before the question can be worded, and it is read in the background,
        // so the box opens a little after the click.
        const qsizetype delivered = subscriptions->deliveredSongIDs(relationship).size();
        VeskKitCore::onMainQueue([self, delivered] {
            if (!self)
                return;
            auto* box = new QMessageBox(self);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setTextFormat(Qt::PlainText);
            box->setText(text("Subscribe.Remove.Title").arg(self->relationship_.displayName));
            // With 12 delivered songs the box offers to keep or delete the 12, plus Cancel. With 0
            // there is nothing to delete, so remove stays null and keep is the only way to go on.
            QPushButton* keep = nullptr;
            QPushButton* remove = nullptr;
            if (delivered > 0) {
                keep = box->addButton(text("Subscribe.Remove.KeepSongs").arg(delivered), QMessageBox::AcceptRole);
                remove =
                    box->addButton(text("Subscribe.Remove.DeleteSongs").arg(delivered), QMessageBox::DestructiveRole);
            } else {
                keep = box->addButton(text("Subscribe.Remove.Keep"), QMessageBox::DestructiveRole);
            }
            box->addButton(VeskKitCore::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localizable")),
                           QMessageBox::RejectRole);
            // Cancel and Escape match neither button and leave the subscription as it is. When
            // remove is null, a click on keep compares unequal to it and passes false, so no songs
            // are deleted. The box is a child of the sheet, so self outlives it.
            connect(box, &QMessageBox::buttonClicked, self, [self, keep, remove](QAbstractButton* clicked) {
                if (clicked == keep || (remove && clicked == remove))
                    self->unsubscribe(clicked == remove);
            });
            box->open();
        });
    });
}

void SubscriptionDetailViewController::unsubscribe(bool deleteSongs)
{
    inBackground([self = QPointer(this), subscriptions = parts_.subscriptions, local = parts_.local,
                  relationship = relationship_, deleteSongs] {
        // Filled only if the songs are to go as well. They are gathered before the subscription is
        // removed but deleted after it: if either step throws, the early return leaves the songs
        // in place and the sheet open.
        SongList doomed;
        try {
            if (deleteSongs && local) {
                const QStringList ids = subscriptions->deliveredSongIDs(relationship);
                // A set, so that each song of the library needs one lookup rather than a search
                // through the list of identifiers.
                const QSet<QString> wanted(ids.begin(), ids.end());
                for (const SongPtr& song : local->snapshot().songs) {
                    if (wanted.contains(song->identifier()))
                        doomed.push_back(song);
                }
            }
            subscriptions->remove(relationship);
        } catch (const std::exception& error) {
            tellFailure(text("Subscribe.SaveFailed").arg(relationship.displayName), error);
            return;
        }
        // The deletion is done on the main queue and does not depend on the sheet: local is held
        // by the callback, so the songs go even if the sheet was destroyed meanwhile. Only close()
        // needs self.
        VeskKitCore::onMainQueue([self, local, doomed = std::move(doomed)] {
            if (local && !doomed.empty())
                local->deleteSongs(doomed);
            if (self)
                self->close();
        });
    });
}

void SubscriptionDetailViewController::themeDidChange()
{
    const Theme theme = effectiveTheme();
    // Asked anew at each call, so this also runs after a change of record and not just after a
    // change of theme.
    const bool available = parts_.isSourceAvailable && parts_.isSourceAvailable(relationship_);
    syncNow_->setStyleSheet(
        QStringLiteral("color: %1")
            .arg((available ? Theme::tintColor() : theme.colors.text.secondary).name(QColor::HexArgb)));
    unsubscribe_->setStyleSheet(QStringLiteral("color: %1").arg(theme.colors.destructive.name(QColor::HexArgb)));
    // The footer under the two options has no member of its own, so the labels are found by
    // searching the children. The header of the removed songs keeps its normal colour.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label != removedHeader_)
            label->setStyleSheet(QStringLiteral("color: %1").arg(theme.colors.text.secondary.name(QColor::HexArgb)));
    }
}

} // namespace Tolva
