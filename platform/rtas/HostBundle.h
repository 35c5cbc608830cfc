// Host side: loads a plug-in bundle with dlopen, finds its loader entries by
// name and opens the plug-in. Links nothing of the plug-in library.
#pragma once

#include <string>

#include "HostInterface.h"

class HostBundle {
public:
  HostBundle() = default;
  HostBundle(const HostBundle&) = delete;
  HostBundle& operator=(const HostBundle&) = delete;
  ~HostBundle() { Close(); }

  // kFicBundleLoadFailed when dlopen fails, kFicLoaderEntryMissing without the
  // loader entries, else NewMachOPlugIn's result (the bundle stays unloaded
  // unless it is 0). engine may be null: no engine.
  int Open(const char* path, FicEntryLookup engine);
  // CloseMachOPlugIn's result (0 when nothing was open); the bundle is unloaded.
  int Close();

  IHostPlugIn* PlugIn() const { return mPlugIn; }
  const std::string& Error() const { return mError; }

private:
  void* mHandle = nullptr;
  IHostPlugIn* mPlugIn = nullptr;
  CloseMachOPlugInProc mClose = nullptr;
  std::string mError;
};
