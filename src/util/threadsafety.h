// Thread-safety annotations. Under clang with -Wthread-safety they let the compiler check
// that guarded data is only touched with its lock held; other compilers ignore them.
#ifndef CORVANE_UTIL_THREADSAFETY_H
#define CORVANE_UTIL_THREADSAFETY_H

#if defined(__clang__)
#define CORVANE_TSA(x) __attribute__((x))
#else
#define CORVANE_TSA(x)
#endif

#define LOCKABLE CORVANE_TSA(lockable)
#define SCOPED_LOCKABLE CORVANE_TSA(scoped_lockable)
#define GUARDED_BY(x) CORVANE_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) CORVANE_TSA(pt_guarded_by(x))
#define ACQUIRED_AFTER(...) CORVANE_TSA(acquired_after(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) CORVANE_TSA(acquired_before(__VA_ARGS__))
#define EXCLUSIVE_LOCK_FUNCTION(...) CORVANE_TSA(exclusive_lock_function(__VA_ARGS__))
#define EXCLUSIVE_TRYLOCK_FUNCTION(...) CORVANE_TSA(exclusive_trylock_function(__VA_ARGS__))
#define UNLOCK_FUNCTION(...) CORVANE_TSA(unlock_function(__VA_ARGS__))
#define EXCLUSIVE_LOCKS_REQUIRED(...) CORVANE_TSA(exclusive_locks_required(__VA_ARGS__))
#define LOCKS_EXCLUDED(...) CORVANE_TSA(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS CORVANE_TSA(no_thread_safety_analysis)

#endif // CORVANE_UTIL_THREADSAFETY_H
