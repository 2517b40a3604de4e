// Importing audio files: 20,000 files into an empty library, 2,000 into a library of 100,000 songs, and
// organising a library folder of 20,000 files, with files per second and the peak memory of the
// process (getrusage max RSS) as counters. The corpus is shaped like the synthetic library (artist and
// album folders, numbered titles), each file a small tagged FLAC, read warm from the page cache. As in
// the program, one extractor (and so one metadata cache) serves every import: the first run reads the
// tags, later ones find them in the cache.
#include "Support/SyntheticLibrary.h"

#include "TagBridge/TagLibTagReader.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LibraryFolderOrganizer.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <fileref.h>
#include <tag.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t largeCorpus = 20'000;
constexpr std::size_t smallCorpus = 2'000;
constexpr std::size_t librarySongs = 100'000;

QTemporaryDir* work = nullptr;
std::shared_ptr<Tolva::ConcurrentSongDataExtractor> extractor;
QString largeFolder;
QString smallFolder;
QString seededLibrary;
int runNumber = 0;

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QString fixturePath()
{
    return QStringLiteral(TOLVA_BENCH_FIXTURES "/silence.flac");
}

bool makeCorpus(const QString& root, std::size_t count, std::uint32_t seed)
{
    const std::vector<Tolva::SongRecord> records = TestSupport::syntheticSongRecords(count, seed);
    for (const Tolva::SongRecord& record : records) {
        const QString path = root + u'/' + QFileInfo(record.id).path() + u'/' + QFileInfo(record.id).completeBaseName()
            + QStringLiteral(".flac");
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::copy(fixturePath(), path))
            return false;
        TagLib::FileRef file(QFile::encodeName(path).constData());
        if (file.isNull())
            return false;
        auto text = [](const std::optional<QString>& value) {
            return TagLib::String(value.value_or(QString()).toStdString(), TagLib::String::UTF8);
        };
        file.tag()->setTitle(text(record.title));
        file.tag()->setArtist(text(record.artistName));
        file.tag()->setAlbum(text(record.albumTitle));
        file.tag()->setTrack(static_cast<unsigned>(record.albumTrackNumber));
        if (!file.save())
            return false;
    }
    return true;
}

// Written by a child process, so that the rows held while writing do not count in this process's peak.
bool writeSeededLibrary(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        TestSupport::createLibraryDatabase(path, 9, [](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(librarySongs));
            db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
        });
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Session {
    std::shared_ptr<Tolva::Library> library;
    std::shared_ptr<Tolva::LocalFileImporter> importer;

    // A fresh library folder and a library on a database of its own (a copy of `seed` when given).
    explicit Session(const QString& seed = QString())
    {
        // Emptied and made again: a library folder that is gone is never made by the import.
        const QString folder = *Tolva::ImportPaths::libraryFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString database = work->filePath(QStringLiteral("library-%1.sqlite").arg(++runNumber));
        if (!seed.isEmpty())
            QFile::copy(seed, database);
        library = Tolva::Library::makeForTesting({}, Tolva::LibraryDatabase::Location::onDisk(database));
        library->waitForQueuedWrites();
        importer = std::make_shared<Tolva::LocalFileImporter>(library, extractor);
    }

    ~Session()
    {
        importer.reset();
        library->waitForQueuedWrites();
        library->updateOperations().drain();
        library->search().waitForPreparation();
        QCoreApplication::processEvents();
        library.reset();
    }
};

// The CPU time of every thread of the process (the pool's, the database's), in seconds.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Process CPU spent inside the timed part of each run; the wall time alone says little on a busy machine.
class ProcessTime {
public:
    void start() { started_ = processSeconds(); }
    void stop() { total_ += processSeconds() - started_; }
    double total() const { return total_; }

private:
    double started_ = 0;
    double total_ = 0;
};

void report(benchmark::State& state, std::size_t files, const ProcessTime& cpu)
{
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu.total() * 1000.0, benchmark::Counter::kAvgIterations);
}

void importInto(benchmark::State& state, const QString& corpus, std::size_t files, const QString& seed)
{
    ProcessTime cpu;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>(seed);
        state.ResumeTiming();
        cpu.start();
        const Tolva::LocalFileImporter::Summary summary = session->importer->importNow({corpus});
        cpu.stop();
        state.PauseTiming();
        session.reset();
        if (summary.added != static_cast<int>(files)) {
            state.SkipWithError("not every file was imported");
            break;
        }
        state.ResumeTiming();
    }
    report(state, files, cpu);
}

void BM_ImportIntoEmptyLibrary(benchmark::State& state)
{
    importInto(state, largeFolder, largeCorpus, QString());
}
BENCHMARK(BM_ImportIntoEmptyLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ImportIntoLibraryOf100k(benchmark::State& state)
{
    importInto(state, smallFolder, smallCorpus, seededLibrary);
}
BENCHMARK(BM_ImportIntoLibraryOf100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OrganiseLibraryFolder(benchmark::State& state)
{
    ProcessTime cpu;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        session->importer->importNow({largeFolder});
        session->library->waitForQueuedWrites();
        state.ResumeTiming();
        cpu.start();
        const Tolva::LibraryFolderOrganizer::Result result =
            Tolva::LibraryFolderOrganizer(session->library, session->importer->extractor()).organize();
        cpu.stop();
        state.PauseTiming();
        session.reset();
        if (result.failure || result.moved != static_cast<int>(largeCorpus)) {
            state.SkipWithError("the folder was not organised");
            break;
        }
        state.ResumeTiming();
    }
    report(state, largeCorpus, cpu);
}
BENCHMARK(BM_OrganiseLibraryFolder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::Stages stages;
    stages.setUp = [] {
        work = new QTemporaryDir;
        extractor = std::make_shared<Tolva::ConcurrentSongDataExtractor>();
        // TOLVA_IMPORT_CORPUS names a folder that keeps the generated corpus between runs (profiling).
        const QString kept = qEnvironmentVariable("TOLVA_IMPORT_CORPUS");
        const QString corpus = kept.isEmpty() ? work->path() : kept;
        largeFolder = corpus + QStringLiteral("/Large");
        smallFolder = corpus + QStringLiteral("/Small");
        seededLibrary = corpus + QStringLiteral("/seeded.sqlite");
        const QString complete = corpus + QStringLiteral("/complete");
        if (!kept.isEmpty() && QFileInfo::exists(complete))
            return Tolva::ImportPaths::libraryFolder().has_value();
        const bool made = writeSeededLibrary(seededLibrary) && makeCorpus(largeFolder, largeCorpus, 7)
            && makeCorpus(smallFolder, smallCorpus, 11) && Tolva::ImportPaths::libraryFolder().has_value();
        if (made && !kept.isEmpty())
            QFile(complete).open(QIODevice::WriteOnly);
        return made;
    };
    stages.tearDown = [] {
        extractor.reset();
        delete work;
        work = nullptr;
    };
    return BenchSupport::runBenchmarks(argc, argv, stages);
}
