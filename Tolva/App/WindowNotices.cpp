/*
 * Turns events from the notices, the library and the player into entries on one notice stack. The
 * connections are made once, in the constructor, with `receiver_` as their context, so they end
 * with this object. The stack is held by a guarded pointer: an event after its deletion shows
 * nothing, though a player's failure still reaches the log.
 */
#include "Tolva/App/WindowNotices.h"

#include "TolvaCore/Foundation/NoticeEvents.h"
#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaModel/Entities/SongNaming.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "TolvaCore/Playback/Player/PlayerEvents.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotices, "tolva.notices")

namespace Tolva {

namespace {

// A null song gives an empty title, since `titleOrIdentifier` is handed a dereferenced song.
QString songTitle(const SongPtr& song) { return song ? titleOrIdentifier(*song) : QString(); }

} // namespace

WindowNotices::WindowNotices(NoticeStack& stack, NoticeEvents& notices, PlayerEvents* player, LibraryEvents* library)
    : stack_(&stack)
{
    // An event emitted on another thread is queued to the thread `receiver_` lives in, so this
    // object has to be created on the main thread for the assertions to hold.
    QObject::connect(&notices, &NoticeEvents::posted, &receiver_, [this](const Notice& notice) {
        TOLVA_ASSERT_MAIN_THREAD();
        if (stack_)
            stack_->add(notice.text, notice.detail);
    });
    if (library)
        QObject::connect(library, &LibraryEvents::writeFailed, &receiver_, [this](const QString& message) {
            TOLVA_ASSERT_MAIN_THREAD();
            if (stack_)
                stack_->add(VeskKitCore::localizedString(QStringLiteral("Notices.WriteFailed")), message);
        });
    // The library is connected above this return, so its failures show without a player too.
    if (!player)
        return;
    // A song the player could not play, or whose measured loudness could not be written to its file.
    QObject::connect(player, &PlayerEvents::itemFailed, &receiver_, [this](const SongPtr& song, const QString& error) {
        TOLVA_ASSERT_MAIN_THREAD();
        const QString title = songTitle(song);
        qCWarning(lcNotices) << "Could not play" << title << error;
        if (stack_)
            stack_->add(VeskKitCore::localizedString(QStringLiteral("Notices.PlaybackFailed")).arg(title), error);
    });
    QObject::connect(
        player, &PlayerEvents::gainWriteFailed, &receiver_, [this](const SongPtr& song, MetadataWriteErrorCode error) {
            TOLVA_ASSERT_MAIN_THREAD();
            const QString title = songTitle(song);
            qCWarning(lcNotices) << "Could not write the loudness of" << title << "error" << static_cast<int>(error);
            // The detail names the file the user would look at; the song keeps its gain either way.
            if (stack_)
                stack_->add(VeskKitCore::localizedString(QStringLiteral("Notices.GainWriteFailed")).arg(title),
                            song ? song->assetUrl().toLocalFile() : QString());
        });
}

} // namespace Tolva
