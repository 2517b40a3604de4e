#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>

class QWidget;

namespace Tolva {

class FolderSourceDownloader;
class Library;

// Owns the launch: the program starts with no library, queue, player or window, and produces them in
// order once the event loop runs.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate();
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    QWidget* mainWindow() const { return mainWindow_.get(); }
    // Files and folders handed to the program (arguments after its name, or a later "open" request):
    // imported, and playlist files made into playlists.
    void openFromCommandLine(const QStringList& arguments);

signals:
    void startupCompleted();

private:
    void produceSharedObjects();
    void produceImport(const std::shared_ptr<Library>& library);
    void finishStartup();
    void printElapsed(const QString& prefix) const;

    QElapsedTimer startTime_;
    std::unique_ptr<QWidget> mainWindow_;
    std::shared_ptr<FolderSourceDownloader> downloader_;
};

} // namespace Tolva
