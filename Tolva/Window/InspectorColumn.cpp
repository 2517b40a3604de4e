/*
 * Holds one editor page for the current songs and rebuilds it when their identifiers differ.
 * setSongs() records the songs and marks the page stale; replacePage() runs at once if the column
 * shows, else from showColumn(). Each path that drops or hides the page goes through commitEdits()
 * first, so edits are offered for saving while the page still exists.
 */
#include "Tolva/Window/InspectorColumn.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace Tolva {

namespace {

const VeskKitCore::Defaults::Key& visibleKey()
{
    static const VeskKitCore::Defaults::Key key{QStringLiteral("inspectorVisible")};
    return key;
}

// Order and duplicates count in the comparison. A null song keeps its place as an empty string, so
// the list stays as long as the selection.
QStringList identifiersOf(const SongList& songs)
{
    QStringList identifiers;
    identifiers.reserve(qsizetype(songs.size()));
    for (const SongPtr& song : songs)
        identifiers << (song ? song->identifier() : QString());
    return identifiers;
}

} // namespace

InspectorColumn::InspectorColumn(MakePage makePage, QWidget* parent) : QWidget(parent), makePage_(std::move(makePage))
{
    setObjectName(QStringLiteral("inspector"));
    setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The program may end without the window closing first; the edits are saved all the same.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &InspectorColumn::commitEdits);
    hide();
}

InspectorColumn::~InspectorColumn()
{
    // The page is a child widget and is still alive here; the base destructor deletes it
    // afterwards.
    commitEdits();
}

bool InspectorColumn::storedVisible()
{
    return VeskKitCore::Defaults::boolFor(visibleKey());
}

void InspectorColumn::showColumn()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (showing_)
        return;
    showing_ = true;
    VeskKitCore::Defaults::setBool(true, visibleKey());
    if (!pageCurrent_)
        replacePage();
    show();
}

void InspectorColumn::hideColumn()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!showing_)
        return;
    // Runs while the page is still in place; the page itself stays for the next show.
    commitEdits();
    showing_ = false;
    VeskKitCore::Defaults::setBool(false, visibleKey());
    hide();
}

void InspectorColumn::toggle()
{
    if (showing_)
        hideColumn();
    else
        showColumn();
}

void InspectorColumn::setSongs(const SongList& songs)
{
    songs_ = songs;
    // The same identifiers keep the page, and with it any edit in progress, even when the song
    // objects are new.
    if (identifiersOf(songs) == shownIdentifiers_ && page_)
        return;
    pageCurrent_ = false;
    // A hidden column catches up when it shows.
    if (showing_)
        replacePage();
}

void InspectorColumn::commitEdits()
{
    if (!page_)
        return;
    // Sent directly instead of through close(), so the page handles the event without Qt hiding or
    // deleting it.
    QCloseEvent close;
    QCoreApplication::sendEvent(page_, &close);
}

void InspectorColumn::replacePage()
{
    if (page_) {
        commitEdits();
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    shownIdentifiers_ = identifiersOf(songs_);
    // Marked current even if the factory gives no page, so showing the column again does not retry
    // until setSongs() is called.
    pageCurrent_ = true;
    QWidget* page = makePage_ ? makePage_(songs_) : nullptr;
    if (!page)
        return;
    page_ = page;
    layout()->addWidget(page);
    page->show();
}

} // namespace Tolva
