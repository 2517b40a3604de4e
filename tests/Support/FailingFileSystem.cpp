// A SQLite file layer that fails one chosen write or sync, as a full disk or failing device would.
#include "FailingFileSystem.h"

#include <cstddef>
#include <stdexcept>

namespace TestSupport {

// Our file handle, with the layer below's handle right after it in the same allocation.
struct FailingFileSystem::File {
    // Must stay the first member: SQLite hands around a pointer to this part, and fileOf turns it
    // straight back into a File.
    sqlite3_file base;
    FailingFileSystem* owner;
    bool counted;

    sqlite3_file* below() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + belowOffset()); }
    // Rounds the size up to a multiple of 16 so that the handle below starts aligned: with 8-byte
    // pointers the struct takes 24 bytes, and 24 + 15 with its low four bits cleared is 32.
    static constexpr std::size_t belowOffset() { return (sizeof(File) + 15) & ~std::size_t(15); }
};

namespace {

using File = FailingFileSystem::File;

File* fileOf(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

const sqlite3_io_methods* methodsBelow(sqlite3_file* file)
{
    return fileOf(file)->below()->pMethods;
}

int closeFile(sqlite3_file* file)
{
    sqlite3_file* below = fileOf(file)->below();
    return below->pMethods ? below->pMethods->xClose(below) : SQLITE_OK;
}

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return methodsBelow(file)->xRead(fileOf(file)->below(), buffer, amount, offset);
}

int writeFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    File* ours = fileOf(file);
    // The chosen write fails before it reaches the layer below, so none of its bytes get into the
    // file. Files whose path did not match skip the count altogether.
    if (ours->counted) {
        if (const int failure = ours->owner->failureFor(FailingFileSystem::Operation::write))
            return failure;
    }
    return methodsBelow(file)->xWrite(ours->below(), buffer, amount, offset);
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    return methodsBelow(file)->xTruncate(fileOf(file)->below(), size);
}

int syncFile(sqlite3_file* file, int flags)
{
    File* ours = fileOf(file);
    if (ours->counted) {
        if (const int failure = ours->owner->failureFor(FailingFileSystem::Operation::sync))
            return failure;
    }
    return methodsBelow(file)->xSync(ours->below(), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return methodsBelow(file)->xFileSize(fileOf(file)->below(), size);
}

int lockFile(sqlite3_file* file, int level)
{
    return methodsBelow(file)->xLock(fileOf(file)->below(), level);
}

int unlockFile(sqlite3_file* file, int level)
{
    return methodsBelow(file)->xUnlock(fileOf(file)->below(), level);
}

int checkReservedLock(sqlite3_file* file, int* result)
{
    return methodsBelow(file)->xCheckReservedLock(fileOf(file)->below(), result);
}

int fileControl(sqlite3_file* file, int operation, void* argument)
{
    return methodsBelow(file)->xFileControl(fileOf(file)->below(), operation, argument);
}

int sectorSize(sqlite3_file* file)
{
    return methodsBelow(file)->xSectorSize(fileOf(file)->below());
}

int deviceCharacteristics(sqlite3_file* file)
{
    return methodsBelow(file)->xDeviceCharacteristics(fileOf(file)->below());
}

int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped)
{
    return methodsBelow(file)->xShmMap(fileOf(file)->below(), region, size, extend, mapped);
}

int shmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return methodsBelow(file)->xShmLock(fileOf(file)->below(), offset, count, flags);
}

void shmBarrier(sqlite3_file* file)
{
    methodsBelow(file)->xShmBarrier(fileOf(file)->below());
}

int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return methodsBelow(file)->xShmUnmap(fileOf(file)->below(), deleteFlag);
}

int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    const sqlite3_io_methods* below = methodsBelow(file);
    // methodsWithSharedMemory announces version 3 even over a version 2 file, which has no xFetch.
    // A null page with SQLITE_OK tells SQLite that the page is not mapped, and it reads it through
    // xRead instead.
    if (below->iVersion < 3) {
        *page = nullptr;
        return SQLITE_OK;
    }
    return below->xFetch(fileOf(file)->below(), offset, amount, page);
}

int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    const sqlite3_io_methods* below = methodsBelow(file);
    return below->iVersion < 3 ? SQLITE_OK : below->xUnfetch(fileOf(file)->below(), offset, page);
}

// Shared-memory methods only for files whose layer below has them: SQLite asks for them by version.
const sqlite3_io_methods methodsWithSharedMemory{
    3,        closeFile, readFile,  writeFile,    truncateFile, syncFile,  fileSize,   lockFile,
    unlockFile, checkReservedLock, fileControl, sectorSize, deviceCharacteristics, shmMap, shmLock,
    shmBarrier, shmUnmap, fetch, unfetch,
};
// Version 1 ends at deviceCharacteristics; SQLite looks at the version before it uses the later
// entries, so they can stay null.
const sqlite3_io_methods plainMethods{
    1, closeFile, readFile, writeFile, truncateFile, syncFile, fileSize, lockFile, unlockFile, checkReservedLock,
    fileControl, sectorSize, deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

FailingFileSystem* ownerOf(sqlite3_vfs* vfs)
{
    return static_cast<FailingFileSystem*>(vfs->pAppData);
}

int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    FailingFileSystem* owner = ownerOf(vfs);
    File* ours = fileOf(file);
    // SQLite calls xClose after an open, even a failed one, only when pMethods is set, so ours
    // stays null until the layer below has set its own.
    ours->base.pMethods = nullptr;
    ours->owner = owner;
    // SQLite opens some temporary files without a name; those are not watched. The answer is kept
    // with the file, so later writes need no path comparison.
    ours->counted = name && owner->matches(name);
    sqlite3_file* below = ours->below();
    const int result = owner->below()->xOpen(owner->below(), name, below, flags, outFlags);
    // Decided by the handle below and not by the result: if it has methods after a failed open it
    // still needs its xClose, which is reached only through ours.
    if (below->pMethods)
        ours->base.pMethods = below->pMethods->iVersion >= 2 ? &methodsWithSharedMemory : &plainMethods;
    return result;
}

int deleteFile(sqlite3_vfs* vfs, const char* name, int syncFolder)
{
    // The layer below gets its own sqlite3_vfs, not ours, because its functions expect their own
    // data there. The forwarders that follow do the same.
    return ownerOf(vfs)->below()->xDelete(ownerOf(vfs)->below(), name, syncFolder);
}

int access(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return ownerOf(vfs)->below()->xAccess(ownerOf(vfs)->below(), name, flags, result);
}

int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return ownerOf(vfs)->below()->xFullPathname(ownerOf(vfs)->below(), name, size, out);
}

void* dlOpen(sqlite3_vfs* vfs, const char* name)
{
    return ownerOf(vfs)->below()->xDlOpen(ownerOf(vfs)->below(), name);
}

void dlError(sqlite3_vfs* vfs, int size, char* message)
{
    ownerOf(vfs)->below()->xDlError(ownerOf(vfs)->below(), size, message);
}

void (*dlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return ownerOf(vfs)->below()->xDlSym(ownerOf(vfs)->below(), handle, symbol);
}

void dlClose(sqlite3_vfs* vfs, void* handle)
{
    ownerOf(vfs)->below()->xDlClose(ownerOf(vfs)->below(), handle);
}

int randomness(sqlite3_vfs* vfs, int size, char* out)
{
    return ownerOf(vfs)->below()->xRandomness(ownerOf(vfs)->below(), size, out);
}

int sleepFor(sqlite3_vfs* vfs, int microseconds)
{
    return ownerOf(vfs)->below()->xSleep(ownerOf(vfs)->below(), microseconds);
}

int currentTime(sqlite3_vfs* vfs, double* now)
{
    return ownerOf(vfs)->below()->xCurrentTime(ownerOf(vfs)->below(), now);
}

int lastError(sqlite3_vfs* vfs, int size, char* out)
{
    return ownerOf(vfs)->below()->xGetLastError(ownerOf(vfs)->below(), size, out);
}

int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    return ownerOf(vfs)->below()->xCurrentTimeInt64(ownerOf(vfs)->below(), now);
}

} // namespace

FailingFileSystem::FailingFileSystem(const QString& pathPart) : pathPart_(pathPart.toStdString())
{
    sqlite3_initialize();
    below_ = sqlite3_vfs_find(nullptr);
    if (!below_)
        throw std::runtime_error("SQLite has no default file layer");
    vfs_.iVersion = 2;
    // SQLite allocates this many bytes for each open file: our part, padded, then what the layer
    // below wants. With an offset of 32 and 120 bytes below, that makes 152.
    vfs_.szOsFile = static_cast<int>(File::belowOffset()) + below_->szOsFile;
    vfs_.mxPathname = below_->mxPathname;
    vfs_.zName = "failing";
    vfs_.pAppData = this;
    vfs_.xOpen = openFile;
    vfs_.xDelete = deleteFile;
    vfs_.xAccess = access;
    vfs_.xFullPathname = fullPathname;
    vfs_.xDlOpen = dlOpen;
    vfs_.xDlError = dlError;
    vfs_.xDlSym = dlSym;
    vfs_.xDlClose = dlClose;
    vfs_.xRandomness = randomness;
    vfs_.xSleep = sleepFor;
    vfs_.xCurrentTime = currentTime;
    vfs_.xGetLastError = lastError;
    vfs_.xCurrentTimeInt64 = currentTimeInt64;
    // The 1 makes it the default. SQLite keeps the pointer to vfs_ and does not copy it, so this
    // object must stay at its address until it is unregistered.
    if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK)
        throw std::runtime_error("SQLite refused the failing file layer");
}

FailingFileSystem::~FailingFileSystem()
{
    sqlite3_vfs_unregister(&vfs_);
    // Registering a known layer again with 1 just makes it the default; without this SQLite would
    // be left with whichever layer comes next in its list.
    sqlite3_vfs_register(below_, 1);
}

void FailingFileSystem::arm(Operation operation, int nth)
{
    // Switched off while the fields change and on again last, so that a write starting on another
    // thread meanwhile is let through and not measured against half of the new settings.
    armed_ = false;
    operation_ = operation;
    nth_ = nth;
    seen_ = 0;
    fired_ = false;
    armed_ = true;
}

void FailingFileSystem::disarm()
{
    armed_ = false;
}

bool FailingFileSystem::matches(const char* path) const
{
    // An empty text is found in every string, so without the first check an empty pathPart would
    // watch all named files.
    return !pathPart_.empty() && std::string(path).find(pathPart_) != std::string::npos;
}

int FailingFileSystem::failureFor(Operation operation)
{
    if (!armed_ || operation != operation_)
        return SQLITE_OK;
    // fetch_add returns the count before this call, so adding 1 gives this call's number, and two
    // threads cannot get the same one. With nth 3, calls 1 and 2 pass, 3 fails, and 4 onwards pass
    // again while seen_ goes on counting.
    if (seen_.fetch_add(1) + 1 != nth_)
        return SQLITE_OK;
    fired_ = true;
    return operation == Operation::write ? SQLITE_IOERR_WRITE : SQLITE_IOERR_FSYNC;
}

} // namespace TestSupport
