// The keyboard: the controlling terminal in non-canonical mode, polled and
// never read, so the key that ends a wait stays for the shell.
#pragma once

#include <functional>
#include <string_view>

// In an interactive run opens the keyboard (standard input when it is a
// terminal, else /dev/tty) and puts it in non-canonical mode with ICANON,
// ECHO, ISIG and IXON off: Ctrl-C becomes a waiting key. The saved settings
// are restored with TCSANOW on every way out. In a batch run, or without a
// terminal, there is no keyboard.
void KeyboardStart();

// True when a key is waiting (FIONREAD > 0, or keys kept from a terminal
// query). Never takes a key: while a terminal query's replies are still
// outstanding, replies that arrive are dropped first (see DropLateReplies).
bool KeyWaiting();

// Blocks in poll() until a key is waiting; returns at once without a keyboard.
void BlockUntilKey();

// What a key wait shows before it blocks: the graphics screen registers its
// presenter here, so that code which waits for keys needs no display. It
// returns false when the wait has nothing a user could see (a graphics
// screen on a terminal that takes no escape sequences): no key is waited for.
void SetKeyWaitShow(bool (*show)());
// Calls what SetKeyWaitShow registered, if anything: whether to wait.
bool ShowBeforeKeyWait();

// The keyboard's file descriptor, or -1 without one.
int KeyboardFd();

// Keys that a terminal query had to read past; they count as waiting keys.
void KeyboardKeep(std::string_view bytes);

// The process group runs in the background of the keyboard's terminal: the
// keys there are the shell's, and the screen is not the run's to touch.
bool KeyboardInBackground();
// In the background, stops the process group (SIGTTOU) as the terminal does
// to a background job that changes its settings; returns when continued.
// Called before every write to the terminal (async-signal-safe).
void KeyboardStopInBackground();

// Restores the saved terminal settings (async-signal-safe).
void KeyboardRestore();
// Puts the keyboard in its run-time mode again after the process was stopped
// and continued, if the process is in the foreground (async-signal-safe).
// False when there is no keyboard or the process runs in the background.
bool KeyboardResume();

// A wait in progress shows its screen again, for the window's new size
// (async-signal-safe).
void KeyboardRedraw();

// Test seam: KeyWaiting() asks `probe` instead of the terminal (nullptr resets).
void KeyboardSimulateForTest(std::function<bool()> probe);
