#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QTextBrowser;

namespace Tolva {

// A window showing one help page, titled as asked, resizable between 360 × 300 and 800 × 1200. Links
// follow HelpPages::actionFor; pages outside are handed to `openOutside`. GUI thread.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    using Opener = std::function<void(const QUrl&)>;

    // None for a page that is not offered or cannot be read.
    static HelpWindow* make(const QString& resourceName, const QString& title, Opener openOutside = {});

    QTextBrowser* browser() const { return browser_; }
    const QString& resourceName() const { return resourceName_; }
    // What a click on the link does.
    void follow(const QUrl& link);

private:
    HelpWindow(const QString& resourceName, const QString& html, const QString& title, Opener openOutside);

    QString resourceName_;
    QTextBrowser* browser_ = nullptr;
    Opener openOutside_;
};

} // namespace Tolva
