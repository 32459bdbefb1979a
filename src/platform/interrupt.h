// A long command that the user may stop: while it watches, Ctrl-C (SIGINT),
// SIGTERM and a hang-up (SIGHUP) no longer end the program at once but are
// kept for it to see between two steps of its work, so it can finish what it
// has (close its children, write a whole file) and end on its own. A signal
// the caller chose to ignore (nohup) stays ignored.
#pragma once

// Starts watching; a signal that came before is forgotten.
void interrupt_watch();
// The signal that came since interrupt_watch (SIGINT's number...), or 0.
int interrupt_signal();
// Stops watching: each signal is handled as it was before interrupt_watch.
void interrupt_unwatch();
