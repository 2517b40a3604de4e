// Makes the media many tests share, once per build tree, so that no test forks ffmpeg for them:
// MakeTestMedia FOLDER writes each of AudioFixtures' formats into FOLDER/formats/, a plain tone of each
// format into FOLDER/plain/ (see Support/TestMedia.h), then FOLDER/formats/made.
#include "Support/TestMedia.h"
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
    QDir plain(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/plain"));
    // A folder left half made by a failed run is made again whole.
    for (QDir* folder : {&formats, &plain}) {
        folder->removeRecursively();
        if (!QDir().mkpath(folder->path())) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(folder->path()));
            return 1;
        }
    }
    for (const TestMedia::Plain& tone : TestMedia::plainTones()) {
        if (!TestMedia::encodePlain(plain.path(), tone)) {
            std::fprintf(stderr, "ffmpeg could not make a plain %s tone\n", tone.extension);
            return 1;
        }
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
