// Makes the media many tests share, once per build tree, so that no test forks ffmpeg for them:
// MakeTestMedia FOLDER writes each of AudioFixtures' formats into FOLDER/formats/, then FOLDER/formats/made.
#include "TagBridge/AudioFixtures.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeTestMedia FOLDER\n");
        return 2;
    }
    QDir formats(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/formats"));
    // A folder left half made by a failed run is made again whole.
    formats.removeRecursively();
    if (!QDir().mkpath(formats.path())) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(formats.path()));
        return 1;
    }
    for (const AudioFixtures::Format& format : AudioFixtures::formats()) {
        if (!AudioFixtures::encode(formats.path(), format)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", format.fileName);
            return 1;
        }
    }
    QFile made(formats.filePath(QStringLiteral("made")));
    return made.open(QIODevice::WriteOnly) ? 0 : 1;
}
