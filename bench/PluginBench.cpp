// The desktop plug-in's windows: a long up-next list decoded and shown, scrolled frame by frame, a
// selection removed as one edit, and the whole settings description applied.
#include "TolvaAppKitBridge/SettingsWindow.h"
#include "TolvaAppKitBridge/UpNextModel.h"
#include "TolvaAppKitBridge/UpNextPanel.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QListView>
#include <QApplication>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace TolvaBridge;

QByteArray jpeg(int seed)
{
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed % 360, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 60);
    return bytes;
}

// What the program sends: the first 40 songs with artwork, as it does.
QVariantList payload(int songs)
{
    QVariantList list;
    for (int i = 0; i < songs; ++i) {
        QVariantMap song{{"title", QStringLiteral("Song number %1").arg(i)}, {"subtitle", QStringLiteral("Artist %1 — Album").arg(i % 97)},
                         {"identifier", QString::number(i)}, {"queueIndex", qint64(i + 1)}};
        if (i < 40)
            song.insert("artworkData", jpeg(i));
        list << song;
    }
    return {QVariantMap{{"title", "Up Next"}, {"songs", list}}};
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A 5,000-song list decoded into the model and shown: the panel's reload and its first frame.
void upNextShown(benchmark::State& state)
{
    const QVariantList sent = payload(5000);
    UpNextModel model;
    UpNextPanel panel(model);
    panel.showPanel();
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.update(sent);
        settle();
        panel.render(&frame);
    }
}
BENCHMARK(upNextShown)->Unit(benchmark::kMillisecond);

// Scrolling the 5,000 rows: one step of the scroll bar and the frame it draws.
void upNextScrollFrame(benchmark::State& state)
{
    UpNextModel model;
    UpNextPanel panel(model);
    panel.showPanel();
    model.update(payload(5000));
    settle();
    QImage frame(panel.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = panel.list()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = value + 52 * 3 > bar->maximum() ? 0 : value + 52 * 3;
        bar->setValue(value);
        panel.list()->viewport()->render(&frame);
    }
}
BENCHMARK(upNextScrollFrame)->Unit(benchmark::kMillisecond);

// 100 selected rows removed: one batch to the program, which answers with one new list, shown once.
void removeSelection(benchmark::State& state)
{
    const QVariantList full = payload(5000);
    const QVariantList shorter = payload(4900);
    UpNextModel model;
    UpNextPanel panel(model);
    int batches = 0;
    model.removeManyHandler = Tolva::BridgeIndicesHandler{[&](const QVariantList&) {
        ++batches;
        model.update(shorter);
    }};
    panel.showPanel();
    for (auto _ : state) {
        state.PauseTiming();
        model.update(full);
        settle();
        panel.list()->clearSelection();
        for (int row = 1; row <= 200; row += 2)
            panel.list()->selectionModel()->select(panel.list()->model()->index(row, 0), QItemSelectionModel::Select);
        state.ResumeTiming();
        panel.removeSelected();
        settle();
    }
    state.counters["batches_per_removal"] = benchmark::Counter(batches, benchmark::Counter::kAvgIterations);
}
BENCHMARK(removeSelection)->Unit(benchmark::kMillisecond);

// A description the size of the program's: nine sections of switches, choices, values, actions, a
// configurable group and connection rows.
QVariantList settingsDescription()
{
    const auto row = [](const QString& id, const char* type, QVariantMap extra = {}) {
        extra.insert("id", id);
        extra.insert("type", QString::fromLatin1(type));
        extra.insert("title", id);
        extra.insert("key", id);
        return extra;
    };
    QVariantList sections;
    for (int s = 0; s < 9; ++s) {
        const QString p = QStringLiteral("s%1.").arg(s);
        QVariantList toggles;
        for (int i = 0; i < 4; ++i)
            toggles << row(p + QStringLiteral("column%1").arg(i), "boolean", {{"value", i % 2 == 0}});
        QVariantMap inner = row(p + "inner", "group", {{"children", toggles}});
        inner["title"] = QString();
        QVariantList rows;
        for (int i = 0; i < 6; ++i)
            rows << row(p + QStringLiteral("switch%1").arg(i), "boolean", {{"value", true}, {"description", "What this switch does, in a line or two."}});
        rows << row(p + "choice", "multipleChoice", {{"value", 1}, {"options", QVariantList{QVariantMap{{"id", "0"}, {"label", "One"}},
                                                                                           QVariantMap{{"id", "1"}, {"label", "Two"}}}}})
             << row(p + "value", "value", {{"value", "7.1 (701)"}}) << row(p + "name", "naming", {{"value", "Desk"}})
             << row(p + "connection", "connection", {{"value", true}, {"description", "Connected"}})
             << row(p + "configurable", "group", {{"children", QVariantList{inner}}})
             << row(p + "pair", "actionPair", {{"children", QVariantList{row(p + "a", "action"), row(p + "b", "action")}}});
        QVariantList preferences{row(p + "lone", "boolean"), row(p + "group", "group", {{"children", rows}, {"description", "Footer"}}),
                                 row(p + "action", "action")};
        sections << QVariantMap{{"id", p}, {"title", QStringLiteral("Section %1").arg(s)}, {"symbolName", "gear"}, {"iconColorHex", "#888888"},
                                {"preferences", preferences}};
    }
    return sections;
}

// The whole settings description applied to an open window: parsed, the sidebar filled and the shown
// section's rows built.
void settingsApplied(benchmark::State& state)
{
    const QVariantList description = settingsDescription();
    SettingsModel model;
    SettingsWindow window(model);
    window.showWindow();
    for (auto _ : state) {
        model.update(description);
        settle();
    }
    state.counters["sections"] = double(model.sidebarItems().size());
}
BENCHMARK(settingsApplied)->Unit(benchmark::kMillisecond);

} // namespace

// The plug-in links Qt only, and so does its benchmark: a home of its own keeps the saved window frames
// out of the user's settings.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TolvaPluginBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
