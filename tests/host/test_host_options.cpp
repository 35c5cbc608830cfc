// The command line parsed without a process: every mistake refused with its message, the values
// and defaults of what is accepted, decimal numbers, and the progress bar's line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AutomationLane.h"
#include "EditorSession.h"
#include "HostFailure.h"
#include "HostOptions.h"
#include "Progress.h"

namespace {

// Stands in for the program's own call: the arguments come without a program name, and
// "default.so" is the bundle a line without --bundle ends up with, which the info cases below rely
// on.
HostOptions Parse(const std::vector<std::string>& args) { return ParseOptions(args, "default.so"); }

// Each row holds one mistake, so the message shows which check refused it. Block sizes are strict:
// " 64" is refused for its leading space, while the value of --set may have spaces around it.
TEST(HostOptions, MistakesAreRefusedWithTheirMessage) {
  const struct {
    std::vector<std::string> args;
    // Looked for anywhere in the failure's message, so a row may give only the part that matters,
    // such as "got '0x40'".
    const char* message;
  } kCases[] = {
      {{"play"}, "unknown command 'play'"},
      {{"--help", "render"}, "--help takes no arguments"},
      {{"info", "--key", "k.wav"}, "info does not take --key"},
      {{"info", "--quiet"}, "info does not take --quiet"},
      {{"info", "x.wav"}, "info takes no file arguments"},
      {{"render", "in.wav"}, "render expects IN and OUT"},
      {{"render", "in.wav", "out.wav", "more.wav"}, "render expects IN and OUT"},
      {{"render", "in.wav", "out.wav", "--verbose"}, "unknown option '--verbose'"},
      {{"render", "in.wav", "out.wav", "--key"}, "--key needs a value (FILE)"},
      {{"render", "in.wav", "out.wav", "--block", "0"}, "--block expects a whole number from 1 to 1048576, got '0'"},
      {{"render", "in.wav", "out.wav", "--block", " 64"}, "got ' 64'"},
      {{"render", "in.wav", "out.wav", "--block", "0x40"}, "got '0x40'"},
      {{"render", "in.wav", "out.wav", "--block", "99999999999999999999"}, "--block expects a whole number"},
      {{"render", "in.wav", "out.wav", "--block", "64", "--block", "32"}, "--block is given more than once"},
      {{"render", "in.wav", "out.wav", "--transport", "rewind"}, "--transport expects play or stop, got 'rewind'"},
      {{"render", "in.wav", "out.wav", "--type", "5.1"}, "--type expects mono or stereo, got '5.1'"},
      {{"render", "in.wav", "out.wav", "--format", "pcm32"}, "--format expects float, pcm16 or pcm24, got 'pcm32'"},
      {{"render", "in.wav", "out.wav", "--set", "TargetLevel"}, "--set expects NAME=VALUE, got 'TargetLevel'"},
      {{"render", "in.wav", "out.wav", "--set", "=3"}, "--set expects NAME=VALUE, got '=3'"},
      {{"render", "in.wav", "out.wav", "--set", "Volume=  "}, "--set Volume has no value"},
      {{"render", "in.wav", "out.mp3"},
       "the output 'out.mp3' has no known extension; the known ones are .wav, .aif, "
       ".aiff, .flac"},
      {{"render", "in.wav", "dir.d/out.w4v"}, "no known extension"},
      {{"render", "in.wav", "out.flac", "--format", "float"}, "--format float does not fit a FLAC output"},
  };
  for (const auto& k : kCases) {
    std::string line;
    // The arguments joined by spaces name the failing row in the test's output.
    for (const auto& a : k.args) line += a + " ";
    SCOPED_TRACE(line);
    try {
      Parse(k.args);
      // Reached only when Parse returns. Without it a mistake that is wrongly accepted would pass
      // the test in silence.
      ADD_FAILURE() << "accepted";
    } catch (const HostFailure& f) {
      // Every mistake on the command line shares the one exit code; only the text tells them
      // apart.
      EXPECT_EQ(f.code, ExitCode::Usage);
      EXPECT_NE(f.message.find(k.message), std::string::npos) << f.message;
    }
  }
}

// Parsing reads nothing from disk here: the files named need not exist.
TEST(HostOptions, AcceptedLinesGiveTheirValuesAndDefaults) {
  HostOptions o = Parse({});
  EXPECT_EQ(o.command, Command::Help);
  // An empty line and --help both give Command::Help; this flag is what separates help that was
  // asked for from help shown because nothing was given.
  EXPECT_FALSE(o.helpToStdout);
  EXPECT_TRUE(Parse({"--help"}).helpToStdout);

  o = Parse({"info"});
  EXPECT_EQ(o.command, Command::Info);
  EXPECT_EQ(o.bundle, "default.so");
  EXPECT_EQ(Parse({"info", "--bundle", "b.so"}).bundle, "b.so");

  // Nearly every option at once, each set away from its default, so a value that was dropped shows
  // up. The upper-case OUT.AIFF also shows that the extension is matched in any case.
  o = Parse({"render",
             "in.wav",
             "OUT.AIFF",
             "--set",
             "TargetLevel= -18 ",
             "--set",
             "Mode=SideChain1",
             "--block",
             "37",
             "--bypass",
             "--transport",
             "stop",
             "--type",
             "mono",
             "--state-in",
             "a.state",
             "--state-out",
             "b.state",
             "--format",
             "pcm16",
             "--no-latency-compensation",
             "--quiet",
             "--key",
             "k.wav"});
  EXPECT_EQ(o.command, Command::Render);
  EXPECT_EQ(o.in, "in.wav");
  EXPECT_EQ(o.out, "OUT.AIFF");
  EXPECT_EQ(o.container, Container::Aiff);
  EXPECT_EQ(o.format, SampleFormat::Pcm16);
  // Must stop the test on a wrong count, since the lines below index the list. The pairs keep the
  // order of the command line.
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0].name, "TargetLevel");
  // Spaces around the value are gone, but it is still text: " -18 " becomes "-18", and SideChain1
  // passes through without being checked as a number.
  EXPECT_EQ(o.sets[0].value, "-18");
  EXPECT_EQ(o.sets[1].value, "SideChain1");
  EXPECT_EQ(o.block, 37);
  EXPECT_TRUE(o.bypass);
  EXPECT_FALSE(o.playing);
  EXPECT_EQ(o.type, EffectChoice::Mono);
  EXPECT_EQ(o.stateIn, "a.state");
  EXPECT_EQ(o.stateOut, "b.state");
  EXPECT_FALSE(o.compensate);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.key, "k.wav");

  // The sample format by default: float, and pcm24 for a container that holds no float.
  const struct {
    const char* out;
    Container container;
    SampleFormat format;
  } kDefaults[] = {{"a.wav", Container::Wav, SampleFormat::Float},
                   {"a.aif", Container::Aiff, SampleFormat::Float},
                   {"a.Flac", Container::Flac, SampleFormat::Pcm24}};
  // No --format is given, so the container picked from the extension decides the sample format;
  // the switches left out show their defaults too.
  for (const auto& k : kDefaults) {
    SCOPED_TRACE(k.out);
    o = Parse({"render", "in.wav", k.out});
    EXPECT_EQ(o.container, k.container);
    EXPECT_EQ(o.format, k.format);
    EXPECT_TRUE(o.compensate);
    EXPECT_TRUE(o.playing);
    EXPECT_FALSE(o.quiet);
  }
  // A path without an extension is left to the later check: only a device may do without.
  o = Parse({"render", "in.wav", "/dev/null"});
  EXPECT_FALSE(o.outHasExtension);
  EXPECT_EQ(o.container, Container::Wav);
}

TEST(HostOptions, DecimalNumbersOnly) {
  const struct {
    const char* text;
    bool ok;
    // Read only when ok is true; the zeros in the refused rows mean nothing.
    double value;
  } kCases[] = {
      {"16", true, 16},  {" 16 ", true, 16},  {"\t-18.5", true, -18.5}, {"+3", true, 3},    {".5", true, 0.5},
      {"5.", true, 5},   {"1e3", true, 1000}, {"2.5E-1", true, 0.25},   {"0x10", false, 0}, {"1e", false, 0},
      {"", false, 0},    {"  ", false, 0},    {"inf", false, 0},        {"nan", false, 0},  {"1,5", false, 0},
      {"--1", false, 0}, {"1 2", false, 0},   {"1e999", false, 0},      {".", false, 0},    {"-", false, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::string("'") + k.text + "'");
    // No row expects -1, so a parser that reports success without storing a number is caught.
    double v = -1;
    EXPECT_EQ(ParseDecimal(k.text, &v), k.ok);
    if (k.ok) {
      // Exact comparison is sound because every accepted value, such as -18.5 or 0.25, has an
      // exact binary form.
      EXPECT_EQ(v, k.value);
    }
  }
}

// Returns everything the bar writes for one update, captured in memory instead of on a terminal.
std::string Drawn(bool enabled, long long rendered, long long expected, double seconds, bool clear) {
  char* text = nullptr;
  size_t size = 0;
  // The stream allocates the buffer and sets text and size only on a flush or close; the caller
  // has to free it.
  FILE* f = open_memstream(&text, &size);
  {
    // At 48000 frames a second, 96000 frames are 2 s of audio. The inner block ends the bar's life
    // while its stream is still open.
    ProgressBar bar(f, enabled, 48000);
    bar.Progress(rendered, expected, seconds);
    if (clear) bar.Clear();
    std::fflush(f);
  }
  std::fclose(f);
  // Copied after the close, when pointer and size are final, and before the buffer is freed.
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(HostProgress, ABarWithPercentageElapsedTimeAndRealTimeFactor) {
  // Half of 4 s of audio in 65 s of wall time: 1 s of audio per 32.5 s.
  const std::string line = Drawn(true, 96000, 192000, 65.0, false);
  // rfind from position 0 is a prefix test, so whatever follows the text on the line is left open.
  // The factor is 2 s / 65 s = 0.03, shown as 0.0x.
  EXPECT_EQ(line.rfind("\r[###############---------------]  50.0%  1:05 elapsed  0.0x real time", 0), 0u) << line;
  // 4800000 frames are 100 s of audio, done in 2 s: 50.0x.
  EXPECT_NE(Drawn(true, 4800000, 4800000, 2.0, false).find("100.0%  0:02 elapsed  50.0x real time"), std::string::npos);
  EXPECT_EQ(Drawn(false, 96000, 192000, 1.0, false), "");
  // An input of unknown length (read from a pipe): no bar, no percentage.
  EXPECT_EQ(Drawn(true, 96000, 0, 1.0, false).rfind("\r0:01 elapsed  2.0x real time ", 0), 0u);
  // Cleared: the line ends blank, the cursor at its start.
  const std::string cleared = Drawn(true, 96000, 192000, 1.0, true);
  // The last 81 characters are a return, 79 spaces and a return. A shorter output would make
  // substr throw.
  EXPECT_EQ(cleared.substr(cleared.size() - 81), "\r" + std::string(79, ' ') + "\r");
}

// Audio time from frames, against the exact product in 128 bits: the same nanoseconds at every
// rate, also for lengths whose product with 10^9 passes 64 bits.
TEST(HostClock, FramesBecomeAudioTimeExactlyAtAnyLength) {
  struct Case {
    long long frames;
    int rate;
  };
  const long long fourHours = 4LL * 3600;
  // One frame at 44100 Hz checks the rounding. The four-hour case is 11059967999 frames, whose
  // product is about 1.1e19, past the signed limit of about 9.2e18. The last case is 9223372036 s,
  // nearly the longest time a signed 64-bit count of nanoseconds can hold.
  for (const Case c : {Case{0, 48000}, Case{48000, 48000}, Case{1, 44100}, Case{44099, 44100},
                       Case{fourHours * 768000 + 767999, 768000}, Case{fourHours * 48000 * 20, 48000},
                       Case{9223372036LL * 1000, 1000}}) {
    // The cast has to come before the multiplication, or the product would overflow in 64 bits.
    // The division drops the fraction: 1 frame at 44100 Hz is 22675 ns, not 22676.
    const __int128 exact = static_cast<__int128>(c.frames) * 1000000000 / c.rate;
    EXPECT_EQ(FramesToNanos(c.frames, c.rate), static_cast<desktop::Nanos>(exact)) << c.frames << " at " << c.rate;
  }
}

// A value line is written whole whatever the value: nothing is cut at a buffer's end.
TEST(HostAutomationText, AValueLineIsNeverCut) {
  std::string text;
  // The largest 64-bit position with the most negative finite double makes about the longest line
  // possible: the number alone has 309 digits before its point.
  AppendAutomationLine({AutomationEvent::Value, 9223372036854775807LL, -1.7976931348623157e308}, &text);
  // Stops here on an empty string, on which back() would be undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.rfind("value 9223372036854775807 -1797693134862315", 0), 0u);
  // With the prefix above, this pins both ends of the line: six decimals and the newline come
  // last, so the tail was not lost.
  EXPECT_EQ(text.substr(text.size() - 8), ".000000\n");
}

}  // namespace
