#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace Tolva {

class ContextualMessage;

// The window's notices: non-modal banners above the content, newest first, each dismissable. The same
// notice arriving again while shown is counted on its banner instead of stacking another; past the limit
// the oldest banner goes. Hidden when it holds none. Main thread.
class NoticeStack : public QWidget {
public:
    static constexpr int limit = 3;

    explicit NoticeStack(QWidget* parent = nullptr);

    void add(const QString& text, const QString& detail);
    void dismissAll();

    // The banners shown, newest first, for owners and tests.
    std::vector<ContextualMessage*> banners() const;

private:
    struct Entry {
        QString text;
        QString detail;
        int count = 1;
        ContextualMessage* banner = nullptr;
    };
    void remove(ContextualMessage* banner);
    static QString titleFor(const Entry& entry);

    QVBoxLayout* layout_;
    std::vector<Entry> entries_; // newest first
};

} // namespace Tolva
