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

namespace Journeys {

// A journey's fixture: a home of its own that lasts the whole journey (so a second start finds what the
// first left), the music made for the journeys, and reads of the library the program keeps there.
class Journey : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the program (ending one still running first) and waits until it can be used.
    JourneyProgram& start(const QStringList& arguments = {}, const QStringList& environment = {});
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

    // Where this journey's pictures go (TOLVA_JOURNEY_PICTURES, when set, else nowhere).
    void picture(const QString& name, const QString& window = {});

private:
    QTemporaryDir home_;
    std::unique_ptr<JourneyProgram> program_;
};

} // namespace Journeys
