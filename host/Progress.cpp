/*
 * Redraws one terminal line in place with a carriage return and no newline, as a bar when the
 * expected length is known and as plain time when it is not.
 */
#include "Progress.h"

#include <algorithm>
#include <string>

namespace {
constexpr int kBarWidth = 30;
constexpr int kLineWidth = 79;
}  // namespace

void ProgressBar::Progress(long long framesRendered, long long framesExpected, double seconds) {
  if (!mEnabled) return;
  // 96000 frames at 48000 Hz in 0.5 s give 4.0; zero seconds gives 0 instead of a division by
  // zero.
  const double factor = seconds > 0 ? static_cast<double>(framesRendered) / mRate / seconds : 0.0;
  const long long whole = static_cast<long long>(seconds);
  mShown = true;
  if (framesExpected <= 0) {
    std::fprintf(mStream, "\r%lld:%02lld elapsed  %.1fx real time ", whole / 60, whole % 60, factor);
    std::fflush(mStream);
    return;
  }
  const double part = std::clamp(static_cast<double>(framesRendered) / framesExpected, 0.0, 1.0);
  const int filled = static_cast<int>(part * kBarWidth);
  const std::string bar =
      std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '-');
  std::fprintf(mStream, "\r[%s] %5.1f%%  %lld:%02lld elapsed  %.1fx real time ", bar.c_str(), 100.0 * part, whole / 60,
               whole % 60, factor);
  std::fflush(mStream);
}

void ProgressBar::Clear() {
  if (!mShown) return;
  // 79 spaces blank the line without wrapping on an 80-column terminal.
  std::fprintf(mStream, "\r%*s\r", kLineWidth, "");
  std::fflush(mStream);
  mShown = false;
}
