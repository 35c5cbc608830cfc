// Factory, identity and construction of the gain rider.
#include "Zarvolint2.h"

#include "Zarvolint2Identity.h"
#include "IGraphics.h"

#include <memory>
#include <mutex>
#include <new>

IPlugBase* CreatePlugInstance() {
  // One lock for the whole process, independent of every instance's own lock; the function-local
  // static is created once, thread-safely, and destroyed at exit.
  static std::recursive_mutex factoryLock;
  std::lock_guard<std::recursive_mutex> hold(factoryLock);
  return new Zarvolint2;
}

const PlugIdentity& BundledPlugIdentity() { return kZarvolint2Identity; }

Zarvolint2::Zarvolint2()
    : IPlugRTAS(32, kParamCount, kPlugChannelIO, 2, kPlugProductName, "", kPlugMakerName, kPlugVersionCode,
                static_cast<int>(kPlugProductId), static_cast<int>(kPlugMakerId), 0, true, false, false, 1),
      mPreparedSampleRate(GetSampleRate()),
      mPreparedBlockSize(GetBlockSize()),
      mScratch(new Scratch) {
  // The delay buffers of 3 s are allocated here, once for this rate.
  if (!GrowDelayLines(mPreparedSampleRate)) throw std::bad_alloc();
  PrepareDsp();
  DefineParameters();
  BuildEditor();
  MakeFactoryPresets();
  RefreshEditorFromParams();
}

Zarvolint2::~Zarvolint2() {
  // The editor's tick thread calls into this object: it stops before any member goes.
  if (mEditor) mEditor->StopIdleThread();
}
