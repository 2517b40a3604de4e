#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace Tolva {

// Typing the start of a name moves to it: keys typed in quick succession make one prefix, matched
// case- and diacritic-blind against each row's sort text. GUI thread.
class TypeAhead {
public:
    // The first row at or after `from` (wrapping) whose folded text begins with the folded prefix;
    // -1 for none or an empty prefix. Rows whose text is empty never match.
    static int match(int rowCount, const std::function<QString(int)>& textOf, const QString& prefix, int from);
    // The same over names, a name also matching without its leading article ("The Dawn" under "d"), as
    // the window's focus manager types ahead in a column.
    static int matchName(int rowCount, const std::function<QString(int)>& nameOf, const QString& prefix, int from);

    // The prefix after a typed text: appended within the keyboard interval, else started again.
    QString type(const QString& text);
    void reset() { prefix_.clear(); }
    const QString& prefix() const { return prefix_; }

private:
    QString prefix_;
    QElapsedTimer sinceLastKey_;
};

} // namespace Tolva
