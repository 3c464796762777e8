// The three standard descriptors at start.
#pragma once

// Opens /dev/null as each of standard input, output and error that is
// closed, so that no file the run opens later gets one of their numbers (a
// table opened as descriptor 1 would take every console write). Call first
// thing in main. False when one could not be opened.
bool OpenStandardDescriptors();
