// The progress prompt's texts and the time format.
#include <gtest/gtest.h>

#include <string>

#include "maxapi.h"
#include "worker/progress_prompt.h"

namespace {

// The host interface keeps every prompt text shown, in order. Tests clear it so they count only
// their own texts.
const std::vector<std::wstring>& Shown() { return GetHostInterface()->Prompts(); }

TEST(FormatHMS, HoursMinutesSeconds) {
  struct Case {
    int seconds;
    const wchar_t* text;
  } cases[] = {{3725, L"01:02:05"}, {0, L"00:00:00"}, {59, L"00:00:59"}, {3600, L"01:00:00"},
               {360000, L"100:00:00"}, {-5, L"00:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatHMS(c.seconds).str(), c.text) << c.seconds;
}

TEST(ProgressPrompt, ShowsReadyThenProgressThenFinished) {
  GetHostInterface()->ClearRecord();
  ProgressPrompt prompt;
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], L"Ready...");

  struct Case {
    float fraction;
    int secondsAgo;
    std::wstring text;
  } cases[] = {
      {0.5f, 10, L"Time used: 00:00:10. Time left: 00:00:10 " + std::wstring(50, L'#') + L" [ 50.0% ]"},
      {1.7f, 10, L"Time used: 00:00:10. Time left: 00:00:00 " + std::wstring(100, L'#') + L" [ 100.0% ]"},
      {0.375f, 30, L"Time used: 00:00:30. Time left: 00:00:50 " + std::wstring(38, L'#') + L" [ 37.5% ]"},
      // Nothing done yet: no estimate, and no division by zero.
      {0.0f, 10, L"Time used: 00:00:10. Time left: 00:00:00  [ 0.0% ]"},
      {-3.0f, 0, L"Time used: 00:00:00. Time left: 00:00:00  [ 0.0% ]"},
  };
  for (const Case& c : cases) {
    // Moves the start back so the used time is exact. Time left is used x (1 - fraction) /
    // fraction: 30 s at 0.375 gives 30 x 0.625 / 0.375 = 50 s.
    prompt.start = PromptClockMs() - c.secondsAgo * 1000;
    // Fractions are held to the range 0 to 1. The bar has one # per rounded percent, so 37.5%
    // gives 38.
    prompt.Show(c.fraction);
    EXPECT_EQ(Shown().back(), c.text) << c.fraction;
  }
  prompt.Finish();
  EXPECT_EQ(Shown().back(), L"Operation finished!");
}

TEST(ProgressPrompt, StepShowsEachNewWholePercent) {
  ProgressPrompt prompt;
  // Cleared after construction so the Ready text is not counted.
  GetHostInterface()->ClearRecord();
  // The first argument is the total number of steps and each call counts one, so four calls reach
  // 25, 50, 75 and 100 percent.
  for (int i = 0; i < 4; ++i) prompt.Step(4, 100);
  ASSERT_EQ(Shown().size(), 4u);
  const wchar_t* percents[] = {L"[ 25.0% ]", L"[ 50.0% ]", L"[ 75.0% ]", L"[ 100.0% ]"};
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(Shown()[i].find(percents[i]), std::wstring::npos) << i;

  // Steps below a whole percent show nothing until they add up to one.
  ProgressPrompt slow;
  GetHostInterface()->ClearRecord();
  // With 1000 steps each call adds 0.1 percent, so nine calls stay under one percent and the tenth
  // shows it.
  for (int i = 0; i < 9; ++i) slow.Step(1000, 100);
  EXPECT_TRUE(Shown().empty());
  slow.Step(1000, 100);
  EXPECT_EQ(Shown().size(), 1u);
  slow.Step(0, 100);
  EXPECT_EQ(Shown().size(), 1u) << "an empty total has nothing to report";
}

}  // namespace
