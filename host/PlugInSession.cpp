/*
 * Drives one plug-in process through its host interface and turns refusals into a HostFailure by
 * way of Check or Fail. The constructor loads the bundle, EffectTypeFor picks a type and Create
 * makes mProcess; the control, state, latency and block size calls use that pointer without a null
 * test, so Create has to come first. Apply finds its control in the list that Controls reads and
 * keeps. SaveState and LoadState share one byte layout, the whole chunk record with its header.
 */
#include "PlugInSession.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "DaeEngine.h"
#include "HostFailure.h"
#include "InputFile.h"

namespace {

constexpr int kMasterBypassIndex = 1;  // the host's own control, not a parameter

std::string Range(const HostControlInfo& info) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%g to %g", info.minimum, info.maximum);
  return buf;
}

}  // namespace

// Takes the most significant byte first: 0x41424344 gives "ABCD". A byte outside printable ASCII
// shows as '?', so the result is four characters that can stand in a message.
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

void Check(int result, const char* what) {
  if (result != kFicNoErr) Fail(ExitCode::PlugIn, std::string(what) + " failed with code " + std::to_string(result));
}

std::vector<uint8_t> ReadStateFile(const std::string& path) {
  const std::string bytes = ReadInputFile(path, kMaxStateFileBytes, "the state file");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

PlugInSession::PlugInSession(const std::string& bundlePath) {
  dae::Reset();
  const int r = mBundle.Open(bundlePath.c_str(), dae::LookupEntry);
  if (r != kFicNoErr)
    Fail(ExitCode::PlugIn, "cannot load the plug-in bundle '" + bundlePath + "' (code " + std::to_string(r) + ")" +
                               (mBundle.Error().empty() ? "" : ": " + mBundle.Error()));
}

PlugInSession::~PlugInSession() {
  // This body runs before mBundle is destroyed, so the process is gone before the bundle that made
  // it.
  if (mProcess) mBundle.PlugIn()->DestroyProcess(mProcess);
}

OSType PlugInSession::EffectTypeFor(int channels) {
  int types = 0;
  Check(PlugIn()->CountEffectTypes(&types), "counting the effect types");
  for (int i = 0; i < types; ++i) {
    HostEffectTypeInfo t{};
    Check(PlugIn()->GetEffectTypeInfo(i, &t), "reading an effect type");
    // The first match in the plug-in's own order wins; a type with one input and two outputs
    // matches no request.
    if (t.inputChannels == channels && t.outputChannels == channels) return t.typeId;
  }
  Fail(ExitCode::PlugIn, "the plug-in declares no effect type with " + std::to_string(channels) +
                             (channels == 1 ? " channel" : " channels"));
}

IHostProcess* PlugInSession::Create(OSType type, int sampleRate, int blockSize) {
  // mProcess is set here, so the destructor still destroys the process when a later step throws.
  Check(PlugIn()->CreateProcess(type, &mProcess), "creating the effect");
  Check(mProcess->SetSampleRate(sampleRate), "setting the sample rate");
  dae::SetSampleRate(sampleRate);
  if (blockSize > 0) {
    HostProcessState st{};
    Check(mProcess->GetState(&st), "reading the process state");
    // The engine's block size is the upper limit: with 1024, a request for 256 goes through and
    // 2048 is refused.
    if (blockSize > st.blockSize)
      Fail(ExitCode::Usage,
           "--block " + std::to_string(blockSize) + " exceeds the engine's block size " + std::to_string(st.blockSize));
    Check(mProcess->SetBlockSize(blockSize), "setting the block size");
  }
  Check(mProcess->Prepare(), "preparing the effect");
  return mProcess;
}

const std::vector<ControlEntry>& PlugInSession::Controls() {
  if (!mControls.empty()) return mControls;
  int count = 0;
  Check(mProcess->CountControls(&count), "counting the host controls");
  for (int i = 1; i <= count; ++i) {
    ControlEntry e{i, {}, {}};
    Check(mProcess->GetControlInfo(i, &e.info), "reading a host control");
    for (int k = 0; k < e.info.itemCount && e.info.kind == FicControlKind::List; ++k) {
      char text[kHostTextBytes];
      if (mProcess->GetControlItem(i, k, text, sizeof text) == kFicNoErr) e.items.emplace_back(text);
    }
    mControls.push_back(std::move(e));
  }
  return mControls;
}

void PlugInSession::Apply(const Setting& setting) {
  const std::vector<ControlEntry>& controls = Controls();
  const ControlEntry* found = nullptr;
  // No break here: of two controls with the same first line the later one is used. The pointer
  // stays valid because mControls no longer changes once filled.
  for (const ControlEntry& e : controls)
    if (e.index != kMasterBypassIndex && FirstLine(e.info.name) == setting.name) found = &e;
  if (!found) {
    std::string valid;
    for (const ControlEntry& e : controls)
      if (e.index != kMasterBypassIndex) valid += (valid.empty() ? "" : ", ") + FirstLine(e.info.name);
    Fail(ExitCode::Usage, "unknown parameter '" + setting.name + "'; the parameters are: " + valid);
  }
  const HostControlInfo& info = found->info;
  const std::string& name = setting.name;
  const std::string& text = setting.value;
  double v = 0;
  bool byText = false;
  // An item's text is tried before the number, and its value is its position: the third item gives
  // 2. An item called "5" therefore wins over the number 5.
  for (size_t k = 0; k < found->items.size(); ++k)
    if (found->items[k] == text) v = static_cast<double>(k), byText = true;
  if (!byText) {
    if (!ParseDecimal(text, &v)) {
      std::string hint;
      if (!found->items.empty()) {
        hint = " (one of:";
        for (const std::string& it : found->items) hint += " " + it;
        hint += ")";
      }
      Fail(ExitCode::Usage, "'" + text + "' is not a value for " + name + hint);
    }
    if (v < info.minimum || v > info.maximum)
      Fail(ExitCode::Usage, name + "=" + text + " is outside its range, " + Range(info));
    // Floor leaves 3 as it is but turns 2.5 into 2, so 2.5 is refused for each kind except Linear.
    if (info.kind != FicControlKind::Linear && v != std::floor(v))
      Fail(ExitCode::Usage, name + " takes whole numbers (" + Range(info) + ")");
  }
  int code = 0;
  Check(mProcess->PlainToControl(found->index, v, &code), "converting a value");
  // The nearest code of a continuous control can decode a hair below the value asked for, which
  // a plug-in truncating to whole milliseconds or samples would take one lower: take the next
  // code up then, which decodes a hair above it.
  double decoded = v;
  // Asked for 10, a code that decodes to 9.9999 is raised by one. The INT_MAX test keeps the
  // increment from overflowing, and a failed decoding leaves the code alone.
  if (info.kind == FicControlKind::Linear && code < INT_MAX &&
      mProcess->ControlToPlain(found->index, code, &decoded) == kFicNoErr && decoded < v)
    ++code;
  Check(mProcess->SetControlValue(found->index, code), "setting a host control");
}

void PlugInSession::LoadState(const std::vector<uint8_t>& bytes, const std::string& path) {
  OSType id = 0;
  int expected = 0;
  Check(mProcess->GetChunkId(1, &id), "reading the chunk ID");
  Check(mProcess->GetChunkSize(id, &expected), "sizing the state chunk");
  if (bytes.size() < static_cast<size_t>(kFicChunkHeaderBytes))
    Fail(ExitCode::Input, "the state file '" + path + "' is too short to be a chunk record");
  FicChunkRecord record = NewChunkRecord(static_cast<int>(bytes.size()));
  // The copy overwrites the whole header, capacity included, so the allocated capacity is put
  // back; a value from the file could claim more room than the record has.
  const int capacity = record->capacity;
  std::memcpy(record.get(), bytes.data(), bytes.size());
  record->capacity = capacity;
  if (record->chunkId != id)
    Fail(ExitCode::Input,
         "the state file '" + path + "' holds chunk '" + FourCC(record->chunkId) + "', not '" + FourCC(id) + "'");
  // Three sizes must agree: the bytes read, the record's own size field and what the plug-in
  // expects now.
  if (record->size != static_cast<int>(bytes.size()) || record->size != expected)
    Fail(ExitCode::Input, "the state file '" + path + "' has the wrong size: " + std::to_string(bytes.size()) +
                              " bytes, size field " + std::to_string(record->size) + ", expected " +
                              std::to_string(expected));
  Check(mProcess->LoadChunk(id, record.get()), "restoring the state");
}

std::vector<uint8_t> PlugInSession::SaveState() {
  OSType id = 0;
  int size = 0;
  Check(mProcess->GetChunkId(1, &id), "reading the chunk ID");
  Check(mProcess->GetChunkSize(id, &size), "sizing the state chunk");
  FicChunkRecord record = NewChunkRecord(size);
  record->chunkId = id;
  Check(mProcess->SaveChunk(id, record.get()), "saving the state");
  // Checked before the copy below, which would run past the record if size exceeded the capacity.
  // The size counts the header too.
  if (record->size < kFicChunkHeaderBytes || record->size > record->capacity)
    Fail(ExitCode::PlugIn, "the plug-in saved a chunk of " + std::to_string(record->size) + " bytes into " +
                               std::to_string(record->capacity));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.get());
  return std::vector<uint8_t>(bytes, bytes + record->size);
}

int PlugInSession::Latency() {
  // A render of zero frames with no buffers comes first, so that the plug-in has run with the
  // current settings before it is asked.
  Check(mProcess->Render(nullptr, nullptr, 0), "rendering");
  int latency = 0;
  Check(mProcess->GetLatency(&latency), "asking for the latency");
  return latency;
}

int PlugInSession::BlockSize() {
  HostProcessState st{};
  Check(mProcess->GetState(&st), "reading the process state");
  return st.blockSize;
}
