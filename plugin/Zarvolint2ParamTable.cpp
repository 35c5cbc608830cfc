// The parameter table and the factory presets of the gain rider, from the rows of
// Zarvolint2Params.h.
#include <iterator>

#include "Zarvolint2.h"

// Defines the 30 used parameters in the order of the editor layout; the mirrors hold the defaults.
void Zarvolint2::DefineParameters() {
  for (const zv2::ParamRow& row : zv2::kParamRows) {
    IParam* param = GetParam(row.index);
    switch (row.kind) {
      case zv2::ParamKind::Double:
        param->DefineDouble(row.name, row.def, row.min, row.max, row.step, row.unit, "", 1.0);
        if (row.shape != 1.0) param->ChangeShape(row.shape);
        break;
      case zv2::ParamKind::Int:
        param->DefineInt(row.name, static_cast<int>(row.def), static_cast<int>(row.min), static_cast<int>(row.max), "",
                         "");
        break;
      case zv2::ParamKind::Enum: {
        const int count = static_cast<int>(row.max) + 1;
        param->DefineEnum(row.name, static_cast<int>(row.def), count, "", "");
        for (int v = 0; v < count; ++v) param->AppendDisplayText(v, row.texts[v]);
        break;
      }
    }
  }
}

// Both presets hold every parameter at its default: "Default" names none, "Reset" names its list.
void Zarvolint2::MakeFactoryPresets() {
  MakePresetFromNamedParams("Default", 0);
  constexpr int kNamed = static_cast<int>(std::size(zv2::kResetPresetParams));
  int indices[kNamed];
  double values[kNamed];
  for (int k = 0; k < kNamed; ++k) {
    indices[k] = zv2::kResetPresetParams[k];
    values[k] = zv2::Row(zv2::kResetPresetParams[k]).def;
  }
  MakePresetFromParamList("Reset", indices, values, kNamed);
}
