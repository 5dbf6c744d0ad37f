#pragma once

#include <cstddef>

// What differs when the engine runs as WebAssembly inside a JavaScript host
// (a Web Worker or Node). There a thread cannot read the console's standard
// input, so the host hands the engine the bytes of its input instead; every
// other build reads its standard input as usual.

// Prepares standard input for the command loop; call once, before any thread
// reads it. In a JavaScript host it becomes the bytes the host hands in.
void prepare_console_input();

// Makes a write to standard output that nobody reads any more (its pipe
// closed) fail instead of killing the process with a signal, so that the
// engine ends as it chooses (see write_block). Call once, at start-up.
void prepare_console_output();

// What main() returns: the exit status, after whatever the host needs to end
// the process (the single-threaded WebAssembly build must end its runtime
// itself, its fibers keep it alive).
int leave_process(int status);

// The longest input line a JavaScript host hands in, terminator included;
// longer ones are refused with a message, whole, before any of it is read.
inline constexpr std::size_t MaxHostLineBytes = std::size_t(16) << 20;

// The largest transposition table, in megabytes, the build offers. A
// WebAssembly module has a fixed ceiling of memory (1 GB, set where it is
// linked): the threaded build leaves three quarters of it to up to 64 threads'
// stacks and tables, the single-threaded one half of it to its one thread.
#if defined(ORMOLITH_COOPERATIVE_THREADS)
inline constexpr int MaxHashMegabytes = 512;
#elif defined(__EMSCRIPTEN__)
inline constexpr int MaxHashMegabytes = 256;
#else
inline constexpr int MaxHashMegabytes = 8192;
#endif

// The most threads the "Threads" option offers: one where the build has no
// threads of its own (they take turns on the host's one thread).
#if defined(ORMOLITH_COOPERATIVE_THREADS)
inline constexpr int MaxThreads = 1;
#else
inline constexpr int MaxThreads = 64;
#endif
