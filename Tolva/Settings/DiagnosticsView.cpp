/*
 * Builds the debug window as a stack of pages: the form sits at index 0, and a list opened from
 * the statistics goes on top until Back removes and deletes it. Switches and the slider write
 * straight to the stored settings, and the slider's label is read back from there. The
 * demonstration buttons post delayed work that holds copies of the service callbacks instead of
 * the window, so closing the window does not cancel or break it. Up next notes take the longest
 * path: songs are read in the background, handed to the main queue, then shown after a delay.
 */
#include "Tolva/Settings/DiagnosticsView.h"

#include "Tolva/Settings/ListeningDiagnostics.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

// The vertical layout installed here is what the helpers below add to through box->layout(), and
// what makeForm() casts back to QVBoxLayout for the speed row.
QGroupBox* diagnosticsSection(const QString& header, QWidget* parent)
{
    auto* box = new QGroupBox(header, parent);
    new QVBoxLayout(box);
    return box;
}

// The box is the connection's context object, so the action is dropped together with the box.
QPushButton* addDiagnosticsButton(QGroupBox* box, const QString& text, std::function<void()> action)
{
    auto* button = new QPushButton(text, box);
    QObject::connect(button, &QPushButton::clicked, box, std::move(action));
    box->layout()->addWidget(button);
    return button;
}

QCheckBox* addDiagnosticsSwitch(QGroupBox* box, const QString& text, const Defaults::Key& key, std::function<void()> changed = {})
{
    auto* check = new QCheckBox(text, box);
    // Set before toggled is connected; the other way round, loading a stored true would write it
    // back and run `changed` each time the window opens.
    check->setChecked(Defaults::boolFor(key));
    // Only the user's change writes the setting.
    QObject::connect(check, &QCheckBox::toggled, box, [key, changed = std::move(changed)](bool on) {
        // Stored before `changed` runs, so whatever that sets off already reads the new value.
        Defaults::setBool(on, key);
        if (changed)
            changed();
    });
    box->layout()->addWidget(check);
    return check;
}

} // namespace

// The key is built on the first call and lives until the program ends, so the returned reference
// can be kept. The two getters below work the same way.
const Defaults::Key& DiagnosticsView::usesFakeArtworkKey()
{
    static const Defaults::Key key(QStringLiteral("usesFakeArtwork"));
    return key;
}

const Defaults::Key& DiagnosticsView::debugPlayerBackdropKey()
{
    static const Defaults::Key key(QStringLiteral("debugPlayerBackdrop"));
    return key;
}

const Defaults::Key& DiagnosticsView::backdropLoopSpeedKey()
{
    static const Defaults::Key key(QStringLiteral("backdropLoopSpeed"));
    return key;
}

DiagnosticsView::DiagnosticsView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), pages_(new QStackedWidget(this)), back_(new QPushButton(QStringLiteral("Back"), this))
{
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    // The call runs on a later turn, when the events object may already be gone. The QPointer then
    // reads as null and nothing is emitted.
    artworkSwitched_ = std::make_unique<VeskKitCore::CoalescedCall>([events = QPointer<ArtworkEvents>(services_.artworkEvents)] {
        if (events)
            emit events->updateNeeded();
    });
    setObjectName(QStringLiteral("diagnostics"));
    setWindowTitle(QStringLiteral("Super Secret Debug View"));
    auto* done = new QPushButton(VeskKitCore::localizedString(QStringLiteral("Done"), QStringLiteral("Localizable")), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    back_->setVisible(false);
    connect(back_, &QPushButton::clicked, this, [this] {
        // Read before the switch to index 0, because afterwards currentWidget() would be the form
        // and the list could no longer be found.
        QWidget* list = pages_->currentWidget();
        pages_->setCurrentIndex(0);
        // The form at index 0 must survive Back. A list is taken out of the stack, which does not
        // delete it, and then deleted once control is back in the event loop.
        if (list != pages_->widget(0)) {
            pages_->removeWidget(list);
            list->deleteLater();
        }
        back_->setVisible(false);
    });
    auto* bar = new QHBoxLayout;
    bar->addWidget(back_);
    bar->addStretch(1);
    bar->addWidget(done);
    auto* column = new QVBoxLayout(this);
    column->addLayout(bar);
    column->addWidget(pages_, 1);
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    // makeForm() returns a widget without a parent; the scroll area takes ownership of it.
    scroll->setWidget(makeForm());
    // Has to be the first page added: Back returns to index 0 and treats that page as the one to
    // keep.
    pages_->addWidget(scroll);
    resize(460, 720);
}

// Puts the sections together from top to bottom and fills in the member pointers the accessors
// return. The caller must give the returned form an owner.
QWidget* DiagnosticsView::makeForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);

    QGroupBox* store = diagnosticsSection(QStringLiteral("App Store"), form);
    fakeArtwork_ = addDiagnosticsSwitch(store, QStringLiteral("Use Fake Artwork"), usesFakeArtworkKey(),
                             [this] { artworkSwitched_->request(); });
    column->addWidget(store);

    QGroupBox* backdrop = diagnosticsSection(QStringLiteral("Animated Backdrop View"), form);
    debugBackdrop_ = addDiagnosticsSwitch(backdrop, QStringLiteral("Debug Backdrop"), debugPlayerBackdropKey());
    loopSpeed_ = new QSlider(Qt::Horizontal, backdrop);
    loopSpeed_->setRange(8, 96);
    loopSpeed_->setSingleStep(1);
    loopSpeed_->setAccessibleName(QStringLiteral("Backdrop loop speed"));
    loopSpeedText_ = new QLabel(backdrop);
    auto* reset = new QPushButton(QStringLiteral("Reset"), backdrop);
    auto* speedRow = new QHBoxLayout;
    speedRow->addStretch(1);
    speedRow->addWidget(loopSpeedText_);
    speedRow->addWidget(reset);
    speedRow->addStretch(1);
    backdrop->layout()->addWidget(loopSpeed_);
    static_cast<QVBoxLayout*>(backdrop->layout())->addLayout(speedRow);
    // Needs both the slider and its label, so it comes after they are created and before the first
    // change can arrive.
    showLoopSpeed();
    // Connected only now because setRange() above lifts a new slider's value from 0 to 8. With the
    // connection already made, opening the window would store 8 as the loop speed.
    connect(loopSpeed_, &QSlider::valueChanged, this, [this](int value) {
        Defaults::setDouble(value, backdropLoopSpeedKey());
        showLoopSpeed();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        // Writes 64 explicitly instead of clearing the setting, so a value is stored after a
        // reset.
        Defaults::setDouble(defaultLoopSpeed, backdropLoopSpeedKey());
        showLoopSpeed();
    });
    column->addWidget(backdrop);

    QGroupBox* progress = diagnosticsSection(QStringLiteral("Import Progress View"), form);
    for (const bool show : {true, false})
        addDiagnosticsButton(progress, show ? QStringLiteral("Show") : QStringLiteral("Hide"), [this, show] {
            // Copies the callback and `show` rather than capturing this, so the panel still reacts
            // when the window closes during the delay.
            VeskKitCore::delay(services_.standardDelay, [progress = services_.progress, show] {
                if (progress)
                    progress(show);
            });
        });
    column->addWidget(progress);

    QGroupBox* upNext = diagnosticsSection(QStringLiteral("Up Next Notification View"), form);
    addDiagnosticsButton(upNext, QStringLiteral("Notify 1 Song"), [this] { notifyUpNext(1, false); });
    addDiagnosticsButton(upNext, QStringLiteral("Notify 3 Songs"), [this] { notifyUpNext(3, false); });
    addDiagnosticsButton(upNext, QStringLiteral("Notify 5 Songs In a Row"), [this] { notifyUpNext(5, true); });
    column->addWidget(upNext);

    QGroupBox* actions = diagnosticsSection(QStringLiteral("Actions"), form);
    for (const char* text : {"Send Library Updated Notification", "Generate All Fake Artwork"})
        addDiagnosticsButton(actions, QString::fromLatin1(text), [library = services_.library] {
            if (const auto living = library.lock())
                living->changes().notifyDataUpdate(LibraryChangePayload::fullRefresh());
        });
    column->addWidget(actions);

    QGroupBox* stats = diagnosticsSection(QStringLiteral("Stats Storage"), form);
    const std::shared_ptr<PlayTracker> tracker = services_.tracker.lock();
    statistics_ = new ListeningDiagnosticsSection(services_.library, services_.listening, tracker.get(), services_.inBackground,
                                                  [this](QWidget* page) { openList(page); }, stats);
    stats->layout()->addWidget(statistics_);
    column->addWidget(stats);
    // A missing callback and one that returns null both leave the section out, so no empty box
    // appears.
    if (QWidget* panel = services_.syncPanel ? services_.syncPanel() : nullptr) {
        QGroupBox* sync = diagnosticsSection(QStringLiteral("Nearby Sync"), form);
        sync->layout()->addWidget(panel);
        column->addWidget(sync);
    }
    column->addStretch(1);
    return form;
}

// Shows the stored speed in both controls, for example 64 and "64s" when nothing is stored. The
// slider holds its value to 8 to 96 while the label does not: a stored 120 puts the slider at 96
// but reads "120s".
void DiagnosticsView::showLoopSpeed()
{
    // The default shows while nothing is stored.
    const double stored = Defaults::doubleFor(backdropLoopSpeedKey()).value_or(defaultLoopSpeed);
    // On Reset, moving the slider would otherwise come back through valueChanged and store the
    // speed a second time.
    const QSignalBlocker quiet(loopSpeed_);
    loopSpeed_->setValue(static_cast<int>(std::lround(stored)));
    loopSpeedText_->setText(QString::asprintf("%.0f", stored) + QLatin1Char('s'));
}

void DiagnosticsView::openList(QWidget* page)
{
    // The stack becomes the page's parent, so a list still open when the window is destroyed goes
    // with it.
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    back_->setVisible(true);
}

QWidget* DiagnosticsView::currentPage() const
{
    return pages_->currentWidget();
}

// Searches the whole window, including pages not in front and the Back and Done buttons. The text
// must match exactly, and the first match wins.
QPushButton* DiagnosticsView::button(const QString& text) const
{
    for (QPushButton* candidate : findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

void DiagnosticsView::notifyUpNext(int count, bool inARow)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The songs are read off the GUI thread; the demonstration runs even once this window has closed.
    services_.inBackground([library = services_.library, upNext = services_.upNext, delay = services_.standardDelay, count, inARow] {
        // Locked only when the work runs. A library gone by then gives an empty list, which ends
        // the demonstration without a note.
        const auto living = library.lock();
        SongList songs = living ? living->songs() : SongList{};
        // Only shortens: asking for 3 with 2 songs in the library shows 2.
        if (songs.size() > static_cast<std::size_t>(count))
            songs.resize(static_cast<std::size_t>(count));
        // Back to the main queue before the callback is tested and the delays are started, since
        // presenting a note is GUI work.
        VeskKitCore::onMainQueue([upNext, delay, inARow, songs = std::move(songs)] {
            if (!upNext || songs.empty())
                return;
            if (!inARow)
                return VeskKitCore::delay(delay, [upNext, songs] { upNext(songs); });
            // With a delay of 2.4, five songs appear at 2.4, 3.4, 4.4, 5.4 and 6.4 seconds, each
            // in a list of its own.
            for (std::size_t i = 0; i < songs.size(); ++i)
                VeskKitCore::delay(delay + static_cast<double>(i), [upNext, song = songs[i]] { upNext({song}); });
        });
    });
}

} // namespace Tolva
