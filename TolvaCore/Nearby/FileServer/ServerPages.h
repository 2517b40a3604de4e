#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace Tolva::FileServer {

// The browser's pages: the upload form, the page for unknown paths and the results of an upload. Links
// and the form's action lead below `base` (the run's token path, "/<token>/"). Every text that came
// from outside is HTML-escaped.
class ServerPages {
public:
    ServerPages(QString base, QColor accent) : base_(std::move(base)), accent_(accent) {}

    QString upload() const;
    QString lost() const;
    QString noFiles() const;
    QString failure() const;
    QString success(const QStringList& sentNames) const;

private:
    QString frame(const QString& content) const;
    QString linkButton(const QString& title) const;

    QString base_;
    QColor accent_;
};

} // namespace Tolva::FileServer
