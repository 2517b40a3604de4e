// Replays one fuzz target's kept crashes and seeds through its entry function in the normal test build.
#include "FuzzTargets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace FuzzReplay {

// One input file through the target's entry; a broken invariant aborts the program, as under libFuzzer.
class InputReplay : public ::testing::Test {
public:
    InputReplay(const Target& target, QString path) : target_(target), path_(std::move(path)) {}

    void TestBody() override
    {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path_.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(target_.testOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())),
                  0);
    }

private:
    const Target& target_;
    QString path_;
};

const Target* findTarget(const char* name)
{
    for (const Target& target : targets()) {
        if (std::strcmp(target.name, name) == 0)
            return &target;
    }
    return nullptr;
}

// Every file of <fuzz folder>/crashes/<target>/ and <fuzz folder>/seeds/<target>/, one test each.
int registerInputs(const Target& target, const QString& fuzzFolder)
{
    int registered = 0;
    for (const char* kind : {"crashes", "seeds"}) {
        const QDir folder(fuzzFolder + u'/' + QLatin1String(kind) + u'/' + QLatin1String(target.name));
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            const QString path = folder.filePath(name);
            const std::string testName = std::string(kind) + "/" + name.toStdString();
            ::testing::RegisterTest(target.name, testName.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                    [&target, path]() -> ::testing::Test* { return new InputReplay(target, path); });
            ++registered;
        }
    }
    return registered;
}

} // namespace FuzzReplay

// usage: FuzzReplay TARGET FUZZ_FOLDER [gtest options]
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET FUZZ_FOLDER\n", argv[0]);
        return 2;
    }
    const FuzzReplay::Target* target = FuzzReplay::findTarget(argv[1]);
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    const QString fuzzFolder = QString::fromLocal8Bit(argv[2]);
    int programArgc = 1;
    char** programArgv = argv;
    // The target's own set-up makes the application object it needs; the others run without one, as
    // under libFuzzer, except that a queue may want one to deliver to.
    if (target->initialize)
        target->initialize(&programArgc, &programArgv);
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(programArgc, programArgv);
    if (FuzzReplay::registerInputs(*target, fuzzFolder) == 0) {
        std::fprintf(stderr, "no inputs for %s under %s\n", argv[1], argv[2]);
        return 1;
    }
    return RUN_ALL_TESTS();
}
