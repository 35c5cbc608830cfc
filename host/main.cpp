// zarvolint2-host: an offline host that loads the plug-in bundle the way the real host does and
// rides audio files with it, block by block on an audio thread of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <limits.h>
#include <string>
#include <thread>
#include <vector>

#include "AudioFile.h"
#include "DaeEngine.h"
#include "HostBundle.h"

namespace {

// Exit codes.
constexpr int kExitUsage = 2;      // bad command line or option value
constexpr int kExitInput = 3;      // unreadable or unsuitable input, key or state file
constexpr int kExitPlugIn = 4;     // the bundle would not load or answer
constexpr int kExitOutput = 5;     // the output could not be written

constexpr OSType kMonoType = 'EFN1';
constexpr OSType kStereoType = 'EFN2';

struct Failure {
  int code;
  std::string message;
};

[[noreturn]] void Fail(int code, const std::string& message) { throw Failure{code, message}; }

std::string FourCC(OSType v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((v >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

std::string FirstLine(const char* name) {
  std::string s(name);
  auto nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

const char* KindName(FicControlKind k) {
  switch (k) {
    case FicControlKind::OnOff: return "on/off";
    case FicControlKind::Discrete: return "discrete";
    case FicControlKind::Linear: return "linear";
    case FicControlKind::List: return "list";
  }
  return "?";
}

std::string DefaultBundlePath(const char* argv0) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
  auto slash = exe.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return dir + "/../lib/Zarvolint2.so";
}

void Check(int result, const char* what) {
  if (result != kFicNoErr) Fail(kExitPlugIn, std::string(what) + " failed with code " + std::to_string(result));
}

// ---------------------------------------------------------------- the loaded plug-in

class LoadedPlugIn {
public:
  explicit LoadedPlugIn(const std::string& bundlePath) {
    dae::Reset();
    int r = mBundle.Open(bundlePath.c_str(), dae::LookupEntry);
    if (r != kFicNoErr)
      Fail(kExitPlugIn, "cannot load the plug-in bundle '" + bundlePath + "' (code " + std::to_string(r) + ")" +
                            (mBundle.Error().empty() ? "" : ": " + mBundle.Error()));
  }
  ~LoadedPlugIn() {
    if (mProcess) mBundle.PlugIn()->DestroyProcess(mProcess);
  }
  IHostPlugIn* PlugIn() { return mBundle.PlugIn(); }

  IHostProcess* Create(OSType type, int sampleRate, int blockSize) {
    Check(PlugIn()->CreateProcess(type, &mProcess), "creating the effect");
    Check(mProcess->SetSampleRate(sampleRate), "setting the sample rate");
    dae::SetSampleRate(sampleRate);
    if (blockSize > 0) {
      HostProcessState st{};
      mProcess->GetState(&st);
      if (blockSize > st.blockSize)
        Fail(kExitUsage, "--block " + std::to_string(blockSize) + " exceeds the engine's block size " +
                             std::to_string(st.blockSize));
      Check(mProcess->SetBlockSize(blockSize), "setting the block size");
    }
    Check(mProcess->Prepare(), "preparing the effect");
    return mProcess;
  }

private:
  HostBundle mBundle;
  IHostProcess* mProcess = nullptr;
};

struct ControlEntry {
  int index;
  HostControlInfo info;
  std::vector<std::string> items;
};

std::vector<ControlEntry> ListControls(IHostProcess* p) {
  int count = 0;
  Check(p->CountControls(&count), "counting the host controls");
  std::vector<ControlEntry> out;
  for (int i = 1; i <= count; ++i) {
    ControlEntry e{i, {}, {}};
    Check(p->GetControlInfo(i, &e.info), "reading a host control");
    for (int k = 0; k < e.info.itemCount && e.info.kind == FicControlKind::List; ++k) {
      char text[kHostTextBytes];
      if (p->GetControlItem(i, k, text, sizeof text) == kFicNoErr) e.items.emplace_back(text);
    }
    out.push_back(std::move(e));
  }
  return out;
}

// ---------------------------------------------------------------- info

int RunInfo(const std::string& bundlePath) {
  LoadedPlugIn plug(bundlePath);
  HostGroupInfo group{};
  Check(plug.PlugIn()->GetGroupInfo(&group), "reading the group");
  std::printf("maker:    %s ('%s')\nproduct:  %s, version %d\n", group.makerName, FourCC(group.makerId).c_str(),
              group.productName, group.productVersion);
  int types = 0;
  Check(plug.PlugIn()->CountEffectTypes(&types), "counting the effect types");
  std::printf("effect types: %d\n", types);
  for (int i = 0; i < types; ++i) {
    HostEffectTypeInfo t{};
    Check(plug.PlugIn()->GetEffectTypeInfo(i, &t), "reading an effect type");
    std::printf("  '%s' %-10s product '%s', %d in / %d out (stems %d, %d), category bits %u, process kind %d\n",
                FourCC(t.typeId).c_str(), t.name, FourCC(t.productId).c_str(), t.inputChannels, t.outputChannels,
                t.inputStem, t.outputStem, t.categoryBits, t.processKind);
  }
  IHostProcess* p = plug.Create(kStereoType, 44100, 0);
  std::printf("host controls:\n");
  std::printf("  %3s  %-6s  %-22s %-9s %12s %12s %12s  %s\n", "idx", "id", "name", "kind", "min", "max", "default",
              "automatable");
  for (const ControlEntry& e : ListControls(p)) {
    std::printf("  %3d  '%s'  %-22s %-9s %12g %12g %12g  %s", e.index, FourCC(e.info.id).c_str(),
                FirstLine(e.info.name).c_str(), KindName(e.info.kind), e.info.minimum, e.info.maximum,
                e.info.defaultPlain, e.info.automatable ? "yes" : "no");
    if (!e.items.empty()) {
      std::printf("  [");
      for (size_t k = 0; k < e.items.size(); ++k) std::printf("%s%s", k ? ", " : "", e.items[k].c_str());
      std::printf("]");
    }
    std::printf("\n");
  }
  OSType chunkId = 0;
  int size = 0;
  Check(p->GetChunkId(1, &chunkId), "reading the chunk ID");
  Check(p->GetChunkSize(chunkId, &size), "sizing the state chunk");
  std::printf("state chunk: '%s', %d bytes\n", FourCC(chunkId).c_str(), size);
  return 0;
}

// ---------------------------------------------------------------- render

struct RenderOptions {
  std::string in, out, key, stateIn, stateOut, bundle;
  std::vector<std::string> sets;
  int block = 0;
  bool bypass = false;
  bool compensate = true;
  bool playing = true;
  int type = 0;  // 0 by the input, 1 mono, 2 stereo
  SampleFormat format = SampleFormat::Float;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SamePath(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && (a == b || SameFile(a, b));
}

// The inputs are read whole before anything is written, so an output naming one would silently
// replace it; the state read may be saved over, that is how a state file is updated.
void RefuseOverwritingInputs(const RenderOptions& o) {
  const struct { const std::string& path; const char* name; } inputs[] = {
      {o.in, "the input file"}, {o.key, "the key file"}, {o.stateIn, "the --state-in file"}};
  for (const auto& in : inputs) {
    if (SamePath(o.out, in.path)) Fail(kExitUsage, std::string("the output must not be ") + in.name);
    if (&in.path != &o.stateIn && SamePath(o.stateOut, in.path))
      Fail(kExitUsage, std::string("--state-out must not be ") + in.name);
  }
  if (SamePath(o.stateOut, o.out)) Fail(kExitUsage, "--state-out must not be the output");
}

bool ParseNumber(const std::string& text, double* v) {
  if (text.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*v);
}

std::string Range(const HostControlInfo& info) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%g to %g", info.minimum, info.maximum);
  return buf;
}

// Applies NAME=VALUE through the host control, as a host's own edit would.
void ApplySetting(IHostProcess* p, const std::vector<ControlEntry>& controls, const std::string& setting) {
  auto eq = setting.find('=');
  if (eq == std::string::npos || eq == 0) Fail(kExitUsage, "--set expects NAME=VALUE, got '" + setting + "'");
  std::string name = setting.substr(0, eq), text = setting.substr(eq + 1);
  const ControlEntry* found = nullptr;
  for (const ControlEntry& e : controls)
    if (e.index != 1 && FirstLine(e.info.name) == name) found = &e;
  if (!found) {
    std::string valid;
    for (const ControlEntry& e : controls)
      if (e.index != 1) valid += (valid.empty() ? "" : ", ") + FirstLine(e.info.name);
    Fail(kExitUsage, "unknown parameter '" + name + "'; the parameters are: " + valid);
  }
  const HostControlInfo& info = found->info;
  double v = 0;
  bool byText = false;
  for (size_t k = 0; k < found->items.size(); ++k)
    if (found->items[k] == text) v = static_cast<double>(k), byText = true;
  if (!byText) {
    if (!ParseNumber(text, &v)) {
      std::string hint;
      if (!found->items.empty()) {
        hint = " (one of:";
        for (const std::string& it : found->items) hint += " " + it;
        hint += ")";
      }
      Fail(kExitUsage, "'" + text + "' is not a value for " + name + hint);
    }
    if (v < info.minimum || v > info.maximum)
      Fail(kExitUsage, name + "=" + text + " is outside its range, " + Range(info));
    if (info.kind != FicControlKind::Linear && v != std::floor(v))
      Fail(kExitUsage, name + " takes whole numbers (" + Range(info) + ")");
  }
  int code = 0;
  Check(p->PlainToControl(found->index, v, &code), "converting a value");
  // The nearest code of a continuous control can decode a hair below the value asked for, which
  // a plug-in truncating to whole milliseconds or samples would take one lower: take the next
  // code up then, which decodes a hair above it.
  double decoded = v;
  if (info.kind == FicControlKind::Linear && code < INT_MAX &&
      p->ControlToPlain(found->index, code, &decoded) == kFicNoErr && decoded < v)
    ++code;
  Check(p->SetControlValue(found->index, code), "setting a host control");
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) Fail(kExitInput, "cannot read the state file '" + path + "'");
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void LoadState(IHostProcess* p, const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  OSType id = 0;
  int expected = 0;
  Check(p->GetChunkId(1, &id), "reading the chunk ID");
  Check(p->GetChunkSize(id, &expected), "sizing the state chunk");
  if (bytes.size() < static_cast<size_t>(kFicChunkHeaderBytes))
    Fail(kExitInput, "the state file '" + path + "' is too short to be a chunk record");
  FicChunkRecord record = NewChunkRecord(static_cast<int>(bytes.size()));
  int capacity = record->capacity;
  std::memcpy(record.get(), bytes.data(), bytes.size());
  record->capacity = capacity;
  if (record->chunkId != id)
    Fail(kExitInput, "the state file '" + path + "' holds chunk '" + FourCC(record->chunkId) + "', not '" +
                         FourCC(id) + "'");
  if (record->size != static_cast<int>(bytes.size()) || record->size != expected)
    Fail(kExitInput, "the state file '" + path + "' has the wrong size: " + std::to_string(bytes.size()) +
                         " bytes, size field " + std::to_string(record->size) + ", expected " +
                         std::to_string(expected));
  Check(p->LoadChunk(id, record.get()), "restoring the state");
}

void SaveState(IHostProcess* p, const std::string& path) {
  OSType id = 0;
  int size = 0;
  Check(p->GetChunkId(1, &id), "reading the chunk ID");
  Check(p->GetChunkSize(id, &size), "sizing the state chunk");
  FicChunkRecord record = NewChunkRecord(size);
  record->chunkId = id;
  Check(p->SaveChunk(id, record.get()), "saving the state");
  std::string tmp = path + ".tmp-" + std::to_string(getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(record.get()), record->size);
    if (!f) {
      std::remove(tmp.c_str());
      Fail(kExitOutput, "cannot write the state file '" + path + "'");
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    Fail(kExitOutput, "cannot write the state file '" + path + "'");
  }
}

int RunRender(const RenderOptions& o) {
  RefuseOverwritingInputs(o);
  std::string error;
  AudioData in;
  if (!ReadAudioFile(o.in, &in, &error)) Fail(kExitInput, error);
  int type = o.type ? o.type : (in.channels.size() == 1 ? 1 : 2);
  if (in.channels.size() > 2) Fail(kExitInput, "'" + o.in + "' has " + std::to_string(in.channels.size()) +
                                                   " channels; only mono and stereo files are supported");
  if (type == 1 && in.channels.size() != 1) Fail(kExitUsage, "--type mono needs a one-channel input");
  const int nMain = type == 1 ? 1 : 2;
  if (in.channels.size() == 1 && nMain == 2) in.channels.push_back(in.channels[0]);

  AudioData key;
  std::vector<float> keyMono;
  if (!o.key.empty()) {
    if (!ReadAudioFile(o.key, &key, &error)) Fail(kExitInput, error);
    if (key.sampleRate != in.sampleRate)
      Fail(kExitInput, "the key file runs at " + std::to_string(key.sampleRate) + " Hz, the input at " +
                           std::to_string(in.sampleRate) + " Hz");
    if (key.frames != in.frames)
      Fail(kExitInput, "the key file has " + std::to_string(key.frames) + " frames, the input " +
                           std::to_string(in.frames));
    // The key is one channel: a multi-channel key file is mixed down.
    keyMono.assign(static_cast<size_t>(key.frames), 0.0f);
    for (const auto& ch : key.channels)
      for (size_t t = 0; t < keyMono.size(); ++t) keyMono[t] += ch[t] / static_cast<float>(key.channels.size());
  }

  LoadedPlugIn plug(o.bundle);
  dae::SetPlaying(o.playing);
  IHostProcess* p = plug.Create(type == 1 ? kMonoType : kStereoType, in.sampleRate, o.block);
  if (!o.key.empty()) Check(p->LinkSideChain(), "linking the side chain");
  if (!o.stateIn.empty()) LoadState(p, o.stateIn);
  std::vector<ControlEntry> controls = ListControls(p);
  for (const std::string& s : o.sets) ApplySetting(p, controls, s);
  if (o.bypass) Check(p->SetMasterBypass(true), "switching the master bypass");

  HostProcessState st{};
  Check(p->GetState(&st), "reading the process state");
  const int block = st.blockSize;
  // An empty block lets the plug-in report the latency its settings give before any audio.
  Check(p->Render(nullptr, nullptr, 0), "rendering");
  int latency = 0;
  Check(p->GetLatency(&latency), "asking for the latency");
  const long long skip = o.compensate ? latency : 0;
  const long long total = in.frames + skip;

  AudioData out;
  out.sampleRate = in.sampleRate;
  out.frames = in.frames;
  out.channels.assign(static_cast<size_t>(nMain), std::vector<float>(static_cast<size_t>(in.frames)));

  // Everything the audio thread touches is allocated here.
  std::vector<std::vector<float>> inBlock(static_cast<size_t>(nMain + 1), std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> outBlock(static_cast<size_t>(nMain), std::vector<float>(static_cast<size_t>(block)));
  std::vector<float*> inPtrs, outPtrs;
  for (auto& b : inBlock) inPtrs.push_back(b.data());
  for (auto& b : outBlock) outPtrs.push_back(b.data());
  std::atomic<long long> done{0};
  std::atomic<int> renderError{0};

  auto start = std::chrono::steady_clock::now();
  auto renderAll = [&] {
    const int nIn = nMain + (o.key.empty() ? 0 : 1);
    for (long long pos = 0; pos < total; pos += block) {
      int n = static_cast<int>(std::min<long long>(block, total - pos));
      for (int t = 0; t < n; ++t) {
        long long src = pos + t;
        bool inside = src < in.frames;
        for (int c = 0; c < nMain; ++c) inBlock[static_cast<size_t>(c)][static_cast<size_t>(t)] = inside ? in.channels[static_cast<size_t>(c)][static_cast<size_t>(src)] : 0.0f;
        if (nIn > nMain) inBlock[static_cast<size_t>(nMain)][static_cast<size_t>(t)] = inside ? keyMono[static_cast<size_t>(src)] : 0.0f;
      }
      int r = p->Render(inPtrs.data(), outPtrs.data(), n);
      if (r != kFicNoErr) {
        renderError = r;
        return;
      }
      if (o.playing) dae::AdvanceTransport(n);
      for (int t = 0; t < n; ++t) {
        long long dst = pos + t - skip;
        if (dst < 0 || dst >= out.frames) continue;
        for (int c = 0; c < nMain; ++c) out.channels[static_cast<size_t>(c)][static_cast<size_t>(dst)] = outBlock[static_cast<size_t>(c)][static_cast<size_t>(t)];
      }
      done.store(pos + n, std::memory_order_relaxed);
    }
  };
  // The end of the render wakes the waiting thread at once, so the run and its real-time factor
  // do not wait for the next progress tick.
  std::promise<void> finished;
  std::future<void> rendered = finished.get_future();
  std::thread audio([&] {
    renderAll();
    finished.set_value();
  });
  const bool tty = isatty(STDERR_FILENO);
  while (rendered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (tty) std::fprintf(stderr, "\rrendering %5.1f%%", 100.0 * static_cast<double>(done.load()) / static_cast<double>(total));
  audio.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (tty) std::fprintf(stderr, "\r                  \r");
  if (renderError) Fail(kExitPlugIn, "rendering failed with code " + std::to_string(renderError.load()));

  if (!o.stateOut.empty()) SaveState(p, o.stateOut);
  if (!WriteAudioFile(o.out, out, o.format, &error)) Fail(kExitOutput, error);
  double audioSeconds = static_cast<double>(in.frames) / in.sampleRate;
  std::printf("rendered %lld frames at %d Hz, latency %d samples%s, %.1fx real time\n", in.frames, in.sampleRate,
              latency, o.compensate ? " (compensated)" : "", seconds > 0 ? audioSeconds / seconds : 0.0);
  return 0;
}

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: zarvolint2-host info [--bundle PATH]\n"
               "       zarvolint2-host render IN OUT [options]\n"
               "options:\n"
               "  --key FILE               side-chain key (same rate and length as IN); links the side chain\n"
               "  --set NAME=VALUE         set a parameter by name (plain value, or an enum's text); repeatable\n"
               "  --block N                block size (1 up to the engine's)\n"
               "  --bypass                 the host's master bypass\n"
               "  --transport play|stop    the host transport (default play)\n"
               "  --type mono|stereo       effect type (default: by the input's channels)\n"
               "  --state-in FILE          restore a saved chunk record first\n"
               "  --state-out FILE         save the chunk record after rendering\n"
               "  --format float|pcm16|pcm24   output samples (default float)\n"
               "  --no-latency-compensation    keep the plug-in's delay in the output\n"
               "  --bundle PATH            the plug-in bundle (default: ../lib/Zarvolint2.so beside this program)\n");
}

int ParseInt(const std::string& text, const char* option) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 1 || v > 1 << 20) Fail(kExitUsage, std::string(option) + " expects a positive whole number, got '" + text + "'");
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
      Usage(args.empty() ? stderr : stdout);
      return args.empty() ? kExitUsage : 0;
    }
    RenderOptions o;
    o.bundle = DefaultBundlePath(argv[0]);
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&](const char* name) -> std::string {
        if (i + 1 >= args.size()) Fail(kExitUsage, std::string(name) + " needs a value");
        return args[++i];
      };
      if (a == "--key") o.key = value("--key");
      else if (a == "--set") o.sets.push_back(value("--set"));
      else if (a == "--block") o.block = ParseInt(value("--block"), "--block");
      else if (a == "--bypass") o.bypass = true;
      else if (a == "--no-latency-compensation") o.compensate = false;
      else if (a == "--state-in") o.stateIn = value("--state-in");
      else if (a == "--state-out") o.stateOut = value("--state-out");
      else if (a == "--bundle") o.bundle = value("--bundle");
      else if (a == "--transport") {
        std::string v = value("--transport");
        if (v != "play" && v != "stop") Fail(kExitUsage, "--transport expects play or stop, got '" + v + "'");
        o.playing = v == "play";
      } else if (a == "--type") {
        std::string v = value("--type");
        if (v != "mono" && v != "stereo") Fail(kExitUsage, "--type expects mono or stereo, got '" + v + "'");
        o.type = v == "mono" ? 1 : 2;
      } else if (a == "--format") {
        std::string v = value("--format");
        if (v == "float") o.format = SampleFormat::Float;
        else if (v == "pcm16") o.format = SampleFormat::Pcm16;
        else if (v == "pcm24") o.format = SampleFormat::Pcm24;
        else Fail(kExitUsage, "--format expects float, pcm16 or pcm24, got '" + v + "'");
      } else if (a.rfind("--", 0) == 0) Fail(kExitUsage, "unknown option '" + a + "'");
      else positional.push_back(a);
    }
    if (args[0] == "info") {
      if (!positional.empty()) Fail(kExitUsage, "info takes no file arguments");
      return RunInfo(o.bundle);
    }
    if (args[0] == "render") {
      if (positional.size() != 2) Fail(kExitUsage, "render expects IN and OUT");
      o.in = positional[0];
      o.out = positional[1];
      return RunRender(o);
    }
    Fail(kExitUsage, "unknown command '" + args[0] + "'");
  } catch (const Failure& f) {
    std::fprintf(stderr, "zarvolint2-host: %s\n", f.message.c_str());
    if (f.code == kExitUsage) std::fprintf(stderr, "run 'zarvolint2-host --help' for the options\n");
    return f.code;
  }
}
