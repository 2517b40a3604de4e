#pragma once

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QStringListModel;

namespace Tolva {

class NearbySidebarPeers;

// A nearby device's library, opened from its row in the sidebar: asks the device for it as it is made,
// reads what arrives off the GUI thread and lists the songs; the browse ends with the page. Only a device
// still paired or trusted is asked. GUI thread.
class PeerLibraryPage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, listed, unavailable, denied, unreadable };

    PeerLibraryPage(QString fingerprint, std::shared_ptr<NearbySidebarPeers> peers,
                    std::function<void(std::function<void()>)> inBackground, QWidget* parent = nullptr);
    ~PeerLibraryPage() override;

    State state() const { return state_; }
    // One row a song: its title, and its artist after a dash when it has one.
    QStringListModel* songs() const { return songs_; }
    QLabel* stateLabel() const { return stateLabel_; }

private:
    void received(std::optional<QByteArray> payload, bool denied);
    void apply(std::optional<QStringList> rows);
    void setState(State state);

    QString fingerprint_;
    QString name_;
    std::shared_ptr<NearbySidebarPeers> peers_;
    std::function<void(std::function<void()>)> inBackground_;
    QLabel* stateLabel_;
    QListView* list_;
    QStringListModel* songs_;
    State state_ = State::loading;
    bool asked_ = false;
    std::uint64_t readToken_ = 0;
};

} // namespace Tolva
