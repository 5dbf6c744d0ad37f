/*
 * Tells whether standard error is a terminal, and records the interrupt key in a flag that a batch
 * command can poll.
 */
#include "base/console.h"

#include <csignal>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace {

// A type that a signal handler is allowed to write.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) { interrupted = 1; }

}  // namespace

bool error_stream_is_terminal() { return isatty(STDERR_FILENO) != 0; }

void catch_interrupts() { std::signal(SIGINT, on_interrupt); }

void ignore_interrupts() { std::signal(SIGINT, SIG_IGN); }

bool interrupt_requested() { return interrupted != 0; }
