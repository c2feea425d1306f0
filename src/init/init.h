// Start-up and shutdown of the node, shared by the daemon and the graphical wallet: option
// reconciliation, the ordered initialisation, interruption and the shutdown sequence.
// Runs in one thread (the daemon's main thread or the wallet's core thread).
#ifndef CORVANE_INIT_INIT_H
#define CORVANE_INIT_INIT_H

class CScheduler;
namespace boost {
class thread_group;
} // namespace boost

void HandleSIGTERM(int);
void HandleSIGHUP(int);
// SIGTERM and SIGINT ask for a shutdown, SIGHUP reopens the log, SIGPIPE is ignored. The programs install these
// first thing, so that a stop request at any moment of start-up ends the process in order.
void InitSignalHandlers();

// Sets the logging switches from the options and writes the start banner.
void InitLogging();
// Derives defaults of some options from others, never overriding what the user gave.
void InitParameterInteraction();
// Brings up the node in order; false at the first step that fails (after one InitError).
bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler);
// Asks every long-lived part of the node to stop taking work; does not wait.
void Interrupt(boost::thread_group& threadGroup);
// Stops and frees everything start-up created, in a fixed order.
void Shutdown();

#endif // CORVANE_INIT_INIT_H
