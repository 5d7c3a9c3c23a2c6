/*
 * Maps each lock-annotation macro onto the Clang attribute of the matching name, and onto nothing
 * on other compilers, so annotated code builds everywhere while only Clang checks it.
 */
#pragma once

// Clang's thread-safety attributes, so that the compiler checks which lock guards which data
// (-Wthread-safety). Other compilers see nothing.
#if defined(__clang__)
#define OMVI_THREAD_ANNOTATION(x) __attribute__((x))
#else
// Expands to nothing, so outside Clang the annotations add no code and change no behaviour.
#define OMVI_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) OMVI_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY OMVI_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) OMVI_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) OMVI_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) OMVI_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) OMVI_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) OMVI_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) OMVI_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) OMVI_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) OMVI_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) OMVI_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) OMVI_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) OMVI_THREAD_ANNOTATION(assert_capability(x))
#define ASSERT_SHARED_CAPABILITY(x) OMVI_THREAD_ANNOTATION(assert_shared_capability(x))
#define RETURN_CAPABILITY(x) OMVI_THREAD_ANNOTATION(lock_returned(x))
// Turns the checks off for one function, such as a wait whose predicate runs under a lock the
// analysis cannot see.
#define NO_THREAD_SAFETY_ANALYSIS OMVI_THREAD_ANNOTATION(no_thread_safety_analysis)
