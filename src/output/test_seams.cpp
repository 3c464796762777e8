/*
 * Puts test overrides back by handing each module its default: a null hook or a freshly
 * constructed seam struct.
 */
#include "output/test_seams.h"

#include "platform/console.h"
#include "display/display.h"
#include "platform/elementary_fma.h"
#include "platform/fault.h"
#include "platform/keyboard.h"
#include "output/snapshot.h"
#include "display/present.h"
#include "platform/replies.h"

void ResetTestSeams() {
  // Flushes into the old sink first, so that string must still exist.
  ConsoleCaptureForTest(nullptr, true);
  SetExitHook(nullptr);
  KeyboardSimulateForTest(nullptr);
  PresentOverrideForTest(nullptr);
  ForgetRepliesForTest();
  TheDisplaySeam() = DisplaySeam{};
  ThePcxSeam() = PcxSeam{};
  SetElementaryPathForTesting(ElementaryPath::kAutomatic);
}
