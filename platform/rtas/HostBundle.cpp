/*
 * Opens a bundle in three steps, loading it, finding its entries and creating the plug-in, and
 * unwinds through Close when a step after the load fails.
 */
#include "HostBundle.h"

#include <dlfcn.h>

int HostBundle::Open(const char* path, FicEntryLookup engine) {
  Close();
  mError.clear();
  mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* why = dlerror();
    mError = why ? why : "dlopen failed";
    return kFicBundleLoadFailed;
  }
  auto open = reinterpret_cast<NewMachOPlugInProc>(dlsym(mHandle, kNewMachOPlugInName));
  mClose = reinterpret_cast<CloseMachOPlugInProc>(dlsym(mHandle, kCloseMachOPlugInName));
  int result = kFicLoaderEntryMissing;
  if (open && mClose)
    result = open(engine, &mPlugIn);
  else
    mError = "the bundle has no loader entries";
  if (result != kFicNoErr) {
    // Nulled first so that Close skips the close entry and only unloads.
    mPlugIn = nullptr;
    Close();
  }
  return result;
}

int HostBundle::Close() {
  int result = kFicNoErr;
  if (mPlugIn && mClose) result = mClose(mPlugIn);
  mPlugIn = nullptr;
  mClose = nullptr;
  // Unloaded last, since mClose points to code inside the bundle.
  if (mHandle) dlclose(mHandle);
  mHandle = nullptr;
  return result;
}
