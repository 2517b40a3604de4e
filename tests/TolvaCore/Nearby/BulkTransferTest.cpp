// Bulk transfers between devices: large and many files arrive whole, links are reopened, strangers refused.
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Transport/BulkFrames.h"
#include "TolvaCore/Nearby/Transport/BulkTransfers.h"
#include "TolvaCore/Nearby/Transport/FileStream.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"
#include "TolvaCore/Nearby/Transport/ResourceInbox.h"

#include "Platform/Nearby/BulkConnection.h"
#include "Platform/Nearby/PeerListener.h"
#include "Platform/Nearby/TransportExecutor.h"

#include "FileFakes.h"

#include "Support/EventLoop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace Tolva::Multipeer;
using namespace NearbyTest;
using Tolva::Nearby::BulkConnection;
using Tolva::Nearby::BulkError;
using Tolva::Nearby::DeviceIdentity;
using Tolva::Nearby::makeDeviceIdentity;
using Tolva::Nearby::PeerTarget;
using Tolva::Nearby::TlsCredentials;
using TestSupport::processEventsUntil;

namespace {

// Sanitizer builds on a loaded machine are slow; nothing waits this long when it works.
constexpr std::chrono::milliseconds patience = std::chrono::seconds(60);

// The key is read as an elliptic curve key; QSslKey gives a null key if the PEM holds another
// algorithm, so this has to match what makeDeviceIdentity produces.
TlsCredentials credentialsOf(const DeviceIdentity& identity)
{
    return {QSslCertificate(identity.certificatePem, QSsl::Pem), QSslKey(identity.privateKeyPem, QSsl::Ec)};
}

// Lets a test keep 32 bytes for each file instead of its whole content.
QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// One device's bulk transfers on a transport thread of its own, with a listener routing bulk connections
// to them and an inbox writing into staging. The session between two sides is played by handing control
// messages across directly; files that fall back to it are read here and handed to the other's inbox.
class Side {
public:
    // All parts are built on the side's own thread, where they are used afterwards. The inbox
    // comes before the transfers, whose inbound ports call it, and the transfers before the
    // listener, which passes connections to them. The work captures by reference, so it has to be
    // finished when run returns.
    Side(const QString& name, int connections, QString staging) : identity(makeDeviceIdentity(name)), staging_(std::move(staging))
    {
        executor_.run([&] {
            ResourceInbox::Events events;
            // Events come on the transport thread while the test reads from its own, so what they
            // add goes through record and its lock.
            events.started = [this](const Peer&, const QString& name, quint64) { record([&] { started.push_back(name); }); };
            // A report with everything received, such as 6 of 6 bytes, is left out, so onProgress
            // is called only while part of the file is still to come.
            events.progressed = [this](const Peer&, const QString&, quint64 received, quint64 size) {
                if (received < size && onProgress)
                    onProgress();
            };
            // An empty path means that the file did not arrive; it still counts as finished.
            events.finished = [this](const Peer&, const QString& name, const std::optional<QString>& path) {
                record([&] { finished.emplace_back(name, path); });
            };
            inbox = std::make_unique<ResourceInbox>([this] { return std::optional<QString>(staging_); }, std::move(events),
                                                    [this](std::function<void()> work) { executor_.post(std::move(work)); });
            // The connection count is also what a test varies: with 0 this side offers no bulk
            // connections.
            transfers = std::make_unique<BulkTransfers>(executor_, credentialsOf(identity), connections, patience, ports());
            // Ordinary sessions are dropped at once, because the ports below play the session.
            // Bulk connections go to the transfers together with their opening slot.
            listener = std::make_unique<Tolva::Nearby::PeerListener>(
                credentialsOf(identity), [](std::unique_ptr<Tolva::Nearby::PeerSession>) {},
                [this](int descriptor, Tolva::Nearby::OpeningSlots::Slot opening) { transfers->accept(descriptor, std::move(opening)); });
            // Port 0 lets the system choose a free one, so the real number can be read only after
            // listening has begun.
            listener->listen(QHostAddress::LocalHost, 0);
            port = listener->serverPort();
        });
    }

    // A test may have called end already; resetting the empty pointers a second time does nothing.
    ~Side() { end(); }

    // Ends its transfers on its thread: its connections close and what it was sending is cut off.
    void end()
    {
        // The inbox goes last, because the port that reports ended connections calls it without
        // checking whether it is still there.
        executor_.run([&] {
            transfers.reset();
            listener.reset();
            inbox.reset();
        });
    }

    void takeFilesFrom(const Side& sender)
    {
        // The inbox and the transfers each keep their own list of accepted senders, so both have
        // to be told.
        executor_.run([&] {
            inbox->setSenders({sender.identity.fingerprint});
            transfers->acceptFrom({sender.identity.fingerprint});
        });
    }
    // For tests that need to touch what belongs to the side's thread, such as the transfers or
    // onBulkMessage.
    void executorRun(const std::function<void()>& work) { executor_.run(work); }
    // On the side's thread.
    void stopTakingFiles()
    {
        // Does not switch threads itself: it is called from onProgress, which already runs there,
        // or through executorRun.
        inbox->setSenders({});
        transfers->acceptFrom({});
    }

    void send(const QString& path, const QString& name, quint64 id)
    {
        // link has to come first, since the receiver is looked up through peer_. The stream's
        // callback adds one result to done, true when the file went whole.
        executor_.run([&] {
            std::shared_ptr<FileStream> stream = FileStream::open(path, name, id, [this](bool sent) { record([&] { done.push_back(sent); }); });
            transfers->send(peer_->identity.fingerprint, std::move(stream));
        });
    }

    // Tokens this side issues to `to`, as its answer to an ask over the session.
    std::vector<QByteArray> tokensFor(const Side& to)
    {
        // Plays an ask arriving from the other device and picks up the answer that the sendMessage
        // port stored. The answer is read in the same step, so it has to be sent before control
        // returns. This side must be linked, as that port also passes the answer on to its peer.
        // An answer that does not decode gives an empty list.
        std::vector<QByteArray> issued;
        executor_.run([&] {
            // Cleared first, so that an earlier answer cannot be taken for this one.
            lastAnswer_.clear();
            transfers->control(to.identity.fingerprint, encodeBulkAsk());
            if (const std::optional<BulkTokens> answer = decodeBulkTokens(lastAnswer_))
                issued = answer->tokens;
        });
        return issued;
    }

    // Runs the reading under the lock and returns its result by value, so no reference into the
    // guarded fields gets out, as with refused.back(). The mutex is not recursive: a reading must
    // not call read again on the same side.
    template <typename Read>
    auto read(Read&& reading) const
    {
        const std::lock_guard lock(mutex_);
        return reading();
    }

    // portInstead changes only where bulk connections are tried. Control messages and session
    // files reach the other side directly, whatever the port.
    void link(Side& other, std::optional<quint16> portInstead = {})
    {
        peer_ = &other;
        peerPort_ = portInstead.value_or(other.port);
    }

    DeviceIdentity identity;
    quint16 port = 0;
    std::unique_ptr<ResourceInbox> inbox;
    std::unique_ptr<BulkTransfers> transfers;
    std::unique_ptr<Tolva::Nearby::PeerListener> listener;
    std::function<void()> onProgress; // the side's transport thread
    // Each message a bulk connection hands on, before the inbox has it; the side's transport thread.
    std::function<void(const QString& fingerprint, const QByteArray& message)> onBulkMessage;

    // Guarded by mutex_.
    QStringList started;
    std::vector<std::pair<QString, std::optional<QString>>> finished;
    std::vector<bool> done;
    QStringList refused;
    // Counts messages, whereas overSession counts whole files, so only overSession can be compared
    // with a number of files.
    int overBulk = 0;
    int overSession = 0;

private:
    template <typename Change>
    void record(Change&& change)
    {
        const std::lock_guard lock(mutex_);
        change();
    }

    BulkTransfers::Ports ports()
    {
        BulkTransfers::Ports ports;
        // Only the linked side has an address; for any other fingerprint there is nowhere to
        // connect.
        ports.target = [this](const QString& fingerprint) -> std::optional<PeerTarget> {
            if (!peer_ || fingerprint != peer_->identity.fingerprint)
                return std::nullopt;
            return PeerTarget{QStringLiteral("127.0.0.1"), peerPort_, fingerprint};
        };
        // Keeps a copy for tokensFor, then posts the message to the other side's thread, where its
        // transfers live. They may be gone by the time it runs, hence the check there.
        ports.sendMessage = [this](const PeerTarget&, QByteArray message) {
            lastAnswer_ = message;
            Side* other = peer_;
            const QString from = identity.fingerprint;
            other->executor_.post([other, from, message] {
                if (other->transfers)
                    other->transfers->control(from, message);
            });
        };
        // Reads the whole file in one go on the sender's thread and posts its messages in order to
        // the other's inbox. The stream is then told it went whole, without waiting for the other
        // side to have handled them.
        ports.sendStream = [this](const PeerTarget&, std::shared_ptr<Tolva::Nearby::OutgoingStream> stream) {
            record([&] { ++overSession; });
            Side* other = peer_;
            Peer from;
            from.fingerprint = identity.fingerprint;
            while (const std::optional<QByteArray> message = stream->next()) {
                other->executor_.post([other, from, message = *message] {
                    if (other->inbox)
                        other->inbox->receive(from, message);
                });
            }
            stream->finished(true);
        };
        // The hook runs before the inbox, so a test can close the connections at the very moment a
        // file's last message is being handed on.
        ports.inbound.received = [this](const QString& fingerprint, const QByteArray& message) {
            record([&] { ++overBulk; });
            if (onBulkMessage)
                onBulkMessage(fingerprint, message);
            Peer from;
            from.fingerprint = fingerprint;
            inbox->receive(from, message);
        };
        // Passes on the ids of the files the connection left unfinished, so that the inbox can end
        // them.
        ports.inbound.ended = [this](const QString& fingerprint, const std::vector<quint64>& unfinished) {
            Peer from;
            from.fingerprint = fingerprint;
            inbox->cutOff(from, unfinished);
        };
        ports.inbound.refused = [this](const QString& presented) { record([&] { refused.push_back(presented); }); };
        return ports;
    }

    const QString staging_;
    // Declared after the inbox, the transfers and the listener, and so destroyed before them. The
    // destructor therefore clears those on this thread first; otherwise they would be destroyed
    // after it had gone, on the test's thread.
    Tolva::Nearby::TransportExecutor executor_{QStringLiteral("test.bulk")};
    Side* peer_ = nullptr;
    quint16 peerPort_ = 0;
    QByteArray lastAnswer_; // its thread
    mutable std::mutex mutex_;
};

class BulkTransferTest : public ::testing::Test {
protected:
    QString source(const QString& name) const { return dir.path() + QStringLiteral("/Music/") + name; }
    QString staging() const { return dir.path() + QStringLiteral("/staging"); }
    // Hidden files are listed too, so a partial file kept under a hidden name would also show up
    // as left over.
    QStringList staged() const { return QDir(staging()).entryList(QDir::Files | QDir::Hidden); }

    // Linked both ways, because the receiver's answers travel back to the sender; files are
    // accepted in one direction only.
    void pair(Side& sender, Side& receiver)
    {
        sender.link(receiver);
        receiver.link(sender);
        receiver.takeFilesFrom(sender);
    }

    // Counts files that failed as well as those that arrived, so callers still have to look at the
    // paths. It gives false once patience runs out.
    bool waitForFinished(const Side& side, size_t count)
    {
        return processEventsUntil([&] { return side.read([&] { return side.finished.size() >= count; }); }, patience);
    }

    QTemporaryDir dir;
};

TEST_F(BulkTransferTest, ALargeFileAndManySmallOnesArriveWholeOverBulkConnections)
{
    Side sender(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
    Side receiver(QStringLiteral("Receiver"), 4, staging());
    pair(sender, receiver);
    std::map<QString, QByteArray> digests;
    const auto make = [&](const QString& name, qsizetype size, int seed) {
        const QByteArray bytes = patternBytes(size, seed);
        writeBytes(source(name), bytes);
        digests[name] = digestOf(bytes);
    };
    // 25,165,841 bytes: the odd 17 at the end keep the size from being a round power-of-two
    // multiple.
    make(QStringLiteral("large.flac"), 24 * 1024 * 1024 + 17, 1);
    constexpr int smallFiles = 60;
    // Sizes wrap below 716,800 bytes: file 0 is empty, file 1 has 37,813 bytes, and file 19 comes
    // to 718,447 and wraps to 1,647. The seed starts at 2, as the large file uses 1.
    for (int i = 0; i < smallFiles; ++i)
        make(QStringLiteral("%1.mp3").arg(i), (i * 37'813) % (700 * 1024), i + 2);
    quint64 id = 0;
    // The map is ordered by name, so the ids 1 to 61 follow that order and large.flac, sorting
    // after the digits, is sent last.
    for (const auto& [name, digest] : digests)
        sender.send(source(name), name, ++id);

    ASSERT_TRUE(waitForFinished(receiver, digests.size()));
    receiver.read([&] {
        for (const auto& [name, path] : receiver.finished) {
            // Inside a lambda a failed ASSERT leaves only the lambda; the test itself goes on
            // after read returns.
            ASSERT_TRUE(path) << name.toStdString();
            EXPECT_EQ(digestOf(readBytes(*path)), digests[name]) << name.toStdString();
        }
        EXPECT_GT(receiver.overBulk, 0);
    });
    // The sender learns the outcome on its own thread, possibly after the receiver has finished,
    // so it is waited for separately.
    ASSERT_TRUE(processEventsUntil([&] { return sender.read([&] { return sender.done.size() == digests.size(); }); }, patience));
    sender.read([&] {
        EXPECT_TRUE(std::ranges::all_of(sender.done, [](bool sent) { return sent; }));
        EXPECT_EQ(sender.overSession, 0) << "nothing fell back to the session";
    });
    // One staged file for each source, which also shows that no partial file stayed beside the
    // finished ones.
    EXPECT_EQ(static_cast<size_t>(staged().size()), digests.size());
}

// Once a transfer is over the receiver closes the device's connections; the next files find them closed
// before beginning on them, and new ones are asked for, so nothing is lost and nothing goes over the session.
TEST_F(BulkTransferTest, FilesAfterTheReceiverClosedTheConnectionsGoOverNewOnes)
{
    Side sender(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
    Side receiver(QStringLiteral("Receiver"), 4, staging());
    pair(sender, receiver);
    for (int batch = 0; batch < 3; ++batch) {
        // The ids are 1 to 6, 11 to 16 and 21 to 26, so none repeats across batches. The size and
        // seed also depend on batch and i, which lets the check below rebuild each file from its
        // name.
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("%1-%2.mp3").arg(batch).arg(i);
            writeBytes(source(name), patternBytes(300 * 1024 + i, batch * 10 + i));
            sender.send(source(name), name, static_cast<quint64>(batch * 10 + i + 1));
        }
        ASSERT_TRUE(waitForFinished(receiver, static_cast<size_t>(6 * (batch + 1)))) << batch;
        // Clearing the accepted senders is what closes the connections; accepting the sender again
        // straight after lets the next batch ask for new ones.
        receiver.executorRun([&] { receiver.stopTakingFiles(); });
        receiver.takeFilesFrom(sender);
    }
    receiver.read([&] {
        for (const auto& [name, path] : receiver.finished) {
            ASSERT_TRUE(path) << name.toStdString();
            // Takes the numbers back out of the name: "2-3.mp3" gives batch 2 and file 3.
            const int batch = name.section(u'-', 0, 0).toInt();
            const int i = name.section(u'-', 1).section(u'.', 0, 0).toInt();
            EXPECT_EQ(readBytes(*path), patternBytes(300 * 1024 + i, batch * 10 + i)) << name.toStdString();
        }
    });
    ASSERT_TRUE(processEventsUntil([&] { return sender.read([&] { return sender.done.size() == 18; }); }, patience));
    sender.read([&] {
        EXPECT_TRUE(std::ranges::all_of(sender.done, [](bool sent) { return sent; }));
        EXPECT_EQ(sender.overSession, 0);
    });
}

// The receiver closes the device's connections the moment a file's end is handed on (the transfer is over):
// each file that came whole is still reported sent, and every round's new connections get in, however many
// the device opened before from the same address.
TEST_F(BulkTransferTest, ClosingTheConnectionsAsAFileEndsArrivesStillLeavesItSent)
{
    Side sender(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
    Side receiver(QStringLiteral("Receiver"), 4, staging());
    pair(sender, receiver);
    receiver.executorRun([&] {
        // Called on the receiver's thread for each bulk message, so it may use the transfers
        // directly. Messages other than a file's end are passed over.
        receiver.onBulkMessage = [&](const QString& fingerprint, const QByteArray& message) {
            const std::optional<ResourceFrame> frame = decodeResourceFrame(message);
            if (!frame || !std::holds_alternative<ResourceEnd>(*frame))
                return;
            // Dropping the sender closes its connections, and taking it back in the same step
            // leaves no moment in which its next ask would find it unaccepted.
            receiver.transfers->acceptFrom({});
            receiver.transfers->acceptFrom({fingerprint});
        };
    });
    // Four connections a round: well past what one address may hold opening at once.
    constexpr int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        const QString name = QStringLiteral("%1.mp3").arg(round);
        writeBytes(source(name), patternBytes(64 * 1024 + round, round));
        sender.send(source(name), name, static_cast<quint64>(round + 1));
        // A round ends only when both sides have settled the file, so each new file starts after
        // the previous round's connections were told to close.
        ASSERT_TRUE(waitForFinished(receiver, static_cast<size_t>(round + 1))) << round;
        ASSERT_TRUE(processEventsUntil([&] { return sender.read([&] { return sender.done.size() == static_cast<size_t>(round + 1); }); },
                                       patience))
            << round;
    }
    // Removed on the receiver's thread, which is the one that calls it, so it cannot change in the
    // middle of a call.
    receiver.executorRun([&] { receiver.onBulkMessage = {}; });
    receiver.read([&] {
        for (const auto& [name, path] : receiver.finished)
            EXPECT_TRUE(path) << name.toStdString();
    });
    sender.read([&] {
        EXPECT_TRUE(std::ranges::all_of(sender.done, [](bool sent) { return sent; }));
        EXPECT_EQ(sender.overSession, 0) << "every round's connections got in";
    });
}

// A connection presenting another certificate than the token's device, a token never issued, or one
// already used is closed before anything can be sent on it, and it is reported refused.
TEST_F(BulkTransferTest, AConnectionWithAnotherCertificateOrAWrongOrUsedTokenGetsNothing)
{
    Side sender(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
    Side receiver(QStringLiteral("Receiver"), 4, staging());
    pair(sender, receiver);
    const DeviceIdentity stranger = makeDeviceIdentity(QStringLiteral("Stranger"));
    std::vector<QByteArray> tokens = receiver.tokensFor(sender);
    // One token for each of the receiver's four connections; checked before the list is indexed.
    ASSERT_EQ(tokens.size(), 4u);
    const QByteArray used = tokens[0];
    {
        // The connection lives only in this block and is closed at its end. The token stays used
        // even so, which the third case below relies on.
        BulkError error{};
        const auto first = BulkConnection::connectTo(QStringLiteral("127.0.0.1"), receiver.port, credentialsOf(sender.identity),
                                                     receiver.identity.fingerprint, used, std::chrono::seconds(10), error);
        ASSERT_TRUE(first) << "the token's own device gets in with it once";
    }
    struct Case {
        const char* label;
        // A reference, so the identities must outlive the cases; stranger and sender are both
        // declared before them.
        const DeviceIdentity& presenting;
        QByteArray token;
    };
    // Each case has one thing wrong. The first takes a fresh token, so only the certificate is at
    // fault; the second has a token of the right length, so it is refused for being unknown and
    // not for its size; the third repeats the token spent above.
    const std::vector<Case> cases{
        {"another certificate with an issued token", stranger, tokens[1]},
        {"a token never issued", sender.identity, QByteArray(BulkConnection::tokenSize, '\x5a')},
        {"a token already used", sender.identity, used},
    };
    qsizetype refusals = 0;
    for (const Case& c : cases) {
        BulkError error{};
        const auto connection = BulkConnection::connectTo(QStringLiteral("127.0.0.1"), receiver.port, credentialsOf(c.presenting),
                                                          receiver.identity.fingerprint, c.token, std::chrono::seconds(10), error);
        EXPECT_FALSE(connection) << c.label;
        EXPECT_EQ(error, BulkError::refused) << c.label;
        ++refusals;
        // The receiver records the refusal on its own thread, which may be after the connecting
        // side has seen it, so the count is waited for before the last entry is read.
        ASSERT_TRUE(processEventsUntil([&] { return receiver.read([&] { return receiver.refused.size() == refusals; }); },
                                       patience))
            << c.label;
        EXPECT_EQ(receiver.read([&] { return receiver.refused.back(); }), c.presenting.fingerprint) << c.label;
    }
    // Leaves time for a late message to arrive; without it, the checks that nothing came could
    // pass too early.
    TestSupport::processEventsFor(std::chrono::milliseconds(100));
    receiver.read([&] {
        EXPECT_TRUE(receiver.started.isEmpty());
        EXPECT_EQ(receiver.overBulk, 0);
    });
    EXPECT_TRUE(staged().isEmpty());
}

// A message above a chunk's bound, or one that is no file's frame, ends the connection: the file it was
// carrying fails and leaves nothing.
TEST_F(BulkTransferTest, AnOversizedOrForeignMessageEndsTheConnectionAndItsFile)
{
    Side sender(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
    Side receiver(QStringLiteral("Receiver"), 4, staging());
    pair(sender, receiver);
    const std::vector<QByteArray> tokens = receiver.tokensFor(sender);
    ASSERT_EQ(tokens.size(), 4u);
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"above the bound", QByteArray(2 * resourceChunkSize, 'x')},
        {"not a file's frame", QByteArray("hello")},
        {"a receipt, which only the receiver writes", encodeBulkReceipt()},
    };
    // Every case needs a token of its own, since a token opens one connection and the breaking
    // message ends that connection. Three of the four issued are used.
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [label, breaking] = cases[i];
        BulkError error{};
        const auto connection = BulkConnection::connectTo(QStringLiteral("127.0.0.1"), receiver.port, credentialsOf(sender.identity),
                                                          receiver.identity.fingerprint, tokens[i], std::chrono::seconds(10), error);
        ASSERT_TRUE(connection) << label;
        const quint64 id = 50 + i;
        // The file is announced with 6 bytes, and "abc" and "def" make exactly 6. If the message
        // between them were merely skipped, the file would come out whole, and the check for a
        // missing path would fail.
        connection->send(encodeResourceFrame(ResourceStart{id, 6, QStringLiteral("half.mp3")}));
        connection->send(encodeResourceFrame(ResourceChunk{id, "abc"}));
        connection->send(breaking);
        connection->send(encodeResourceFrame(ResourceChunk{id, "def"}));
        connection->send(encodeResourceFrame(ResourceEnd{id, true}));
        // finished grows by one in each case, so entry i belongs to this one.
        ASSERT_TRUE(waitForFinished(receiver, i + 1)) << label;
        receiver.read([&] { EXPECT_FALSE(receiver.finished[i].second) << label; });
    }
    EXPECT_TRUE(staged().isEmpty());
}

// The receiver stops taking the device's files mid-file (the user cancelled), or the sender goes: the file
// ends unsent on one side and leaves nothing on the other.
TEST_F(BulkTransferTest, ACancelledOrCutOffFileLeavesNoPartialFile)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled by the receiver" : "sender gone mid-file");
        // Both rounds share the folder, so it is emptied for the last check to speak of this round
        // alone.
        QDir(staging()).removeRecursively();
        auto sender = std::make_unique<Side>(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
        Side receiver(QStringLiteral("Receiver"), 4, staging());
        pair(*sender, receiver);
        writeBytes(source(QStringLiteral("long.flac")), patternBytes(40 * 1024 * 1024));
        // The receiver's thread holds still at the first progress until the cut is made, so the file cannot
        // end first.
        std::mutex mutex;
        std::condition_variable cut;
        // reached tells the test that the receiver's thread has stopped mid-file; made tells that
        // thread it may go on. Both are guarded by mutex.
        bool reached = false;
        bool made = false;
        receiver.onProgress = [&] {
            // The stop comes from within the progress report, on the receiver's own thread, so the
            // file is certainly unfinished and no waiting is needed.
            if (cancel)
                return receiver.stopTakingFiles();
            std::unique_lock lock(mutex);
            reached = true;
            cut.wait(lock, [&] { return made; });
        };
        sender->send(source(QStringLiteral("long.flac")), QStringLiteral("long.flac"), 1);
        if (!cancel) {
            ASSERT_TRUE(processEventsUntil([&] { const std::lock_guard lock(mutex); return reached; }, patience));
            // Needs only the sender's thread. It must not wait for the receiver's, which stands
            // still until made is set below.
            sender->end();
            const std::lock_guard lock(mutex);
            made = true;
            cut.notify_all();
        }
        ASSERT_TRUE(waitForFinished(receiver, 1));
        receiver.read([&] { EXPECT_FALSE(receiver.finished[0].second); });
        // done outlives end, which takes down the transfers but not the side, so the result can be
        // read in both rounds.
        ASSERT_TRUE(processEventsUntil([&] { return sender->read([&] { return sender->done.size() == 1; }); }, patience));
        sender->read([&] { EXPECT_FALSE(sender->done[0]) << "the sender learns the file did not go whole"; });
        EXPECT_TRUE(staged().isEmpty());
        receiver.onProgress = {};
        // The sender holds a pointer to the receiver. Declared first, it would be destroyed last
        // at the end of the scope, so it is ended here while the receiver still exists.
        sender.reset();
    }
}

// Bulk connections that cannot be had (the receiver offers none, or none opens where it listens) leave the
// files to the session, and they arrive whole all the same.
TEST_F(BulkTransferTest, WithoutBulkConnectionsFilesGoOverTheSession)
{
    for (const bool offersNone : {true, false}) {
        SCOPED_TRACE(offersNone ? "the receiver offers none" : "none opens");
        QDir(staging()).removeRecursively();
        Side sender(QStringLiteral("Sender"), 4, dir.path() + QStringLiteral("/unused"));
        Side receiver(QStringLiteral("Receiver"), offersNone ? 0 : 4, staging());
        pair(sender, receiver);
        if (!offersNone) {
            // A port nothing listens on any more.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            // Read before closing, because a server that is not listening reports port 0.
            const quint16 nowhere = closed.serverPort();
            closed.close();
            // Links the sender again with the dead port in place of the receiver's, before any
            // file is sent. The receiver still offers its tokens, but no connection can be opened
            // with them.
            sender.link(receiver, nowhere);
        }
        // 3,145,733 bytes beside a file of a single byte, so the session carries both a long and a
        // very short one.
        const QByteArray bytes = patternBytes(3 * 1024 * 1024 + 5, 9);
        writeBytes(source(QStringLiteral("a.mp3")), bytes);
        writeBytes(source(QStringLiteral("b.mp3")), "b");
        sender.send(source(QStringLiteral("a.mp3")), QStringLiteral("a.mp3"), 1);
        sender.send(source(QStringLiteral("b.mp3")), QStringLiteral("b.mp3"), 2);
        ASSERT_TRUE(waitForFinished(receiver, 2));
        receiver.read([&] {
            for (const auto& [name, path] : receiver.finished) {
                ASSERT_TRUE(path) << name.toStdString();
                EXPECT_EQ(readBytes(*path), name == QStringLiteral("a.mp3") ? bytes : QByteArray("b"));
            }
            EXPECT_EQ(receiver.overBulk, 0);
        });
        // One for each file: both were handed to the session, and the receiver's zero above shows
        // that no bulk message came as well.
        sender.read([&] { EXPECT_EQ(sender.overSession, 2); });
    }
}

// Two devices' transports end to end: files sent as resources travel beside the session and are told as
// they come, so the stall check sees them move.
TEST(BulkCommunicatorTest, FilesSentBetweenTwoDevicesArriveWholeAndAreToldAsTheyCome)
{
    QTemporaryDir dir;
    // A whole communicator with its results beside it. The handlers write to plain fields without
    // a lock, unlike Side, so the test relies on their being called on the thread that runs its
    // event loop.
    struct Device {
        Device(const QString& name, const QString& staging)
            : identity(makeDeviceIdentity(name))
        {
            MultipeerCommunicator::Options options{name, name + QStringLiteral("-uuid"), QStringLiteral("Desktop"), 0, false, patience,
                                                   [staging] { return std::optional<QString>(staging); }};
            MultipeerCommunicator::Handlers handlers;
            // Counts reports made before the file was complete; the final one, with received equal
            // to size, does not count.
            handlers.resourceProgressed = [this](const Peer&, const QString&, quint64 received, quint64 size) {
                if (received < size)
                    ++partway;
            };
            handlers.resourceFinished = [this](const Peer&, const QString& name, const std::optional<QString>& path) {
                finished.emplace_back(name, path);
            };
            communicator = std::make_unique<MultipeerCommunicator>(identity, options, handlers);
            communicator->start([this](quint16 p) { port = p; });
        }
        DeviceIdentity identity;
        quint16 port = 0;
        int partway = 0;
        std::vector<std::pair<QString, std::optional<QString>>> finished;
        // Declared last and so destroyed first, before the fields its handlers write to.
        std::unique_ptr<MultipeerCommunicator> communicator;
    };
    Device kitchen(QStringLiteral("Kitchen"), dir.path() + QStringLiteral("/kitchen-staging"));
    Device study(QStringLiteral("Study"), dir.path() + QStringLiteral("/study-staging"));
    // A port stays 0 until its communicator reports that it is listening, and the study's is
    // needed for the next step.
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.port != 0 && study.port != 0; }, patience));
    kitchen.communicator->addPeer({QStringLiteral("127.0.0.1"), study.port});
    // Only the kitchen is given an address, yet both must know the other by fingerprint before
    // files are accepted and sent.
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.communicator->peer(study.identity.fingerprint) && study.communicator->peer(kitchen.identity.fingerprint); },
                                   patience));
    // Comes before the first send, so the study already accepts the kitchen's files when they
    // begin to arrive.
    study.communicator->acceptFilesFrom({kitchen.identity.fingerprint});
    const QByteArray large = patternBytes(20 * 1024 * 1024 + 3, 4);
    writeBytes(dir.path() + QStringLiteral("/large.flac"), large);
    writeBytes(dir.path() + QStringLiteral("/small.mp3"), "small");
    std::vector<bool> sent;
    const Peer studyPeer = *kitchen.communicator->peer(study.identity.fingerprint);
    kitchen.communicator->sendResource(dir.path() + QStringLiteral("/large.flac"), QStringLiteral("large.flac"), studyPeer,
                                       [&](bool ok) { sent.push_back(ok); });
    kitchen.communicator->sendResource(dir.path() + QStringLiteral("/small.mp3"), QStringLiteral("small.mp3"), studyPeer,
                                       [&](bool ok) { sent.push_back(ok); });
    ASSERT_TRUE(processEventsUntil([&] { return study.finished.size() == 2 && sent.size() == 2; }, patience));
    // The two files may finish in either order, so each is checked by its name.
    for (const auto& [name, path] : study.finished) {
        ASSERT_TRUE(path) << name.toStdString();
        EXPECT_EQ(readBytes(*path), name == QStringLiteral("large.flac") ? large : QByteArray("small"));
    }
    EXPECT_EQ(sent, (std::vector<bool>{true, true}));
    // The large file of 20,971,523 bytes must be reported at least once before its end; a single
    // report on completion would leave this at 0.
    EXPECT_GT(study.partway, 0);
}

} // namespace
