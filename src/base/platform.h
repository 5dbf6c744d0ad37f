#pragma once

// What differs when the engine runs as WebAssembly inside a JavaScript host
// (a Web Worker or Node). There a thread cannot read the console's standard
// input, so the host hands each command line to the engine instead; every
// other build reads its standard input as usual.

// Prepares standard input for the command loop; call once, before any thread
// reads it. In a JavaScript host it becomes the lines the host hands in.
void prepare_console_input();

// Makes a write to standard output that nobody reads any more (its pipe
// closed) fail instead of killing the process with a signal, so that the
// engine ends as it chooses (see write_block). Call once, at start-up.
void prepare_console_output();

// The largest transposition table, in megabytes, the build offers. A
// WebAssembly module has a fixed ceiling of memory (2 GB, set where it is
// linked); half of it is left to the threads' stacks and tables.
#if defined(__EMSCRIPTEN__)
inline constexpr int MaxHashMegabytes = 1024;
#else
inline constexpr int MaxHashMegabytes = 8192;
#endif
