// The About text of the gain rider itself, line by line as the help menu shows it.
#include <gtest/gtest.h>

#include "EngineHost.h"
#include "IMyHelpMenuExt.h"

namespace {

using namespace enginetest;

// Renders a short stretch of silence through the engine host and compares the About text with
// fixed lines, so a changed label, order or line break fails the test. The delay line follows from
// the settings: 10 ms at 48000 Hz is 480 samples.
TEST(AboutRider, TheNineLinesOfTheRunningRider) {
  EngineHost host(48000.0, kStereoKey);
  host.HostSets(kPreDelay, 10.0);
  host.Render({Constant(0.0f, 512), Constant(0.0f, 512), Constant(0.0f, 512)});
  EXPECT_EQ(BuildAboutText(host.plug.get()),
            "Manufacturer: Kestravone\n"
            "Plugin name: Zarvolint2\n"
            "Version: 1.0.18\n"
            "Build date: Jan 19 2021\n"
            "Format: RTAS x32\n"
            "Host: ProTools\n"
            "Channels: 3-2 (3-2)\n"
            "Plugin delay: 480 smp\n"
            "Sample Rate: 48000.00 Hz\n");
}

TEST(AboutRider, MonoWithoutKeyAtTheDefaultRate) {
  EngineHost host(44100.0, kMono);
  const std::string text = BuildAboutText(host.plug.get());
  EXPECT_NE(text.find("\nChannels: 1-1 (3-2)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPlugin delay: 0 smp\n"), std::string::npos);
  // Comparing the tail, newline included, also proves that the sample rate is the last line and
  // nothing follows it.
  const std::string last = "Sample Rate: 44100.00 Hz\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

}  // namespace
