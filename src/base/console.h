#pragma once

// The console around a batch command: whether standard error is a terminal
// (a progress bar) or a file (plain lines), and the interrupt key (Ctrl-C),
// which such a command turns into a request to stop cleanly.

// Whether standard error is a terminal.
bool error_stream_is_terminal();

// From now on an interrupt sets the flag instead of ending the process.
void catch_interrupts();
// From now on interrupts are ignored (a worker process: its parent decides).
void ignore_interrupts();
// Whether an interrupt came since catch_interrupts.
bool interrupt_requested();
