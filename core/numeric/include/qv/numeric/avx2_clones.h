#pragma once
// An AVX2 clone beside the default one, chosen at load time. Both clones must give the same bits.
//
// The thread-sanitizer build has none: the loader runs a clone's resolver before the sanitizer's
// run time is up, and its instrumented entry then crashes the program before main. The default
// clone alone gives the same results.
#if defined(__SANITIZE_THREAD__)
#define QV_AVX2_CLONES
#else
#define QV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
