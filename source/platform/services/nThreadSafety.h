// nThreadSafety: the lock rules of the sources, written so that clang's
// thread-safety analysis checks them (-Wthread-safety; the linux-clang-tsa
// preset makes a broken rule an error). Other compilers see nothing.
//
//   QV_CAPABILITY("mutex")       on a lock type
//   QV_SCOPED_CAPABILITY         on a guard type that holds a lock for a scope
//   QV_GUARDED_BY(lock)          on a field read and written only under the lock
//   QV_PT_GUARDED_BY(lock)       on a pointer field whose target is guarded
//   QV_REQUIRES(lock)            on a function its callers call with the lock held
//   QV_EXCLUDES(lock)            on a function that takes the lock itself
//   QV_ACQUIRE(lock) / QV_RELEASE(lock)   on functions that take or give back a lock
//   QV_RETURN_CAPABILITY(lock)   on an accessor that returns the lock
//   QV_ACQUIRED_BEFORE(lock)     on a lock that is always taken before another
//   QV_NO_THREAD_SAFETY_ANALYSIS on a function the analysis cannot follow
//                                (the lock types' own bodies, set-up and tear-down
//                                that run alone); say why beside it
//
// Which lock type and which guard for which kind of lock: docs/HACKING.md.
#pragma once

#if defined(__clang__)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QV_THREAD_ANNOTATION(x)
#endif

#define QV_CAPABILITY(name) QV_THREAD_ANNOTATION(capability(name))
#define QV_SCOPED_CAPABILITY QV_THREAD_ANNOTATION(scoped_lockable)
#define QV_GUARDED_BY(lock) QV_THREAD_ANNOTATION(guarded_by(lock))
#define QV_PT_GUARDED_BY(lock) QV_THREAD_ANNOTATION(pt_guarded_by(lock))
#define QV_REQUIRES(...) QV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QV_EXCLUDES(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QV_ACQUIRE(...) QV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QV_RELEASE(...) QV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QV_RETURN_CAPABILITY(lock) QV_THREAD_ANNOTATION(lock_returned(lock))
#define QV_ACQUIRED_BEFORE(...) QV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define QV_ACQUIRED_AFTER(...) QV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define QV_NO_THREAD_SAFETY_ANALYSIS QV_THREAD_ANNOTATION(no_thread_safety_analysis)
