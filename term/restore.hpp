#pragma once
// Process-wide hand-back of the terminal: the handlers that restore it on any exit, and the restore
// itself.

#include <termios.h>

#include "common/error.hpp"

namespace term::detail {

// Remembers `saved` as the settings to hand back on `in_fd` (restore bytes go to
// `out_fd`) and installs the restoring handlers: fatal signals (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL) restore and then chain to the handler installed before,
// or die by the signal; SIGTERM, SIGHUP, SIGINT and SIGQUIT restore and die by the
// signal, except that with set_orderly_quit(true) SIGTERM and SIGHUP restore and then ask
// the program to end in order (take_quit_request), dying by the signal 2 seconds later
// if it has not, or at once on a second such signal; std::terminate restores and then
// runs the previous terminate handler. Also catches SIGWINCH (see take_resize), SIGTSTP and SIGCONT
// (see take_stop_request), ignores SIGPIPE for the whole process, and makes zx::fatal_exit restore
// first. Fails when a terminal is already held.
zx::Result<void> arm_restore(int in_fd, int out_fd, const termios& saved);

// Writes the hand-back bytes and puts the saved settings back, once per arm;
// later calls do nothing. Returns 0 or the errno of a failed tcsetattr.
// Async-signal-safe.
int restore_terminal() noexcept;

// Reinstalls the dispositions arm_restore replaced. Call after restore_terminal.
void disarm_restore();

// Read end of a pipe that becomes readable on SIGWINCH, for poll(2); -1 before
// the first arm_restore.
int resize_fd();
// True once per burst of SIGWINCH.
bool take_resize();
// Empties the pipe behind resize_fd() once poll(2) found it readable; the flags above say
// which signals came.
void drain_signal_pipe();

// True once per SIGTSTP (job control asks the process to stop) and once per SIGCONT (it was
// continued, possibly after a SIGSTOP that nothing could see coming). Both wake resize_fd().
bool take_stop_request();
bool take_continued();

// For a program that polls take_quit_request (through Console::poll_event) and then ends
// in order: SIGTERM and SIGHUP ask it to, instead of ending the process at once.
void set_orderly_quit(bool on);

// The signal (SIGTERM or SIGHUP) that asked the program to end, once; 0 when none did. It
// also wakes resize_fd().
int take_quit_request();
// Whether such a signal came (the terminal has been handed back then).
bool quit_requested();

// Hands the terminal back and stops the process the way the job-control stop would; returns
// once it is continued, and then the caller takes the terminal again. False, without doing
// anything, when stops are ignored (the process was started that way) or nothing is held.
bool stop_process();

}  // namespace term::detail
