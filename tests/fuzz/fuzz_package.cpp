// A whole package from untrusted bytes, as the player opens one: the
// package root at offset 0 with its tour and its skin (current or legacy
// layout), the skin sized, driven, cloned and saved with the root, and the
// inspector's walk over the same bytes. The record families have targets of
// their own (records, tour, skin, images) that load each kind of record at
// any offset and check its round trip; this one reaches what only a whole
// package does: the root tying them together and the inspector.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzCommon.h"
#include "app/CISkinnableMedia.h"
#include "controls/ControlFactory.h"
#include "inspect/Inspector.h"
#include "media/CIVirtualTour.h"
#include "skin/CISSkin.h"

namespace {

using kv::CISMemoryFile;
using kv::RecordBuffer;
namespace fz = kv::fuzz;

// A loaded skin is resized, driven, cloned and saved again.
void ExerciseSkin(kv::CISSkin& skin) {
  skin.SetSize(skin.InitialWidth, skin.InitialHeight);
  skin.SetSize(900, 700);
  skin.GetMinimalSize();
  fz::Drive(skin);
  if (skin.GetChildCount() > 0) {
    skin.ShowTooltip(skin.GetChild(0), 10, 10);
    for (int32_t i = 0; i < skin.GetChildCount(); ++i) fz::Drive(*skin.GetChild(i));
  }
  skin.RemoveButtonsByCommand(u"CLOSE");
  auto clone = skin.CloneComponent();
}

void LoadRoot(const RecordBuffer& buf) {
  kv::CISkinnableMedia root;
  if (!root.Load(buf, 0, fz::Device())) return;
  if (kv::CIVirtualTour* tour = root.GetTour()) {
    tour->GetSceneCount();
    tour->GetSceneAt(0);
  }
  if (root.GetSkin()) ExerciseSkin(*root.GetSkin());
  fz::Saved([&](CISMemoryFile& f) {
    return root.Save(&f, 0, reinterpret_cast<void*>(kv::CISkinnableMedia::kFileContext), nullptr);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    // Nested containers make their children with the default factory.
    kv::RegisterControls(kv::ComponentFactory::Default());
    return true;
  }();
  (void)registered;
  fz::Setup();
  LoadRoot(RecordBuffer(data, size));
  kv::inspect::InspectPackage(data, size);
  return 0;
}
