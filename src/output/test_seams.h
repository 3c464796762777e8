// The test seams in one place (in output/, which sees both the display and
// the PCX kit): a test that changes any of them puts them all back with
// ResetTestSeams, without knowing which matter.
#pragma once

// Exit hook, console capture, simulated keyboard, presenter override, the
// display adapter's and the PCX kit's reported results, the elementary
// functions' path: all back to the real behaviour.
void ResetTestSeams();
