#include "support/lockedpool.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t SystemPageSize()
{
    const long nPageSize = sysconf(_SC_PAGESIZE);
    // No page size from the system: the common one keeps the arithmetic sound.
    return nPageSize > 0 ? static_cast<size_t>(nPageSize) : 4096;
}

} // namespace

bool MemoryPageLocker::Lock(const void* addr, size_t len) { return mlock(addr, len) == 0; }

bool MemoryPageLocker::Unlock(const void* addr, size_t len) { return munlock(addr, len) == 0; }

LockedPageManager* LockedPageManager::_instance = nullptr;
std::once_flag LockedPageManager::init_flag;

LockedPageManager::LockedPageManager() : LockedPageManagerBase<MemoryPageLocker>(SystemPageSize()) {}

void LockedPageManager::CreateInstance()
{
    // The manager is never destroyed: secure containers in static storage of other files
    // free their memory at exit in an order nobody controls, and each still needs it then.
    // A union member's destructor runs only when asked for, and here nobody asks.
    union Storage {
        Storage() : manager() {}
        ~Storage() {}
        LockedPageManager manager;
    };
    static Storage storage;
    LockedPageManager::_instance = &storage.manager;
}
