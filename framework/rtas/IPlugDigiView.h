#pragma once
// The placeholder view the host's window holds for the editor.
#include <CPlugInView.h>

class IPlugDigiView : public CCustomView {
public:
  IPlugDigiView() = default;
};

CPlugInView* NewPlugDigiView();
