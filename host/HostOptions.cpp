/*
 * Turns the argument list into a HostOptions by means of one table, in which an entry names an
 * option, says which commands take it and carries the function that stores its value. The parser
 * walks the arguments, looks each option up, applies it and sets the plain arguments aside as file
 * names. Container and sample format are settled last, because --format may come before or after
 * OUT. The usage text is built from the same table, so parsing and help stay in step.
 */
#include "HostOptions.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "HostFailure.h"

namespace {

// Equals 1048576, which fits an int, so ParseCount can narrow its result without loss. The
// engine's own limit is not tested here.
constexpr int kMaxBlockArgument = 1 << 20;

// One bit per command, so an entry can serve both: --bundle carries the two bits together.
enum CommandBit : unsigned { kInfoBit = 1u << 0, kRenderBit = 1u << 1 };

unsigned BitOf(Command c) {
  switch (c) {
    case Command::Info: return kInfoBit;
    case Command::Render: return kRenderBit;
    // No bits at all, so no option matches this command.
    case Command::Help: return 0;
  }
  return 0;
}

const char* CommandName(Command c) {
  switch (c) {
    case Command::Info: return "info";
    case Command::Render: return "render";
    case Command::Help: return "--help";
  }
  return "?";
}

// Accepts plain digits only. The text is tested separately because strtol by itself would also
// take leading spaces and a sign: "+5" and " 5" are refused, while "007" gives 7.
int ParseCount(const std::string& text, const char* option) {
  char* end = nullptr;
  // Cleared first because strtol sets errno on overflow but does not reset it on success.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digitsOnly || errno || *end || v < 1 || v > kMaxBlockArgument)
    Fail(ExitCode::Usage, std::string(option) + " expects a whole number from 1 to " +
                              std::to_string(kMaxBlockArgument) + ", got '" + text + "'");
  return static_cast<int>(v);
}

// An option: its name, the value's name (null for a flag), the commands that take it, whether it
// may be given more than once, its help line, and what it does to the options.
struct OptionSpec {
  const char* name;
  // When this is set, the parser consumes the next argument as the value; when null, apply
  // receives an empty string.
  const char* valueName;
  unsigned commands;
  bool repeatable;
  const char* help;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It may throw on
  // a bad value.
  void (*apply)(HostOptions& o, const std::string& value);
};

// The order here is the order of the help lines. A new entry is enough for an option to be both
// parsed and listed.
const OptionSpec kOptions[] = {
    {"--key", "FILE", kRenderBit, false, "side-chain key (same rate and length as IN); links the side chain",
     [](HostOptions& o, const std::string& v) { o.key = v; }},
    {"--set", "NAME=VALUE", kRenderBit, true,
     "set a parameter by name (a decimal plain value, or an enum's text); repeatable",
     [](HostOptions& o, const std::string& v) { o.sets.push_back(ParseSetting(v)); }},
    {"--block", "N", kRenderBit, false, "block size (1 up to the engine's)",
     [](HostOptions& o, const std::string& v) { o.block = ParseCount(v, "--block"); }},
    {"--bypass", nullptr, kRenderBit, false, "the host's master bypass",
     [](HostOptions& o, const std::string&) { o.bypass = true; }},
    {"--transport", "play|stop", kRenderBit, false, "the host transport (default play)",
     [](HostOptions& o, const std::string& v) {
       if (v != "play" && v != "stop") Fail(ExitCode::Usage, "--transport expects play or stop, got '" + v + "'");
       // Only two words get past the test above, so anything other than play means stop.
       o.playing = v == "play";
     }},
    {"--type", "mono|stereo", kRenderBit, false, "effect type (default: by the input's channels)",
     [](HostOptions& o, const std::string& v) {
       if (v != "mono" && v != "stereo") Fail(ExitCode::Usage, "--type expects mono or stereo, got '" + v + "'");
       // Without this option the type stays ByInput, and RunRender follows the input's channel
       // count.
       o.type = v == "mono" ? EffectChoice::Mono : EffectChoice::Stereo;
     }},
    {"--state-in", "FILE", kRenderBit, false, "restore a saved chunk record first",
     [](HostOptions& o, const std::string& v) { o.stateIn = v; }},
    {"--state-out", "FILE", kRenderBit, false, "save the chunk record after a successful render",
     [](HostOptions& o, const std::string& v) { o.stateOut = v; }},
    {"--format", "float|pcm16|pcm24", kRenderBit, false, "output samples (default float; pcm24 for FLAC)",
     [](HostOptions& o, const std::string& v) {
       if (v == "float")
         o.format = SampleFormat::Float;
       else if (v == "pcm16")
         o.format = SampleFormat::Pcm16;
       else if (v == "pcm24")
         o.format = SampleFormat::Pcm24;
       else
         Fail(ExitCode::Usage, "--format expects float, pcm16 or pcm24, got '" + v + "'");
       // Tells CheckOutput to keep this choice; otherwise it would put the container's default in
       // its place.
       o.formatGiven = true;
     }},
    {"--no-latency-compensation", nullptr, kRenderBit, false, "keep the plug-in's delay in the output",
     [](HostOptions& o, const std::string&) { o.compensate = false; }},
    {"--quiet", nullptr, kRenderBit, false, "no progress and no closing line",
     [](HostOptions& o, const std::string&) { o.quiet = true; }},
    {"--editor", nullptr, kRenderBit, false, "open the editor in a host window; its timer runs in audio time",
     [](HostOptions& o, const std::string&) { o.editor = true; }},
    {"--editor-png", "FILE", kRenderBit, false, "save the editor's window as a PNG at the end (implies --editor)",
     [](HostOptions& o, const std::string& v) {
       o.editorPng = v;
       // The picture is taken of the editor's window, so asking for one opens the editor even
       // without --editor.
       o.editor = true;
     }},
    {"--ui", "FILE", kRenderBit, false, "play a script of user actions at audio times (implies --editor)",
     [](HostOptions& o, const std::string& v) {
       o.uiScript = v;
       o.editor = true;
     }},
    {"--automation-out", "FILE", kRenderBit, false,
     "save the CurrentGain automation the plug-in writes (Automation=1; implies --editor)",
     [](HostOptions& o, const std::string& v) {
       o.automationOut = v;
       o.editor = true;
     }},
    {"--automation-in", "FILE", kRenderBit, false, "play CurrentGain automation from FILE (sets Automation=2)",
     [](HostOptions& o, const std::string& v) { o.automationIn = v; }},
    {"--bundle", "PATH", kInfoBit | kRenderBit, false,
     "the plug-in bundle (default: ../lib/Zarvolint2.so beside this program)",
     [](HostOptions& o, const std::string& v) { o.bundle = v; }},
};

// Names must match in full, so "--key=FILE" is not found. The pointer leads into the static table,
// which lets the caller detect repeats by comparing addresses.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.name) return &spec;
  return nullptr;
}

// Strips spaces and tabs only. For " 0.5 " the first kept character is at 1 and the last at 3, so
// three characters are copied.
std::string Trim(const std::string& text) {
  const char* kSpace = " \t";
  const auto first = text.find_first_not_of(kSpace);
  // Blank text has no first character to start from, and substr would throw on npos.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Requires o.out and all the options to be in place. It fills in the container, and the format if
// none was given, then tests that the two fit.
void CheckOutput(HostOptions& o) {
  const auto container = ContainerOfPath(o.out);
  o.outHasExtension = HasExtension(o.out);
  // Only an unknown extension fails here. A missing one goes on as WAV, and RunRender decides once
  // it knows what kind of target the path is.
  if (!container && o.outHasExtension)
    Fail(ExitCode::Usage, "the output '" + o.out + "' has no known extension; the known ones are " + KnownExtensions());
  o.container = container.value_or(Container::Wav);
  if (!o.formatGiven) o.format = DefaultFormat(o.container);
  // Runs on the final pair, so --format float with a .flac output is refused wherever the option
  // stood.
  if (!Holds(o.container, o.format))
    Fail(ExitCode::Usage, std::string("--format ") + FormatName(o.format) + " does not fit a " +
                              ContainerName(o.container) + " output (it holds pcm16 or pcm24)");
}

}  // namespace

// Splits at the first equals sign, so "A=B=C" gives the name "A" and the value "B=C". Only the
// value is trimmed: a space before the sign stays in the name.
Setting ParseSetting(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) Fail(ExitCode::Usage, "--set expects NAME=VALUE, got '" + text + "'");
  Setting s{text.substr(0, eq), Trim(text.substr(eq + 1))};
  if (s.value.empty()) Fail(ExitCode::Usage, "--set " + s.name + " has no value");
  return s;
}

// Checks the grammar by hand and converts only afterwards, since strtod alone would accept
// hexadecimal, "inf" and trailing text. A grammar error leaves *value untouched.
bool ParseDecimal(const std::string& raw, double* value) {
  const std::string text = Trim(raw);
  size_t i = 0;
  // Moves i past a run of digits and returns how many there were, which may be 0.
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so ".5" and "5." pass while "." does
  // not.
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  // Once an exponent letter is there, digits must follow: "1e" is refused instead of being read as
  // 1.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Text left over means it is not a number: "0x10" stops at the x, with i at 1 of 4.
  if (i != text.size()) return false;
  // The program never changes its locale from "C", so strtod reads '.' as the decimal point.
  *value = std::strtod(text.c_str(), nullptr);
  // Correct grammar can still overflow: "1e999" becomes infinity and returns false, with *value
  // already written.
  return std::isfinite(*value);
}

std::string UsageText() {
  std::string text =
      "usage: zarvolint2-host info [--bundle PATH]\n"
      "       zarvolint2-host render IN OUT [options]\n"
      "OUT's extension picks the container: " +
      KnownExtensions() +
      "\n"
      "options:\n";
  // Help texts start at this column. "  --key FILE" has 12 characters and gets 19 spaces; an entry
  // of 31 or more would get a single space.
  constexpr size_t kColumn = 31;
  for (const OptionSpec& spec : kOptions) {
    std::string left = std::string("  ") + spec.name + (spec.valueName ? std::string(" ") + spec.valueName : "");
    left += left.size() < kColumn ? std::string(kColumn - left.size(), ' ') : std::string(" ");
    text += left + spec.help + "\n";
  }
  return text;
}

HostOptions ParseOptions(const std::vector<std::string>& args, const std::string& defaultBundle) {
  HostOptions o;
  o.bundle = defaultBundle;
  // No arguments leave the command at Help with helpToStdout false, which sets this case apart
  // from a requested --help.
  if (args.empty()) return o;
  if (args[0] == "-h" || args[0] == "--help") {
    if (args.size() > 1) Fail(ExitCode::Usage, args[0] + " takes no arguments");
    o.helpToStdout = true;
    return o;
  }
  // The command has to come first, because each option after it is checked against the command's
  // bit.
  if (args[0] == "info")
    o.command = Command::Info;
  else if (args[0] == "render")
    o.command = Command::Render;
  else
    Fail(ExitCode::Usage, "unknown command '" + args[0] + "'");

  std::vector<std::string> positional;
  std::vector<const OptionSpec*> seen;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a leading "--" marks an option, so "-" and "-x" count as file names. A file whose name
    // starts with two dashes can be given as "./--name".
    if (a.rfind("--", 0) != 0) {
      positional.push_back(a);
      continue;
    }
    const OptionSpec* spec = FindOption(a);
    if (!spec) Fail(ExitCode::Usage, "unknown option '" + a + "'");
    if (!(spec->commands & BitOf(o.command)))
      Fail(ExitCode::Usage, std::string(CommandName(o.command)) + " does not take " + a);
    // Entries are compared by address. A repeated --set passes and its values keep their order,
    // while a second --key is refused.
    for (const OptionSpec* s : seen)
      if (s == spec && !spec->repeatable) Fail(ExitCode::Usage, a + " is given more than once");
    seen.push_back(spec);
    std::string value;
    if (spec->valueName) {
      if (i + 1 >= args.size()) Fail(ExitCode::Usage, a + " needs a value (" + spec->valueName + ")");
      // Taken as it stands, even if it starts with "--", and the index moves on so that it is not
      // parsed again.
      value = args[++i];
    }
    spec->apply(o, value);
  }

  if (o.command == Command::Info) {
    if (!positional.empty()) Fail(ExitCode::Usage, "info takes no file arguments");
    // Leaves before the output checks, since info has no OUT.
    return o;
  }
  if (positional.size() != 2) Fail(ExitCode::Usage, "render expects IN and OUT");
  o.in = positional[0];
  o.out = positional[1];
  // An empty argument still counts as a file name above, so it is refused separately here.
  if (o.in.empty() || o.out.empty()) Fail(ExitCode::Usage, "render expects IN and OUT");
  CheckOutput(o);
  return o;
}
