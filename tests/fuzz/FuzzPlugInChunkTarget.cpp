// Target for the plug-in's own state chunk as the host exchanges it with the process object: the
// adapter's process with the gain rider and its real parameter table, over the engine stand-in.
#include <cstring>
#include <memory>
#include <vector>

#include "DaeEngine.h"
#include "FicEngine.h"
#include "FuzzTargets.h"
#include "IPlugGroup.h"
#include "IPlugProcess.h"
#include "PlugIdentity.h"

namespace {

constexpr const char* kName = "plugin_chunk";

struct Range {
  double min, max;
};

// The parameter table of the plug-in, from an instance of its own.
const std::vector<Range>& Ranges() {
  static const std::vector<Range> ranges = [] {
    std::unique_ptr<IPlugBase> rider(CreatePlugInstance());
    std::vector<Range> r;
    for (int k = 0; k < rider->NParams(); ++k) r.push_back({rider->GetParam(k)->Min(), rider->GetParam(k)->Max()});
    return r;
  }();
  return ranges;
}

// A process lives for the whole run: making one per input (an instance, its editor and the
// editor's tick thread) would slow every run a hundredfold. Each input starts from the values
// the process was made with, restored through the same exchange.
struct Process {
  Process() {
    SetEngineLookup(&dae::LookupEntry);
    p.reset(NewPlugProcess());
    p->PrepareEffect();
    initial = Save(&initialValues);
  }
  void Restart() {
    FUZZ_CHECK(kName, p->LoadStateChunk(Id(), initial.get()) == 0);
    std::vector<double> values;
    Save(&values);
    FUZZ_CHECK(kName, values == initialValues);
  }
  OSType Id() {
    OSType id = 0;
    FUZZ_CHECK(kName, p->StateChunkIdAt(1, &id) == 0);
    return id;
  }
  // The saved record and the values it holds.
  FicChunkRecord Save(std::vector<double>* values) {
    int size = 0;
    FUZZ_CHECK(kName, p->StateChunkByteSize(Id(), &size) == 0);
    FicChunkRecord record = NewChunkRecord(size);
    FUZZ_CHECK(kName, p->SaveStateChunk(Id(), record.get()) == 0 && record->size == size);
    record->chunkId = Id();  // the host labels the record it keeps
    values->resize(static_cast<size_t>(size - kFicChunkHeaderBytes) / sizeof(double));
    std::memcpy(values->data(), record->Payload(), values->size() * sizeof(double));
    return record;
  }
  std::unique_ptr<CEffectProcess> p;
  FicChunkRecord initial;
  std::vector<double> initialValues;
};

Process& TheProcess(int n) {
  static Process processes[2];
  return processes[n];
}

}  // namespace

// The input is the host's record, header included; its capacity is the record's true size, as
// the host guarantees. The low bit of the version field loads it under the record's own chunk
// ID instead of the plug-in's.
void FuzzPlugInChunk(const uint8_t* data, size_t size) {
  const std::vector<Range>& ranges = Ranges();
  Process& process = TheProcess(0);
  process.Restart();
  const std::vector<double>& before = process.initialValues;
  FUZZ_CHECK(kName, before.size() == ranges.size());

  FicChunkRecord record = NewChunkRecord(static_cast<int>(size));
  if (size) std::memcpy(record.get(), data, size);
  record->capacity = static_cast<int32_t>(std::max<size_t>(size, kFicChunkHeaderBytes));
  const OSType id = (record->version & 1) ? record->chunkId : process.Id();
  const int result = process.p->LoadStateChunk(id, record.get());
  std::vector<double> after;
  const FicChunkRecord saved = process.Save(&after);
  if (result != 0) {
    FUZZ_CHECK(kName, result == kFicChunkRejected);
    FUZZ_CHECK(kName, std::memcmp(after.data(), before.data(), after.size() * sizeof(double)) == 0);
  } else {
    zvfuzz::NoteAccepted();
  }
  for (size_t i = 0; i < after.size(); ++i) FUZZ_CHECK(kName, after[i] >= ranges[i].min && after[i] <= ranges[i].max);
  // A saved record matches the values it came from and restores them in another process.
  bool same = false;
  FUZZ_CHECK(kName, process.p->MatchStateChunk(saved.get(), &same) == 0 && same);
  Process& other = TheProcess(1);
  other.Restart();
  FUZZ_CHECK(kName, other.p->LoadStateChunk(other.Id(), saved.get()) == 0);
  std::vector<double> restored;
  other.Save(&restored);
  FUZZ_CHECK(kName, std::memcmp(restored.data(), after.data(), after.size() * sizeof(double)) == 0);
}
