/*
 * Shows one of three stacked pages for the current song and passes saving, lookup and link opening
 * to callbacks set from outside. Everything that changes the song or its lyrics ends in reload,
 * which reads the song again and picks the page through showMode. An edit borrows the plain text
 * page between beginEditing and endEditing.
 */
#include "Tolva/Player/Lyrics/LyricsPanel.h"

#include "Tolva/Player/PlayerText.h"

#include "TolvaCore/Library/Entities/DatabaseSong.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>

namespace Tolva {

using VeskKitCore::localizedString;

// Only the opener has a default, the desktop's own handler. The saver and fetcher start empty, and
// their callers test for that. The stack is made without a parent and is taken over when the
// column adds it.
LyricsPanel::LyricsPanel(QWidget* parent)
    : QWidget(parent), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }), stack_(new QStackedLayout),
      synced_(new LyricsView(this)), text_(new QPlainTextEdit(this)), empty_(new QWidget(this)), note_(new QLabel(this)),
      edit_(new QPushButton(playerText("Lyrics.Edit"), this)), webSearch_(new QPushButton(playerText("Lyrics.SearchWeb"), this))
{
    setObjectName(QStringLiteral("lyricsPanel"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setObjectName(QStringLiteral("lyricsText"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    auto* message = new QLabel(playerText("Lyrics.Empty.Body"), empty_);
    message->setAlignment(Qt::AlignCenter);
    auto* find = new QPushButton(playerText("Lyrics.Get"), empty_);
    find->setObjectName(QStringLiteral("findLyricsButton"));
    auto* pasteButton = new QPushButton(localizedString(QStringLiteral("Paste")), empty_);
    pasteButton->setObjectName(QStringLiteral("pasteLyricsButton"));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(find);
    buttons->addWidget(pasteButton);
    buttons->addStretch(1);
    emptyColumn->addLayout(buttons);
    emptyColumn->addStretch(1);
    connect(find, &QPushButton::clicked, this, &LyricsPanel::findLyrics);
    webSearch_->setObjectName(QStringLiteral("webSearchButton"));
    webSearch_->hide();
    connect(webSearch_, &QPushButton::clicked, this, &LyricsPanel::searchTheWeb);
    connect(pasteButton, &QPushButton::clicked, this, [this] { paste(QApplication::clipboard()->text()); });
    connect(edit_, &QPushButton::clicked, this, [this] { mode_ == Mode::editing ? endEditing() : beginEditing(); });
    edit_->setObjectName(QStringLiteral("editLyricsButton"));
    note_->setObjectName(QStringLiteral("lyricsNote"));
    note_->setWordWrap(true);
    note_->hide();

    stack_->addWidget(synced_);
    stack_->addWidget(text_);
    stack_->addWidget(empty_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(stack_, 1);
    column->addWidget(note_);
    auto* foot = new QHBoxLayout;
    foot->addWidget(webSearch_);
    foot->addStretch(1);
    foot->addWidget(edit_);
    column->addLayout(foot);
    showMode(Mode::empty);
}

// Does not end a running edit: reload replaces the text and the mode, so a caller who wants the
// edit kept calls endEditing first.
void LyricsPanel::setSong(const SongPtr& song)
{
    if (song == song_)
        return;
    song_ = song;
    reload();
}

void LyricsPanel::reload()
{
    // A library song's lyrics are read when first shown; the panel shows them once they are in.
    loadLyricsIfNeeded(song_, [panel = QPointer<LyricsPanel>(this), asked = song_] {
        if (panel && panel->song_ == asked)
            panel->reload();
    });
    note_->hide();
    webSearch_->hide();
    // The pointer is a QPointer and turns null here, so updateTime does nothing when the song
    // turns out to have no timed lyrics.
    delete model_;
    const std::optional<TimedLyrics> timed = song_ ? song_->effectiveTimedLyrics() : std::nullopt;
    if (timed && !timed->isEmpty()) {
        model_ = new TimedLyricsModel(timed, this);
        // The outer callback is looked up at the moment of the seek, so it may be set or replaced
        // after the model was made.
        model_->onSeekRequested = [this](double seconds) {
            if (onSeekRequested)
                onSeekRequested(seconds);
        };
        synced_->setModel(model_);
        return showMode(Mode::synced);
    }
    synced_->setModel(nullptr);
    const auto plain = song_ ? song_->plainLyrics() : std::nullopt;
    // Text made only of white space counts as no lyrics and leads to the empty page.
    if (plain && !plain->trimmed().isEmpty()) {
        text_->setPlainText(*plain);
        return showMode(Mode::plain);
    }
    showMode(Mode::empty);
}

// Plain and editing share one text widget and differ in whether it can be written to. The edit
// button depends on song_, so the song must be set before this runs.
void LyricsPanel::showMode(Mode mode)
{
    mode_ = mode;
    switch (mode) {
    case Mode::synced:
        stack_->setCurrentWidget(synced_);
        break;
    case Mode::plain:
    case Mode::editing:
        stack_->setCurrentWidget(text_);
        break;
    case Mode::empty:
        stack_->setCurrentWidget(empty_);
        break;
    }
    text_->setReadOnly(mode != Mode::editing);
    edit_->setText(mode == Mode::editing ? localizedString(QStringLiteral("Done")) : playerText("Lyrics.Edit"));
    edit_->setEnabled(song_ != nullptr);
}

void LyricsPanel::updateTime(double seconds)
{
    if (model_)
        model_->updateTime(seconds);
}

void LyricsPanel::beginEditing()
{
    if (!song_)
        return;
    // The text the song gives: its timed lyrics as LRC when it has them, else the plain ones.
    shownAtEditStart_ = song_->lyrics().value_or(QString());
    text_->setPlainText(shownAtEditStart_);
    showMode(Mode::editing);
    text_->setFocus();
}

void LyricsPanel::endEditing()
{
    if (mode_ != Mode::editing)
        return;
    const auto save = LyricsRules::textToSave(shownAtEditStart_, text_->toPlainText());
    if (save && saver_ && song_)
        saver_(song_, *save);
    // Comes after the save because it may overwrite the text widget. It also leaves the editing
    // mode, even when nothing was saved.
    reload();
}

// A refused text leaves the song and the page as they are and only shows a note; the reload after
// an accepted one hides an earlier note.
bool LyricsPanel::paste(const QString& text)
{
    if (!song_)
        return false;
    const auto problem = LyricsRules::checkPaste(text);
    if (problem != LyricsRules::PasteProblem::none) {
        note_->setText(playerText(problem == LyricsRules::PasteProblem::empty ? "Lyrics.Paste.Empty" : "Lyrics.Paste.Refused"));
        note_->show();
        return false;
    }
    if (saver_)
        saver_(song_, text);
    // The panel shows what was pasted at once.
    reload();
    return true;
}

void LyricsPanel::searchTheWeb()
{
    // The album artist stands in only when the song has no artist value at all; if both are
    // missing, the search uses the title alone.
    if (song_ && opener_)
        opener_(LyricsRules::searchUrl(song_->title().value_or(QString()), song_->artistName().value_or(song_->albumArtistName().value_or(QString()))));
}

void LyricsPanel::findLyrics()
{
    if (!song_ || !fetcher_)
        return;
    note_->setText(playerText("Lyrics.Searching"));
    note_->show();
    QPointer<LyricsPanel> self(this);
    const SongPtr asked = song_;
    // The answer may come after the panel has gone or moved to another song, and is then dropped.
    // When lyrics were found, reload hides the searching note; otherwise the note changes and the
    // web search button appears.
    fetcher_(asked, [self, asked](bool found) {
        if (!self || self->song_ != asked)
            return;
        if (found)
            return self->reload();
        self->note_->setText(playerText("Lyrics.NotFound.Message"));
        self->webSearch_->show();
    });
}

// Asks isHidden rather than isVisible, so a note that is set counts even while the panel itself is
// off screen.
QString LyricsPanel::noteText() const { return note_->isHidden() ? QString() : note_->text(); }

} // namespace Tolva
