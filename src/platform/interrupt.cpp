// The signals a user stops a long command with, kept in one flag by a
// handler that does nothing else (a flag of sig_atomic_t is all a handler
// may safely touch), and the handlers that were there before put back.
#include "platform/interrupt.h"

#include <signal.h>

namespace {

constexpr int WATCHED[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int WATCHED_COUNT = sizeof WATCHED / sizeof WATCHED[0];

volatile sig_atomic_t caught = 0;
struct sigaction before[WATCHED_COUNT];
bool replaced[WATCHED_COUNT];

void keep_signal(int signal_number) { caught = signal_number; }

}  // namespace

void interrupt_watch() {
    caught = 0;
    for (int k = 0; k < WATCHED_COUNT; ++k) {
        replaced[k] = false;
        if (sigaction(WATCHED[k], nullptr, &before[k]) != 0 || before[k].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = keep_signal;
        sigemptyset(&action.sa_mask);
        // A read or a write the signal comes in goes on (the save of the
        // library after a second Ctrl-C must not fail); a wait for a child
        // ends early, so the command sees the flag sooner.
        action.sa_flags = SA_RESTART;
        replaced[k] = sigaction(WATCHED[k], &action, nullptr) == 0;
    }
}

int interrupt_signal() { return caught; }

void interrupt_unwatch() {
    for (int k = 0; k < WATCHED_COUNT; ++k) {
        if (replaced[k]) sigaction(WATCHED[k], &before[k], nullptr);
        replaced[k] = false;
    }
}
