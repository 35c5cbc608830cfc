// The editor layout: the backdrop and every control in its place, built from the one geometry
// table the image generator also draws from.
#include "ChoiceControls.h"
#include "IGraphicsMac.h"
#include "ILoudnessScope.h"
#include "IMyHelpMenuExt.h"
#include "KnobControls.h"
#include "Zarvolint2.h"
#include "Zarvolint2Geometry.h"
#include "Zarvolint2Identity.h"

namespace {

// The maker's web server; the help menu opens the manual and the change log there.
constexpr char kManualUrl[] = "https://www.kestravone.com/Kestravone/download/zarvolint2_manual.pdf";
constexpr char kChangeLogUrl[] = "https://www.kestravone.com/Kestravone/zarvolint2.html#Changelog";

IRECT ToIRect(const zv2geom::Rect& r) { return IRECT(r.left, r.top, r.right, r.bottom); }

}  // namespace

IImageStrip Zarvolint2::LoadLayoutStrip(IGraphics* g, int imageId) {
  const zv2geom::ImageSpec* spec = zv2geom::FindImage(imageId);
  if (!spec) return IImageStrip();
  return g->LoadImageStrip(spec->id, spec->file, spec->frames, false);
}

// In the table's order; a control's image is loaded right before it is made, so a strip several
// controls share comes from the editor's image cache after the first. A missing or broken image
// gives an empty strip: its control draws nothing, the others are unaffected.
void Zarvolint2::BuildLayout(IGraphics* g) {
  using namespace zv2geom;
  const IChannelBlend blend(IChannelBlend::kBlendNone, 1.0f);
  for (const ControlSpec& c : kControls) {
    const IRECT r = ToIRect(c.given);
    const int x = c.given.left, y = c.given.top;
    IText knobText(c.textSize, &kDefaultTextInk, "Verdana");
    switch (c.kind) {
      case ControlKind::kBackdrop: {
        const ImageSpec* spec = FindImage(c.image);
        g->AttachBackdrop(spec->id, spec->file);
        break;
      }
      case ControlKind::kClickArea:
        g->AddControl(new IInvisibleClickControl(this, r, ParamIndex::kPresetDumpCommand));
        break;
      case ControlKind::kHelpMenu:
        g->AddControl(new IMyHelpMenuExt(this, r, kManualUrl, kChangeLogUrl, IMyHelpMenuExt::kNoTooltipParam));
        break;
      case ControlKind::kBitmap: {
        const IImageStrip strip = LoadLayoutStrip(g, c.image);
        if (c.param == kNoParam) {
          g->AddControl(new IBitmapControl(this, x, y, strip, blend));
        } else {
          const int idx = g->AddControl(new IBitmapControl(this, x, y, c.param, strip, blend));
          if (c.param == ParamIndex::kCurrentGain) {
            mCurrentGainControl = idx;
            g->SetHiddenForParam(ParamIndex::kCurrentGain, true);
          }
        }
        break;
      }
      case ControlKind::kSwitch:
        g->AddControl(new ISwitchControl(this, x, y, c.param, LoadLayoutStrip(g, c.image), blend));
        break;
      case ControlKind::kRadioButtons: {
        IImageStrip first = LoadLayoutStrip(g, c.image);
        IImageStrip second = LoadLayoutStrip(g, c.image);
        IImageStrip third = LoadLayoutStrip(g, c.image);
        g->AddControl(new IRadioButtonsControl_3(this, r, c.param, &first, &second, &third));
        break;
      }
      case ControlKind::kKnob: {
        IImageStrip strip = LoadLayoutStrip(g, c.image);
        g->AddControl(new IKnobMultiControlText(this, r, c.param, &strip, &knobText));
        break;
      }
      case ControlKind::kScopeKnob: {
        IImageStrip strip = LoadLayoutStrip(g, c.image);
        g->AddControl(new IKnobMultiControlText_New(this, x, y, c.param, &strip, &knobText));
        break;
      }
      case ControlKind::kPopupMenu: {
        IImageStrip strip = LoadLayoutStrip(g, c.image);
        g->AddControl(new IMyPopupMenu(this, x, y, c.param, &strip, true, false, false));
        break;
      }
      case ControlKind::kScope: {
        IImageStrip plane = LoadLayoutStrip(g, c.image);
        auto* scope = new ILoudnessScope(this, x, y, &plane, mScopeIntervalMs);
        AttachScope(scope, g->AddControl(scope));
        break;
      }
    }
  }
}

// The editor: made, told its bundle (where its images are), attached; then the settings folders,
// which need it for the bundle folder, and the layout.
void Zarvolint2::BuildEditor() {
  auto* editor = new IGraphicsMac(this, zv2geom::kEditorWidth, zv2geom::kEditorHeight, 0);
  editor->SetBundleId(kPlugBundleId);
  AttachEditor(editor);
  mOwnerPlug = this;
  BuildSettingsFolders();
  BuildLayout(editor);
}

void Zarvolint2::AttachEditor(IGraphics* editor) {
  if (!editor || editor == mEditor) return;
  if (IGraphics* old = mEditor) {
    // A replacement editor (a test's or a host's own): the old one and the links into its control
    // list go first, its tick thread before anything else.
    old->StopIdleThread();
    {
      WDL_MutexLock lock(&mLock);
      mScope = nullptr;
      mScopeControl = -1;
      mCurrentGainControl = -1;
      mEditor = nullptr;
    }
    delete old;
  }
  IPlugRTAS::AttachEditor(editor);
}
