// The progress prompt shown while the worker and other long operations run.
#include "worker/progress_prompt.h"

#include <chrono>
#include <cmath>
#include <climits>
#include <cwchar>
#include <string>

#include "util/geom_helpers.h"
#include <windows.h>

namespace {

// Each prompt is shown for two seconds.
const int kPromptMsec = 2000;

}  // namespace

int PromptClockMs() {
  // The origin is fixed at the first call. The modulo keeps the count within int, so it wraps
  // after about 24.8 days.
  static const auto origin = std::chrono::steady_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - origin);
  return static_cast<int>(ms.count() % INT_MAX);
}

MSTR FormatHMS(int seconds) {
  if (seconds < 0) seconds = 0;
  int hours = seconds / 3600;
  // For 3725 s: 1 hour, then (3725 - 3600) / 60 = 2 minutes, then 5 seconds, giving 01:02:05.
  int minutes = (seconds - 3600 * hours) / 60;
  int rest = seconds - 3600 * hours - 60 * minutes;
  MSTR text;
  text.printf(L"%02d:%02d:%02d", hours, minutes, rest);
  return text;
}

ProgressPrompt::ProgressPrompt() : ip(GetCOREInterface()), start(PromptClockMs()) {
  ip->DisplayTempPrompt(L"Ready...", kPromptMsec);
}

void ProgressPrompt::Show(float fraction) {
  if (std::isnan(fraction)) fraction = 0.0f;  // a torn read counts as no progress
  fraction = ClampFloat(fraction, 0.0f, 1.0f);
  // Whole seconds since construction.
  int elapsed = (PromptClockMs() - start) / 1000;
  int left = 0;
  if (fraction > 0.0f) {
    // Early, tiny fractions give absurd estimates; keep them within an int.
    float estimate = static_cast<float>(elapsed) / fraction * (1.0f - fraction);
    // At 25% after 30 s: 30 / 0.25 * 0.75 = 90 s left.
    left = estimate < static_cast<float>(INT_MAX / 2) ? static_cast<int>(estimate) : INT_MAX / 2;
  }
  MSTR used = FormatHMS(elapsed);
  MSTR remaining = FormatHMS(left);
  float percent = fraction * 100.0f;
  std::wstring bar;
  // One # for each started percent: 42.5% gives 43 marks.
  for (int i = 0; static_cast<float>(i) < percent; ++i) bar.push_back(L'#');
  MSTR text;
  text.printf(L"Time used: %ls. Time left: %ls %ls [ %.1f%% ]", used.data(), remaining.data(),
              bar.c_str(), static_cast<double>(percent));
  ip->DisplayTempPrompt(text.data(), kPromptMsec);
}

void ProgressPrompt::Step(uint64_t total, float amount) {
  if (total == 0) return;
  accum += amount / static_cast<float>(total);
  // Also stops on NaN or infinity, because both fail this comparison.
  if (!(accum < static_cast<float>(INT_MAX))) return;
  int whole = static_cast<int>(accum);
  // Only a new whole percent redraws the prompt; smaller amounts just accumulate.
  if (whole > lastPercent) {
    lastPercent = whole;
    Show(static_cast<float>(lastPercent) / 100.0f);
  }
}

void ProgressPrompt::Finish() {
  Sleep(100);
  ip->DisplayTempPrompt(L"Operation finished!", kPromptMsec);
}
