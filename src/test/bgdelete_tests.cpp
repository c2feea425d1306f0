#include "util/bgdelete.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct CRecorder {
    CRecorder(std::atomic<int>& nDestroyedIn, std::thread::id& idLastIn) : nDestroyed(nDestroyedIn), idLast(idLastIn) {}
    std::atomic<int>& nDestroyed;
    std::thread::id& idLast;
    ~CRecorder()
    {
        idLast = std::this_thread::get_id();
        nDestroyed++;
    }
};

// Everything handed over is destroyed on the deleter's own thread, and all of it before the deleter is gone; a
// share still held elsewhere keeps its object alive.
TEST(BackgroundDeleterTest, DestroysEverythingOnItsOwnThreadBeforeItEnds)
{
    std::atomic<int> nDestroyed{0};
    std::thread::id idLast;
    std::shared_ptr<CRecorder> kept;
    {
        CBackgroundDeleter deleter("test-deleter");
        for (int i = 0; i < 1000; i++)
            deleter.Delete(std::make_shared<CRecorder>(nDestroyed, idLast));
        kept = std::make_shared<CRecorder>(nDestroyed, idLast);
        deleter.Delete(kept);
        deleter.Delete(nullptr);
    }
    EXPECT_EQ(nDestroyed.load(), 1000);
    EXPECT_NE(idLast, std::this_thread::get_id());
    kept.reset();
    EXPECT_EQ(nDestroyed.load(), 1001);
}

} // namespace
