#pragma once
// A plug-in for the benchmarks that answers the host services with nothing.
#include "IGraphics.h"
#include "NullHostPlug.h"

namespace zvbench {

class QuietPlug : public NullHostPlug {
public:
  explicit QuietPlug(int nParams = 30)
      : NullHostPlug(nParams, "1-1", 0, "Bench", "", "Bench", 0x10000, 'BNCH', 'BNCH', 0, false, false, false, 0) {
    for (int i = 0; i < NParams(); ++i) GetParam(i)->DefineDouble("P", 0.5, 0.0, 1.0, 0.001, "dB");
  }
  ~QuietPlug() override {
    if (mEditor) mEditor->StopIdleThread();
  }
};

}  // namespace zvbench
