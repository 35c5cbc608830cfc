#pragma once
// The plug-in as the host program drives it: the bundle loaded with the audio engine stand-in, one
// effect process chosen from the group's declared effect types by its channel counts, its host
// controls, --set edits, and the state chunk read from and written to files. Every call runs on the
// main (user-interface) thread, never during a render; failures throw HostFailure.
#include <cstdint>
#include <string>
#include <vector>

#include "HostBundle.h"
#include "HostOptions.h"

struct ControlEntry {
  int index;
  HostControlInfo info;
  std::vector<std::string> items;  // a list control's texts
};

// The first line of a control's name: its full name.
std::string FirstLine(const char* name);
std::string FourCC(OSType v);

// A state file's bytes, read whole; larger than kMaxStateFileBytes is refused.
inline constexpr size_t kMaxStateFileBytes = 1 << 20;
std::vector<uint8_t> ReadStateFile(const std::string& path);

class PlugInSession {
public:
  // Loads the bundle (the engine put back to its defaults first).
  explicit PlugInSession(const std::string& bundlePath);
  PlugInSession(const PlugInSession&) = delete;
  PlugInSession& operator=(const PlugInSession&) = delete;
  ~PlugInSession();

  IHostPlugIn* PlugIn() { return mBundle.PlugIn(); }
  // The declared effect type with this many main inputs and outputs.
  OSType EffectTypeFor(int channels);
  // Creates and prepares the process; blockSize 0 keeps the engine's.
  IHostProcess* Create(OSType type, int sampleRate, int blockSize);
  IHostProcess* Process() { return mProcess; }

  const std::vector<ControlEntry>& Controls();
  // Applies NAME=VALUE through the host control, as a host's own edit would.
  void Apply(const Setting& setting);
  // path names the file in messages.
  void LoadState(const std::vector<uint8_t>& bytes, const std::string& path);
  std::vector<uint8_t> SaveState();
  // The latency the current settings give, asked after an empty block.
  int Latency();
  int BlockSize();

private:
  HostBundle mBundle;
  IHostProcess* mProcess = nullptr;
  std::vector<ControlEntry> mControls;
};

// Throws HostFailure (PlugIn) unless result is kFicNoErr.
void Check(int result, const char* what);
