// Progress in the host's prompt line: elapsed time, estimated time left, a bar
// and a percentage, for worker runs and the module's other long operations.
#pragma once
#include <cstdint>

#include "maxapi.h"
#include "strclass.h"

// Milliseconds on a steady clock, the time base of the prompt.
int PromptClockMs();

// "hh:mm:ss"; hours grow past 99 rather than wrap, negative counts show as zero.
MSTR FormatHMS(int seconds);

class ProgressPrompt {
 public:
  // Shows "Ready..." and starts the clock.
  ProgressPrompt();

  // fraction of the work done, clamped to [0, 1]. While nothing is done yet the
  // time left cannot be estimated and shows as 00:00:00.
  void Show(float fraction);
  // Adds amount / total to the accumulated percentage (amount in percent of one
  // unit of total) and shows each new whole percent. A total of 0 is ignored.
  void Step(uint64_t total, float amount);
  // Shows "Operation finished!".
  void Finish();

  Interface* ip;
  float accum = 0;
  int lastPercent = 0;
  int start = 0;  // PromptClockMs() at creation
};
