#pragma once

#include "Support/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace NearbyTest {

// A child program's side: one line of words on its standard output, at once.
inline void tellParent(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The parent's side: the words of the child's next line that begins with `first`, or none once the child
// has gone quiet for 30 seconds or ended.
inline QStringList nextChildWords(TestSupport::RunningProgram& child, const QString& first)
{
    for (int i = 0; i < 400; ++i) {
        const QStringList words = child.readLine(30000).split(u' ');
        if (words.value(0) == first)
            return words;
        if (words.value(0).isEmpty())
            break;
    }
    return {};
}

} // namespace NearbyTest
