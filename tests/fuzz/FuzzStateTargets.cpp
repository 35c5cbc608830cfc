// Targets for the state readers of the plug-in object: the XML chunk form, the binary image and
// the XML preset files.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "XmlPlug.h"

namespace {

// The test plug-in with every kind of parameter and a non-restorable one.
class FuzzPlug : public XmlPlug {
public:
  explicit FuzzPlug(bool xml) : XmlPlug(kParams, 2, "Kestravone", "Fuzz", "1.0.0") {
    mUseXmlState = xml;
    GetParam(0)->DefineDouble("Gain", -18.0, -60.0, 0.0, 0.1, "dB");
    GetParam(1)->DefineInt("Count", 3, 0, 10);
    GetParam(2)->DefineEnum("Mode", 1, 3);
    GetParam(3)->DefineDouble("Keep", 0.5, 0.0, 1.0, 0.01);
    GetParam(3)->SetRestorable(false);
    // parameter 4 stays undefined
  }
  static constexpr int kParams = 5;

  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < NParams(); ++i) v.push_back(GetParam(i)->Value());
    return v;
  }
  bool ValuesInRange() const {
    for (int i = 0; i < NParams(); ++i) {
      const IParam* p = GetParam(i);
      if (!(p->Value() >= p->Min() && p->Value() <= p->Max())) return false;
    }
    return true;
  }
};

StateChunk ChunkOf(const uint8_t* data, size_t size) {
  StateChunk c;
  if (size) c.PutBytes(data, static_cast<int>(size));
  return c;
}

}  // namespace

// The input is the chunk itself, from its length field on.
void FuzzXmlChunk(const uint8_t* data, size_t size) {
  constexpr const char* kName = "xml_chunk";
  const StateChunk chunk = ChunkOf(data, size);
  const bool onlyRestorable = size % 2 == 1;
  FuzzPlug plug(true);
  const auto before = plug.Values();
  const char namedBefore = plug.GetPreset(0)->mName[0];
  const int pos = plug.UnserializeParams(&chunk, 0, onlyRestorable);
  if (pos == 0) {
    // All or nothing: a refused document changed nothing at all.
    FUZZ_CHECK(kName, plug.Values() == before);
    FUZZ_CHECK(kName, plug.ChangeCount() == 0);
    FUZZ_CHECK(kName, plug.GetPreset(0)->mName[0] == namedBefore);
    return;
  }
  zvfuzz::NoteAccepted();
  int32_t length = 0;
  FUZZ_CHECK(kName, chunk.GetInt32(&length, 0) == 4);
  FUZZ_CHECK(kName, length > 0 && pos == 4 + length && pos <= chunk.Size());
  FUZZ_CHECK(kName, plug.ChangeCount() == FuzzPlug::kParams);
  FUZZ_CHECK(kName, plug.ValuesInRange());
  if (onlyRestorable) FUZZ_CHECK(kName, plug.GetParam(3)->Value() == before[3]);
  // What was read writes back and reads again to the same values (six decimals are exact by then).
  StateChunk again;
  FUZZ_CHECK(kName, plug.SerializeParams(&again));
  FuzzPlug other(true);
  FUZZ_CHECK(kName, other.UnserializeParams(&again, 0, false) == again.Size());
  FuzzPlug reread(true);
  reread.UnserializeParams(&again, 0, false);
  StateChunk twice;
  FUZZ_CHECK(kName, reread.SerializeParams(&twice));
  FUZZ_CHECK(kName, twice.Size() == again.Size() && std::memcmp(twice.Data(), again.Data(), again.Size()) == 0);
}

// The first byte picks the start position and the selective flag; the rest is the chunk.
void FuzzStateChunk(const uint8_t* data, size_t size) {
  constexpr const char* kName = "state_chunk";
  if (size == 0) return;
  const int startPos = (data[0] & 0x0f) - 2;  // -2 .. 13: negative starts included
  const bool onlyRestorable = (data[0] & 0x10) != 0;
  const StateChunk chunk = ChunkOf(data + 1, size - 1);
  FuzzPlug plug(false);
  const auto before = plug.Values();
  const int pos = plug.UnserializeParams(&chunk, startPos, onlyRestorable);
  const long long end = static_cast<long long>(startPos) + 8LL * FuzzPlug::kParams;
  if (startPos < 0)
    FUZZ_CHECK(kName, pos == startPos && plug.Values() == before);
  else if (end <= chunk.Size())
    FUZZ_CHECK(kName, pos == end);
  else
    FUZZ_CHECK(kName, pos == -1);
  FUZZ_CHECK(kName, plug.ChangeCount() == FuzzPlug::kParams);
  FUZZ_CHECK(kName, plug.ValuesInRange());
  if (onlyRestorable) FUZZ_CHECK(kName, plug.GetParam(3)->Value() == before[3]);
  // A whole image compares equal with what it restored.
  if (pos > 0) {
    zvfuzz::NoteAccepted();
    StateChunk image;
    FUZZ_CHECK(kName, plug.SerializeParams(&image));
    std::vector<double> values(FuzzPlug::kParams);
    std::memcpy(values.data(), image.Data(), image.Size());
    FUZZ_CHECK(kName, plug.StateChunkMatches(values.data(), 0, FuzzPlug::kParams));
  }
}

namespace {

// A private file for the preset inputs, in memory where the system has such a folder, removed at
// exit; plain storage, so that it outlives every destructor that runs before the exit handler.
char gPresetFolder[4096];
constexpr const char* kPresetFile = "preset.xml";

const char* PresetFolder() {
  if (!gPresetFolder[0]) {
    const char* tmp = std::getenv("TMPDIR");
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    std::snprintf(gPresetFolder, sizeof gPresetFolder, "%s/zv-fuzz-preset-XXXXXX", base);
    if (!mkdtemp(gPresetFolder)) zvfuzz::Fail("preset_file", "cannot create the input folder");
    std::strcat(gPresetFolder, "/");
    std::atexit([] {
      std::remove((std::string(gPresetFolder) + kPresetFile).c_str());
      rmdir(gPresetFolder);
    });
  }
  return gPresetFolder;
}

}  // namespace

// The input is a preset file: probed, loaded into the parameters and loaded into a record.
void FuzzPresetFile(const uint8_t* data, size_t size) {
  constexpr const char* kName = "preset_file";
  const std::string path = std::string(PresetFolder()) + kPresetFile;
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(kName, f && (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fclose(f) == 0);
  }
  const bool onlyRestorable = size % 2 == 1;
  const WDL_String vendor("Kestravone"), name("Fuzz"), version("1.0.0"), folder(PresetFolder()), file(kPresetFile);
  WDL_String none;
  FuzzPlug plug(true);
  const auto before = plug.Values();
  WDL_String presetName("unchanged"), dataText("unchanged");
  const bool probed = plug.ProbePresetFile(&vendor, &name, &version, &none, &folder, &file);
  const bool loaded = plug.LoadPresetFile(&vendor, &name, &version, &none, &folder, &file, &presetName, onlyRestorable,
                                          true, &dataText);
  FUZZ_CHECK(kName, plug.ChangeCount() == 0);  // a load runs no change handler
  if (!loaded) {
    // All or nothing: a refused file changed nothing.
    FUZZ_CHECK(kName, plug.Values() == before);
    FUZZ_CHECK(kName, std::strcmp(presetName.Get(), "unchanged") == 0 && std::strcmp(dataText.Get(), "unchanged") == 0);
  } else {
    zvfuzz::NoteAccepted();
    FUZZ_CHECK(kName, probed);
    FUZZ_CHECK(kName, plug.ValuesInRange());
    if (onlyRestorable) FUZZ_CHECK(kName, plug.GetParam(3)->Value() == before[3]);
  }
  PresetRecord* record = plug.GetPreset(1);
  const std::string recordName = record->mName;
  const bool intoRecord =
      plug.LoadPresetFileIntoPreset(&vendor, &name, &version, record, &none, &folder, &file, onlyRestorable);
  // The record reader differs from the loader only in what it does with the values it found.
  FUZZ_CHECK(kName, intoRecord == loaded);
  if (!intoRecord) {
    FUZZ_CHECK(kName, recordName == record->mName);
  } else {
    FUZZ_CHECK(kName, record->mInitialised);
    FUZZ_CHECK(kName, record->mData.Size() > 0);
  }
}
