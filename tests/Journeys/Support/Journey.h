#pragma once

#include "JourneyProgram.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Texts in a failure's message as they read (a list of them too, element by element).
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Journeys {

// A loopback port nothing listens on now, so a program's server meets no other test's; 0 when none.
quint16 unusedLoopbackPort();

// A journey's fixture: a home of its own that lasts the whole journey (so a second start finds what the
// first left), the music made for the journeys, and reads of the library the program keeps there.
class Journey : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the program (ending one still running first) and waits until it can be used.
    JourneyProgram& start(const QStringList& arguments = {}, const QStringList& environment = {});
    // The same with the desktop plug-in in the program's own plug-in folder.
    JourneyProgram& startWithPlugin(const QStringList& arguments = {});
    // Starts the program on the journeys' music and waits in Songs until the import is listed.
    JourneyProgram& startImported();
    JourneyProgram& program() { return *program_; }
    // What the window shows, joined, for a failure's message.
    std::string texts(const QString& window = {});
    QString home() const { return home_.path(); }

    // The journeys' music, as made for this build (a folder of albums, see make-music).
    static QString music();
    // A copy of the music in the home's Downloads folder, which a journey may change as it likes.
    QString copyOfMusic();

    // The answer to a query of the library database, a row per entry, the columns in order; read-only,
    // beside the running program.
    std::vector<std::vector<QVariant>> libraryRows(const QString& sql) const;
    QVariant libraryValue(const QString& sql) const;
    // The same of the library in the file given (another program's).
    static std::vector<std::vector<QVariant>> libraryRowsIn(const QString& file, const QString& sql);

    // A user playlist's songs as the library stores them, in order.
    QStringList storedPlaylist(const QString& name) const;
    // Waits (the program saves on) until the library holds the playlist so; what it holds at the end.
    QStringList waitForStoredPlaylist(const QString& name, const QStringList& wanted);
    // Makes a playlist from File ▸ New Playlist and adds the songs, picked in Songs, through Song ▸ Add
    // to Playlist…; false (with the step that failed reported) when a step cannot be taken.
    bool makePlaylist(const QString& name, const QStringList& songs);
    // The same in another program.
    bool makePlaylist(JourneyProgram& tolva, const QString& name, const QStringList& songs);
    // Which of `titles` the window in front shows as rows, from top to bottom, once it shows them as
    // `wanted` (the page repaints after the store; waits up to 20 s), else as it shows them then.
    QStringList waitForShownOrder(const QStringList& titles, const QStringList& wanted);

    // Where this journey's pictures go (TOLVA_JOURNEY_PICTURES, when set, else nowhere).
    void picture(const QString& name, const QString& window = {});

private:
    QTemporaryDir home_;
    std::unique_ptr<JourneyProgram> program_;
};

} // namespace Journeys
