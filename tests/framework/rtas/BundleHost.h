#pragma once
// A host for the adapter's bundles: loads one with dlopen over the engine stand-in, makes and
// prepares processes, reads the plug-in's parameter values from a saved state chunk (one double
// per parameter after the 56-byte header) and loads such values back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DaeEngine.h"
#include "HostBundle.h"

class BundleHost : public testing::Test {
protected:
  static constexpr OSType kMono = MakeOSType("EFN1");
  static constexpr OSType kStereo = MakeOSType("EFN2");

  void TearDown() override {
    for (IHostProcess* p : mProcesses) {
      EXPECT_EQ(plugIn->DestroyProcess(p), kFicNoErr);
    }
    mProcesses.clear();
    if (plugIn) {
      EXPECT_EQ(bundle.Close(), kFicNoErr);
    }
    dae::Reset();
  }

  // Engine scripting (dae::...) belongs before this; engine may be null: no engine.
  void Load(const char* path, FicEntryLookup engine = &dae::LookupEntry) {
    ASSERT_EQ(bundle.Open(path, engine), kFicNoErr) << bundle.Error();
    plugIn = bundle.PlugIn();
  }

  IHostProcess* Create(OSType type, int sampleRate = 48000, int blockSize = 0) {
    IHostProcess* p = nullptr;
    EXPECT_EQ(plugIn->CreateProcess(type, &p), kFicNoErr);
    if (!p) return nullptr;
    mProcesses.push_back(p);
    EXPECT_EQ(p->SetSampleRate(sampleRate), kFicNoErr);
    if (blockSize > 0) {
      EXPECT_EQ(p->SetBlockSize(blockSize), kFicNoErr);
    }
    EXPECT_EQ(p->Prepare(), kFicNoErr);
    return p;
  }

  void Destroy(IHostProcess* p) {
    std::erase(mProcesses, p);
    EXPECT_EQ(plugIn->DestroyProcess(p), kFicNoErr);
  }

  // Closing the bundle destroys the processes left.
  void Unload() {
    mProcesses.clear();
    EXPECT_EQ(bundle.Close(), kFicNoErr);
    plugIn = nullptr;
  }

  // The plain value of host control `control` as the host holds it (its code decoded).
  static double ControlPlain(IHostProcess* p, int control) {
    int code = 0;
    p->GetControlValue(control, &code);
    double v = 0.0;
    p->ControlToPlain(control, code, &v);
    return v;
  }
  // The host moves control `control` to the code of a plain value.
  static void HostSetsControl(IHostProcess* p, int control, double plain) {
    int code = 0;
    p->PlainToControl(control, plain, &code);
    p->SetControlValue(control, code);
  }

  static OSType ChunkId(IHostProcess* p) {
    OSType id = 0;
    EXPECT_EQ(p->GetChunkId(1, &id), kFicNoErr);
    return id;
  }

  // The plug-in's parameter values, as its saved chunk holds them.
  static std::vector<double> Values(IHostProcess* p) {
    const OSType id = ChunkId(p);
    int size = 0;
    EXPECT_EQ(p->GetChunkSize(id, &size), kFicNoErr);
    FicChunkRecord record = NewChunkRecord(size);
    EXPECT_EQ(p->SaveChunk(id, record.get()), kFicNoErr);
    std::vector<double> values(static_cast<size_t>(record->size - kFicChunkHeaderBytes) / sizeof(double));
    std::memcpy(values.data(), record->Payload(), values.size() * sizeof(double));
    return values;
  }

  // A chunk record whose payload holds these values.
  static FicChunkRecord Record(OSType id, const std::vector<double>& values) {
    const int bytes = kFicChunkHeaderBytes + static_cast<int>(values.size() * sizeof(double));
    FicChunkRecord record = NewChunkRecord(bytes);
    record->size = bytes;
    record->chunkId = id;
    std::memcpy(record->Payload(), values.data(), values.size() * sizeof(double));
    return record;
  }

  static void SetPlain(IHostProcess* p, int control, double plain) {
    int code = 0;
    ASSERT_EQ(p->PlainToControl(control, plain, &code), kFicNoErr);
    ASSERT_EQ(p->SetControlValue(control, code), kFicNoErr);
  }

  static HostProcessState State(IHostProcess* p) {
    HostProcessState s{};
    EXPECT_EQ(p->GetState(&s), kFicNoErr);
    return s;
  }

  HostBundle bundle;
  IHostPlugIn* plugIn = nullptr;

private:
  std::vector<IHostProcess*> mProcesses;
};
