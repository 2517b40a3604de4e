#pragma once

// Folder trees made at test time, each with what a walk must report of it under the library's rules and
// under the rules for a folder as given, shared by the walker's own test and those of its callers.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

namespace FolderTrees {

inline void file(const QString& path, const QByteArray& bytes = "audio")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile made(path);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly)) << path.toStdString();
    made.write(bytes);
}

inline void link(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0) << path.toStdString();
}

// The folder a case locks (mode 000).
inline const char* lockedName = "locked";

struct Case {
    const char* name;
    // Makes the tree below `root`; `outside` is a folder beside the tree that links may lead to.
    std::function<void(const QString& root, const QString& outside)> make;
    QStringList library; // files reported under FolderWalk::libraryRules, relative to the root
    QStringList asGiven; // under FolderWalk::asGivenRules
    QStringList throughLink; // those among them reached through a link
    QStringList libraryFolders; // folders below the root offered before they are entered, library rules
    QStringList asGivenFolders;
    bool complete = true;
    bool locks = false; // a folder is made unreadable
};

inline void PrintTo(const Case& shown, std::ostream* stream)
{
    *stream << shown.name;
}

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table{
        {"nested folders",
         [](const QString& root, const QString&) {
             file(root + "/top.flac");
             file(root + "/a/b/c/deep.flac");
             file(root + "/a/notes.txt");
         },
         {"a/b/c/deep.flac", "a/notes.txt", "top.flac"},
         {"a/b/c/deep.flac", "a/notes.txt", "top.flac"},
         {},
         {"a", "a/b", "a/b/c"},
         {"a", "a/b", "a/b/c"}},
        {"symbolic link loop",
         [](const QString& root, const QString&) {
             file(root + "/sub/song.flac");
             link(root, root + "/sub/up");
             link(".", root + "/self");
         },
         {"sub/song.flac"},
         {"sub/song.flac"},
         {},
         {"sub"},
         {"sub"}},
        {"link to a folder outside",
         [](const QString& root, const QString& outside) {
             file(outside + "/far.flac");
             link(outside, root + "/linked");
             file(root + "/near.flac");
         },
         {"linked/far.flac", "near.flac"},
         {"near.flac"},
         {"linked/far.flac"},
         {"linked"},
         {}},
        {"link to a folder inside",
         [](const QString& root, const QString&) {
             // Listed first or not, the folder is reported by its own path.
             link(root + "/zreal", root + "/alias");
             file(root + "/zreal/in.flac");
         },
         {"zreal/in.flac"},
         {"zreal/in.flac"},
         {},
         {"zreal"},
         {"zreal"}},
        {"hidden file and folder",
         [](const QString& root, const QString&) {
             file(root + "/shown.flac");
             file(root + "/.hidden.flac");
             file(root + "/.folder/inside.flac");
         },
         {"shown.flac"},
         {".folder/inside.flac", ".hidden.flac", "shown.flac"},
         {},
         {},
         {".folder"}},
        {"link to a file",
         [](const QString& root, const QString& outside) {
             file(outside + "/target.flac");
             link(outside + "/target.flac", root + "/pointer.flac");
             link(outside + "/missing.flac", root + "/broken.flac");
         },
         {"pointer.flac"},
         {"pointer.flac"},
         {"pointer.flac"},
         {},
         {}},
        {"unreadable folder",
         [](const QString& root, const QString&) {
             file(root + "/open/a.flac");
             file(root + "/" + lockedName + "/b.flac");
             ASSERT_EQ(::chmod(QFile::encodeName(root + "/" + lockedName).constData(), 0), 0);
         },
         {"open/a.flac"},
         {"open/a.flac"},
         {},
         {"locked", "open"},
         {"locked", "open"},
         false,
         true},
    };
    return table;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Those of `some` that are in `of`, sorted.
inline QStringList among(const QStringList& some, const QStringList& of)
{
    QStringList kept;
    for (const QString& each : some) {
        if (of.contains(each))
            kept << each;
    }
    return sorted(kept);
}

// Those of the files whose names pass `keep`, sorted.
template <class Keep>
QStringList named(const QStringList& files, Keep keep)
{
    QStringList kept;
    for (const QString& file : files) {
        if (keep(QFileInfo(file).fileName()))
            kept << file;
    }
    return sorted(kept);
}

inline std::string testName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& character : name)
        character = std::isalnum(static_cast<unsigned char>(character)) ? character : '_';
    return name;
}

// A case's tree, made in a temporary folder and taken down afterwards (locked folders opened first).
class Made {
public:
    Made(const Case& made, const QString& base, const QString& rootName = QStringLiteral("tree"))
        : root_(base + u'/' + rootName), outside_(base + "/outside")
    {
        QDir().mkpath(root_);
        QDir().mkpath(outside_);
        made.make(root_, outside_);
    }
    ~Made() { ::chmod(QFile::encodeName(root_ + "/" + lockedName).constData(), 0755); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;

    const QString& root() const { return root_; }
    const QString& outside() const { return outside_; }
    QString relative(const QString& path) const { return path.mid(root_.size() + 1); }

private:
    QString root_;
    QString outside_;
};

// On this thread, and on threads it starts meanwhile, files are checked as for an ordinary user, so a
// locked folder cannot be listed also when the tests run as root. The trees given are handed to that
// user first, so that it may change them.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const QStringList& trees)
    {
        if (::geteuid() != 0)
            return;
        for (const QString& tree : trees)
            ::nftw(QFile::encodeName(tree).constData(), [](const char* path, const struct stat*, int, FTW*) {
                ::lchown(path, user, user);
                return 0;
            }, 16, FTW_PHYS);
        ::setfsgid(user);
        ::setfsuid(user);
        dropped_ = true;
    }
    ~AsOrdinaryUser()
    {
        if (!dropped_)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // Whether a locked folder really is unreadable here (a privileged user may still read it).
    static bool cannotRead(const QString& path)
    {
        return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) != 0;
    }

private:
    static constexpr uid_t user = 65534;
    bool dropped_ = false;
};

// A test over the table: the case's tree is made before the test runs, which runs as an ordinary
// user; a case that locks a folder is skipped where the lock does not hold.
class TreeTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { makeTree(base_.path()); }
    void TearDown() override
    {
        ordinary_.reset();
        tree_.reset();
    }

    // The tree as `rootName` in `base`; `owned`: the folders the ordinary user is given (`base` when none).
    void makeTree(const QString& base, const QString& rootName = QStringLiteral("tree"), const QStringList& owned = {})
    {
        tree_.emplace(GetParam(), base, rootName);
        ordinary_.emplace(owned.isEmpty() ? QStringList{base} : owned);
        if (GetParam().locks && !AsOrdinaryUser::cannotRead(tree().root() + u'/' + lockedName))
            GTEST_SKIP() << "a locked folder stays readable here";
    }

    const Case& table() const { return GetParam(); }
    const Made& tree() const { return *tree_; }

private:
    QTemporaryDir base_;
    std::optional<Made> tree_;
    std::optional<AsOrdinaryUser> ordinary_;
};

} // namespace FolderTrees
