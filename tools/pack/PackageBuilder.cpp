#include "tools/pack/PackageBuilder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/CISkinnableMedia.h"
#include "app/PlayerCommands.h"
#include "controls/CISBackground.h"
#include "controls/CISButton.h"
#include "controls/CISFixedSizeBackground.h"
#include "controls/CISResizableBackground.h"
#include "controls/CISSlider.h"
#include "controls/CISTextLine.h"
#include "imaging/CISIconList.h"
#include "imaging/CISImage.h"
#include "media/CIScene.h"
#include "media/CLens.h"
#include "model/CIDataSource.h"
#include "model/CISParameter.h"
#include "model/CISParameterList.h"
#include "model/RecordBuffer.h"
#include "platform/imagefile/Texture.h"
#include "platform/sys/FileReplacing.h"
#include "platform/sys/StoredFileNames.h"
#include "platform/sys/Utf.h"
#include "skin/CISSkin.h"

namespace kv::pack {

namespace {

std::string Join(const std::string& path, const char* key) { return path + "." + key; }
std::string Dim(int32_t w, int32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// ---- pictures ----

struct Pictures {
  std::map<std::string, std::unique_ptr<CISImage>> byPath;
  const CISImage* Get(const PictureRef& ref) const {
    auto it = byPath.find(ref.path);
    return it == byPath.end() ? nullptr : it->second.get();
  }
};

std::vector<const PictureRef*> AllPictures(const SkinDesc& skin) {
  std::vector<const PictureRef*> refs{&skin.image};
  auto add = [&](const StatePictures& s) {
    for (const PictureRef& r : s.states)
      if (!r.path.empty()) refs.push_back(&r);
  };
  for (const ButtonDesc& b : skin.buttons) add(b.pictures);
  if (skin.slider) {
    add(skin.slider->track);
    add(skin.slider->thumb);
  }
  return refs;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Pixels of the picture (loaded without keying) that are exactly opaque
// black: the player's pictures turn those transparent.
int64_t CountOpaqueBlack(const CISImage& image) {
  Texture* texture = image.GetTexture();
  LockedRect locked;
  if (texture == nullptr || !texture->Lock(locked)) return 0;
  int64_t count = 0;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    const auto* row =
        static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
      count += pixel == 0xFF000000u;
    }
  }
  texture->Unlock();
  return count;
}

// Loads every picture once (0 .. `share` of the progress, by file size).
// A picture with pure black in it earns a warning.
void LoadPictures(const SkinDesc& skin, GraphicsDevice* device, Pictures& pictures,
                  std::vector<std::string>& errors, std::vector<std::string>& warnings,
                  const Progress& progress, double share) {
  const std::vector<const PictureRef*> refs = AllPictures(skin);
  std::map<std::string, const PictureRef*> firstMention;
  uint64_t totalBytes = 0;
  for (const PictureRef* r : refs) {
    if (r->path.empty() || !firstMention.emplace(r->path, r).second) continue;
    std::ifstream in(r->path, std::ios::binary | std::ios::ate);
    totalBytes += in ? static_cast<uint64_t>(in.tellg()) : 0;
  }
  uint64_t doneBytes = 0;
  for (const PictureRef* r : refs) {
    if (r->path.empty() || firstMention[r->path] != r) continue;
    std::vector<uint8_t> bytes;
    if (!ReadBytes(r->path, bytes)) {
      errors.push_back(r->where + ": cannot be read");
      continue;
    }
    auto image = std::make_unique<CISImage>(device, CISImage::kFilterNone);
    if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
        !image->LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), 0) ||
        !image->IsValid()) {
      errors.push_back(
          r->where + ": cannot be decoded (a damaged picture, or larger than the player accepts)");
      continue;
    }
    if (const int64_t black = CountOpaqueBlack(*image); black > 0)
      warnings.push_back(r->where + ": " + std::to_string(black) +
                         " pixels of pure black (0, 0, 0) will be see-through in the player "
                         "(a skin's pictures key out pure black); use (1, 1, 1) for black that "
                         "must show");
    doneBytes += bytes.size();
    if (progress && totalBytes > 0)
      progress(share * static_cast<double>(doneBytes) / static_cast<double>(totalBytes));
    pictures.byPath.emplace(r->path, std::move(image));
  }
}

// ---- sizes and places ----

// The manifest with every default size filled in from the pictures.
struct Plan {
  Manifest m;
  int32_t width = 0, height = 0;
  int32_t corners[4] = {0, 0, 0, 0};  // top left, top right, bottom left, bottom right
};

Size2 PictureSize(const Pictures& pictures, const StatePictures& s) {
  const CISImage* image = pictures.Get(s.states[0]);
  return image ? Size2{image->GetWidth(), image->GetHeight()} : Size2{};
}

void CheckInside(const Plan& plan, const std::string& where, int32_t x, int32_t y, Size2 size,
                 std::vector<std::string>& errors) {
  if (static_cast<int64_t>(x) + size.width > plan.width ||
      static_cast<int64_t>(y) + size.height > plan.height)
    errors.push_back(Join(where, "at") + ": the control (" + Dim(size.width, size.height) + " at " +
                     std::to_string(x) + ", " + std::to_string(y) +
                     ") does not lie inside the skin (" + Dim(plan.width, plan.height) + ")");
}

bool MakePlan(const Manifest& manifest, const Pictures& pictures, Plan& plan,
              std::vector<std::string>& errors) {
  plan.m = manifest;
  SkinDesc& skin = plan.m.skin;
  const CISImage* frame = pictures.Get(skin.image);
  if (!frame) return false;
  plan.width = frame->GetWidth();
  plan.height = frame->GetHeight();
  if (skin.size && (skin.size->width != plan.width || skin.size->height != plan.height))
    errors.push_back("skin.size: must equal the background picture's size (" +
                     Dim(plan.width, plan.height) + ")");
  skin.size = Size2{plan.width, plan.height};

  const int32_t* v = skin.view;
  if (static_cast<int64_t>(v[0]) + v[2] > plan.width ||
      static_cast<int64_t>(v[1]) + v[3] > plan.height)
    errors.push_back("skin.view: must lie inside the skin (" + Dim(plan.width, plan.height) + ")");
  if (skin.resizable) {
    const std::optional<int32_t>* given[4] = {&skin.topLeft, &skin.topRight, &skin.bottomLeft,
                                              &skin.bottomRight};
    for (int i = 0; i < 4; ++i) plan.corners[i] = given[i]->value_or(plan.width / 4);
    if (plan.corners[0] + plan.corners[1] > plan.width)
      errors.push_back("skin.background.bands: topLeft and topRight together exceed the width (" +
                       std::to_string(plan.width) + ")");
    if (plan.corners[2] + plan.corners[3] > plan.width)
      errors.push_back(
          "skin.background.bands: bottomLeft and bottomRight together exceed the width (" +
          std::to_string(plan.width) + ")");
    if (!skin.initialSize) skin.initialSize = Size2{plan.width, plan.height};
  }

  for (ButtonDesc& b : skin.buttons) {
    if (!b.size) b.size = PictureSize(pictures, b.pictures);
    CheckInside(plan, b.where, b.x, b.y, *b.size, errors);
  }
  if (skin.slider) {
    SliderDesc& s = *skin.slider;
    if (!s.size) s.size = PictureSize(pictures, s.track);
    if (!s.thumbSize) s.thumbSize = PictureSize(pictures, s.thumb);
    CheckInside(plan, s.where, s.x, s.y, *s.size, errors);
    const int32_t length = s.vertical ? s.size->height : s.size->width;
    const int32_t thumb = s.vertical ? s.thumbSize->height : s.thumbSize->width;
    if (thumb >= length)
      errors.push_back(Join(s.where, "thumb") + ": must be shorter than the slider (" +
                       std::to_string(length) + " pixels along it) to move");
  }
  for (TextDesc& t : skin.texts) CheckInside(plan, t.where, t.x, t.y, {t.width, t.height}, errors);
  return errors.empty();
}

// ---- the skin ----

// An icon per distinct picture and the icon id each state shows.
struct StateIcons {
  std::unique_ptr<CISIconList> icons = std::make_unique<CISIconList>();
  int32_t stateIcon[4] = {0, 0, 0, 0};
};

bool MakeIcons(const Pictures& pictures, const StatePictures& s, StateIcons& out) {
  std::vector<const CISImage*> images;
  std::vector<int32_t> ids;
  std::vector<std::string> paths;
  for (int state = 0; state < 4; ++state) {
    const PictureRef& ref = s.states[state].path.empty() ? s.states[0] : s.states[state];
    size_t i = 0;
    while (i < paths.size() && paths[i] != ref.path) ++i;
    if (i == paths.size()) {
      const CISImage* image = pictures.Get(ref);
      if (!image) return false;
      paths.push_back(ref.path);
      images.push_back(image);
      ids.push_back(static_cast<int32_t>(i));
    }
    out.stateIcon[state] = static_cast<int32_t>(i);
  }
  return out.icons->ReplaceFromImages(static_cast<int32_t>(images.size()), images.data(),
                                      ids.data());
}

constexpr int32_t kStateKinds[4] = {0, 1, 2, 3};

std::unique_ptr<CISButton> MakeButton(const Pictures& pictures, const StatePictures& states,
                                      const std::u16string& name, const std::u16string& word,
                                      const ComponentRect& place,
                                      const std::optional<std::u16string>& tooltip) {
  StateIcons icons;
  if (!MakeIcons(pictures, states, icons)) return nullptr;
  ButtonCommandDesc desc;
  desc.name = word.c_str();
  desc.id = 1;
  desc.width = place.Width;
  desc.height = place.Height;
  desc.count = 4;
  desc.iconIds = icons.stateIcon;
  desc.stateKinds = kStateKinds;
  auto button = std::make_unique<CISButton>();
  if (!button->CreateFromIconList(desc, icons.icons.get())) return nullptr;
  button->SetName(name.c_str());
  button->SetPlacement(place);
  button->SetDesignPlacement(place);
  if (tooltip)
    for (int32_t kind = 0; kind < 4; ++kind)
      if (CISState* state = button->GetCommandAt(0)->GetStateByKind(kind))
        state->SetTooltipText(tooltip->c_str());
  return button;
}

// The nine bands of a resizable frame laid out around the view area.
bool AddFrameBands(CISBackground& bg, const Plan& plan) {
  const int32_t W = plan.width, H = plan.height;
  const int32_t* v = plan.m.skin.view;
  const int32_t top = v[1], bottom = H - v[1] - v[3], left = v[0], right = W - v[0] - v[2];
  const int32_t tl = plan.corners[0], tr = plan.corners[1], bl = plan.corners[2],
                br = plan.corners[3];
  const int32_t edgeTile = plan.m.skin.tileEdges ? 1 : 0;
  struct Band {
    const char16_t* name;
    bool l, t, r, b;
    int32_t ml, mt, mr, mb;
    int32_t x, y, w, h;
    int32_t tile;
  };
  const Band bands[] = {
      {kViewArea, true, true, true, true, left, top, right, bottom, v[0], v[1], v[2], v[3], 0},
      {kTopLeftBand, true, true, false, false, 0, 0, 0, 0, 0, 0, tl, top, 0},
      {kTopPadding, true, true, true, false, tl, 0, tr, 0, tl, 0, W - tl - tr, top, edgeTile},
      {kTopRightBand, false, true, true, false, 0, 0, 0, 0, W - tr, 0, tr, top, 0},
      {kRightPadding, false, true, true, true, 0, top, 0, bottom, W - right, top, right,
       H - top - bottom, 0},
      {kBottomRightBand, false, false, true, true, 0, 0, 0, 0, W - br, H - bottom, br, bottom, 0},
      {kBottomPadding, true, false, true, true, bl, 0, br, 0, bl, H - bottom, W - bl - br, bottom,
       edgeTile},
      {kBottomLeftBand, true, false, false, true, 0, 0, 0, 0, 0, H - bottom, bl, bottom, 0},
      {kLeftPadding, true, true, false, true, 0, top, 0, bottom, 0, top, left, H - top - bottom, 0},
  };
  for (const Band& s : bands) {
    CISPartition* band = bg.AddBand({.name = s.name,
                                     .replace = true,
                                     .design = {s.x, s.y, s.w, s.h},
                                     .anchorLeft = s.l,
                                     .anchorTop = s.t,
                                     .anchorRight = s.r,
                                     .anchorBottom = s.b,
                                     .marginLeft = s.ml,
                                     .marginTop = s.mt,
                                     .marginRight = s.mr,
                                     .marginBottom = s.mb});
    if (!band) return false;
    band->SetTileMode(s.tile);
    band->SetArrangeMode(kArrangeKeepOffset);
    band->SetSpacing(0);
  }
  return true;
}

std::unique_ptr<CISSkin> MakeSkin(const Plan& plan, const Pictures& pictures,
                                  std::vector<std::string>& errors) {
  const SkinDesc& desc = plan.m.skin;
  const ComponentRect whole{0, 0, plan.width, plan.height};
  std::unique_ptr<CISBackground> bg;
  if (desc.resizable) {
    bg = std::make_unique<CISResizableBackground>();
    bg->SetDesignPlacement(whole);
    bg->SetPlacement(whole);
    if (!AddFrameBands(*bg, plan)) errors.push_back("skin.background.bands: cannot be made");
  } else {
    bg = std::make_unique<CISFixedSizeBackground>();
    bg->SetDesignPlacement(whole);
    bg->SetPlacement(whole);
    const int32_t* v = desc.view;
    if (!bg->AddBand({.name = kViewArea,
                      .replace = true,
                      .design = {v[0], v[1], v[2], v[3]},
                      .anchorLeft = true,
                      .anchorTop = true,
                      .anchorRight = true,
                      .anchorBottom = true,
                      .marginLeft = v[0],
                      .marginTop = v[1],
                      .marginRight = plan.width - v[0] - v[2],
                      .marginBottom = plan.height - v[1] - v[3]}))
      errors.push_back("skin.view: the view area cannot be made");
  }
  bg->SetName(u"Background");
  if (!bg->SetImage(pictures.Get(desc.image)))
    errors.push_back("skin.background.image: cannot be used");

  auto add = [&](std::unique_ptr<CISComponent> c, const std::string& where) {
    if (!c || !bg->AddChild(c.get())) {
      errors.push_back(where + ": cannot be made");
      return;
    }
    c.release();
  };
  for (const ButtonDesc& b : desc.buttons) {
    auto button = MakeButton(pictures, b.pictures, b.name, b.command,
                             {b.x, b.y, b.size->width, b.size->height}, b.tooltip);
    if (button && b.link) {
      // The web address travels in the command's parameters, which the
      // command turns into its web-address action when it loads.
      CISCommand* command = button->GetCommandAt(0);
      CISAction action(CISAction::kWebAddress);
      const int32_t target = b.newWindow ? 1 : 0;
      const bool ok = command && action.AddStringParameter(CISAction::kUrl, b.url.c_str()) &&
                      action.AddIntegerParameter(CISAction::kUrlTarget, target) &&
                      command->SetAction(&action) && command->SetParameters(action.GetParameters());
      if (!ok) button.reset();
    }
    if (button && b.scene) {
      // The scene's index travels as the command's number.
      CISCommand* command = button->GetCommandAt(0);
      CISParameterList number;
      const int32_t index = *b.scene;
      if (!command || !number.Add(CISParameter::kKindInteger, &index, 4, kCommandNumber, 0) ||
          !command->SetParameters(&number))
        button.reset();
    }
    add(std::move(button), b.where);
  }
  if (desc.slider) {
    const SliderDesc& s = *desc.slider;
    const ComponentRect place{s.x, s.y, s.size->width, s.size->height};
    auto thumb = MakeButton(pictures, s.thumb, u"Thumb", u"THUMB",
                            {0, 0, s.thumbSize->width, s.thumbSize->height}, std::nullopt);
    StateIcons track;
    auto slider = std::make_unique<CISSlider>();
    if (!thumb || !MakeIcons(pictures, s.track, track) ||
        !slider->Configure(s.vertical ? CISSlider::kVertical : CISSlider::kHorizontal,
                           track.icons.get(), track.stateIcon, kStateKinds, std::move(thumb))) {
      slider.reset();
    } else {
      slider->SetName(s.name.c_str());
      slider->SetPlacement(place);
      slider->SetDesignPlacement(place);
      slider->SetMinimum(s.minimum);
      slider->SetMaximum(s.maximum);
      slider->SetValue(s.minimum);
      slider->LayoutThumb();
    }
    add(std::move(slider), s.where);
  }
  for (const TextDesc& t : desc.texts) {
    auto line = std::make_unique<CISTextLine>();
    line->SetName(t.name.c_str());
    line->SetText(t.text.c_str());
    line->SetPlacement({t.x, t.y, t.width, t.height});
    line->SetDesignPlacement({t.x, t.y, t.width, t.height});
    add(std::move(line), t.where);
  }

  auto skin = std::make_unique<CISSkin>(
      nullptr, desc.resizable ? CISSkin::kBackgroundResizable : CISSkin::kBackgroundFixed);
  skin->SetName(u"Skin");
  skin->SetDesignPlacement(whole);
  skin->SetPlacement(whole);
  if (!skin->SetBackground(std::move(bg))) errors.push_back("skin.background: cannot be used");
  if (desc.initialSize) {
    skin->InitialWidth = desc.initialSize->width;
    skin->InitialHeight = desc.initialSize->height;
  }
  if (desc.minimumSize) {
    skin->MinSizeEnabled = 1;
    skin->MinWidth = desc.minimumSize->width;
    skin->MinHeight = desc.minimumSize->height;
  }
  if (desc.maximumSize) {
    skin->MaxSizeEnabled = 1;
    skin->MaxWidth = desc.maximumSize->width;
    skin->MaxHeight = desc.maximumSize->height;
  }
  if (!errors.empty()) return nullptr;
  return skin;
}

// ---- the check of what reads back ----

class Check {
 public:
  explicit Check(std::vector<std::string>& errors) : Errors(errors) {}
  template <typename T>
  void Equal(const std::string& where, const T& got, const T& want) {
    if (!(got == want)) Errors.push_back(where + ": reads back different from the manifest");
  }
  void True(const std::string& where, bool ok) {
    if (!ok) Errors.push_back(where + ": reads back different from the manifest");
  }
  std::vector<std::string>& Errors;
};

std::u16string Str(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

void CheckScene(Check& c, const CIScene* scene, const PackageScene& want,
                const std::string& where) {
  if (!scene) {
    c.True(where, false);
    return;
  }
  c.Equal(Join(where, "name"), Str(scene->GetName()), want.name);
  const CIDataSource* source = scene->GetDataSource();
  c.True(Join(where, "video"), source && source->GetKind() == CIDataSource::kKindFile &&
                                   Str(source->GetLocation()) == want.videoFile);
  const std::string pic = Join(where, "picture");
  c.Equal(Join(pic, "kind"), scene->GetMediaKind(), want.kind);
  c.Equal(Join(pic, "centre"), scene->GetCircleCenterX(), want.circleCenterX);
  c.Equal(Join(pic, "centre"), scene->GetCircleCenterY(), want.circleCenterY);
  c.Equal(Join(pic, "innerRadius"), scene->GetInnerRadius(), want.innerRadius);
  c.Equal(Join(pic, "outerRadius"), scene->GetOuterRadius(), want.outerRadius);
  c.Equal(Join(where, "orientation.horizontal"), scene->GetHorizontalOrientation(),
          want.horizontalOrientation);
  c.Equal(Join(where, "orientation.vertical"), scene->GetVerticalOrientation(),
          want.verticalOrientation);
  c.Equal(Join(where, "view.pan"), scene->GetInitialPan(), want.initialPan);
  c.Equal(Join(where, "view.tilt"), scene->GetInitialTilt(), want.initialTilt);
  c.Equal(Join(where, "view.fov"), scene->GetInitialFov(), want.initialFov);
  c.True(Join(where, "limits.pan"),
         scene->GetPanMin() == want.panMin && scene->GetPanMax() == want.panMax);
  c.True(Join(where, "limits.tilt"),
         scene->GetTiltMin() == want.tiltMin && scene->GetTiltMax() == want.tiltMax);
  c.True(Join(where, "limits.fov"),
         scene->GetFovMin() == want.fovMin && scene->GetFovMax() == want.fovMax);
  if (!want.lens) return;
  const CLens* lens = scene->GetLens();
  const std::string l = Join(where, "lens");
  if (!lens) {
    c.True(l, false);
    return;
  }
  c.Equal(Join(l, "name"), lens->GetLensName(), want.lens->name);
  c.True(Join(l, "angles"),
         lens->GetMinAngle() == want.lens->minAngle && lens->GetMaxAngle() == want.lens->maxAngle);
  const CSpline* curve = lens->GetCurve();
  bool same =
      curve->IsValid() && curve->GetKnotCount() == static_cast<int32_t>(want.lens->xs.size());
  for (size_t i = 0; same && i < want.lens->xs.size(); ++i)
    same = curve->GetKnotX()[i + 1] == want.lens->xs[i] &&
           curve->GetKnotY()[i + 1] == want.lens->ys[i];
  c.True(Join(l, "points"), same);
}

bool SameSize(const CISImage* image, const CISImage* want) {
  return image && want && image->IsValid() && image->GetWidth() == want->GetWidth() &&
         image->GetHeight() == want->GetHeight();
}

void CheckStates(Check& c, const Pictures& pictures, const StatePictures& want,
                 const std::function<const CISImage*(int32_t)>& got) {
  static const char* const kStates[4] = {"normal", "rollover", "pressed", "disabled"};
  for (int32_t k = 0; k < 4; ++k) {
    const PictureRef& ref = want.states[k].path.empty() ? want.states[0] : want.states[k];
    c.True(Join(want.where, kStates[k]), SameSize(got(k), pictures.Get(ref)));
  }
}

bool SameRect(const ComponentRect& a, int32_t x, int32_t y, int32_t w, int32_t h) {
  return a.X == x && a.Y == y && a.Width == w && a.Height == h;
}

void CheckButton(Check& c, const Pictures& pictures, const CISComponent* found,
                 const ButtonDesc& want) {
  const auto* button = dynamic_cast<const CISButton*>(found);
  if (!button || button->GetComponentType() != kComponentButton || button->GetCommandCount() != 1) {
    c.True(want.where, false);
    return;
  }
  c.True(Join(want.where, "at"),
         SameRect(button->DesignPlacement(), want.x, want.y, want.size->width, want.size->height));
  const CISCommand* command = button->GetCommandAt(0);
  c.Equal(Join(want.where, want.link ? "name" : "command"), Str(command->GetName()), want.command);
  CheckStates(c, pictures, want.pictures, [&](int32_t k) { return command->GetImageForState(k); });
  for (int32_t k = 0; k < 4; ++k) {
    const CISState* state = command->GetStateByKind(k);
    c.True(Join(want.where, "tooltip"),
           state && (want.tooltip ? Str(state->GetTooltipText()) == *want.tooltip
                                  : state->GetTooltipText() == nullptr));
  }
  if (!want.link) {
    c.True(Join(want.where, "command"), command->GetAction() == nullptr);
    const CISParameter* number = command->FindParameterByName(kCommandNumber);
    c.True(Join(want.where, "scene"),
           want.scene ? number && number->GetKind() == CISParameter::kKindInteger &&
                            number->GetDataSize() == 4 && number->AsInteger() == *want.scene
                      : number == nullptr);
    return;
  }
  const CISAction* action = command->GetAction();
  const CISParameter* url = action ? action->FindParameterByName(CISAction::kUrl) : nullptr;
  const CISParameter* target =
      action ? action->FindParameterByName(CISAction::kUrlTarget) : nullptr;
  std::u16string text;
  if (url && url->GetData())
    for (int32_t i = 0; i + 1 < url->GetDataSize(); i += 2) {
      const auto unit = static_cast<char16_t>(url->GetData()[i] | (url->GetData()[i + 1] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
  int32_t targetValue = -1;
  if (target && target->GetDataSize() == 4) std::memcpy(&targetValue, target->GetData(), 4);
  c.True(Join(want.where, "url"),
         action && action->GetActionKind() == CISAction::kWebAddress && text == want.url);
  c.Equal(Join(want.where, "newWindow"), targetValue, want.newWindow ? 1 : 0);
}

void CheckSkin(Check& c, const Plan& plan, const Pictures& pictures, const CISSkin* skin) {
  const SkinDesc& want = plan.m.skin;
  if (!skin || !skin->GetBackground()) {
    c.True("skin", false);
    return;
  }
  c.Equal("skin.background.kind", skin->GetBackgroundKind(),
          want.resizable ? CISSkin::kBackgroundResizable : CISSkin::kBackgroundFixed);
  c.True("skin.size", SameRect(skin->DesignPlacement(), 0, 0, plan.width, plan.height));
  const CISBackground* bg = skin->GetBackground();
  c.True("skin.background.image", SameSize(bg->GetImage(), pictures.Get(want.image)));
  const CISPartition* view = skin->GetViewArea();
  c.True("skin.view", view && SameRect(view->DesignPlacement(), want.view[0], want.view[1],
                                       want.view[2], want.view[3]));
  if (want.resizable) {
    c.Equal("skin.background.bands", bg->GetBandCount(), 9);
    const CISPartition* topLeft = bg->FindBandByName(kTopLeftBand, nullptr);
    const CISPartition* topRight = bg->FindBandByName(kTopRightBand, nullptr);
    const CISPartition* bottomLeft = bg->FindBandByName(kBottomLeftBand, nullptr);
    const CISPartition* bottomRight = bg->FindBandByName(kBottomRightBand, nullptr);
    const CISPartition* topEdge = bg->FindBandByName(kTopPadding, nullptr);
    c.True("skin.background.bands.topLeft",
           topLeft && topLeft->DesignPlacement().Width == plan.corners[0]);
    c.True("skin.background.bands.topRight",
           topRight && topRight->DesignPlacement().Width == plan.corners[1]);
    c.True("skin.background.bands.bottomLeft",
           bottomLeft && bottomLeft->DesignPlacement().Width == plan.corners[2]);
    c.True("skin.background.bands.bottomRight",
           bottomRight && bottomRight->DesignPlacement().Width == plan.corners[3]);
    c.True("skin.background.bands.edges",
           topEdge && topEdge->GetTileMode() == (want.tileEdges ? 1 : 0));
    c.True("skin.initialSize", skin->InitialWidth == want.initialSize->width &&
                                   skin->InitialHeight == want.initialSize->height);
  }
  c.True("skin.minimumSize", want.minimumSize ? skin->MinSizeEnabled == 1 &&
                                                    skin->MinWidth == want.minimumSize->width &&
                                                    skin->MinHeight == want.minimumSize->height
                                              : skin->MinSizeEnabled == 0);
  c.True("skin.maximumSize", want.maximumSize ? skin->MaxSizeEnabled == 1 &&
                                                    skin->MaxWidth == want.maximumSize->width &&
                                                    skin->MaxHeight == want.maximumSize->height
                                              : skin->MaxSizeEnabled == 0);
  const size_t controls = want.buttons.size() + (want.slider ? 1 : 0) + want.texts.size();
  c.Equal("skin", skin->GetChildCount(), static_cast<int32_t>(controls));
  for (const ButtonDesc& b : want.buttons)
    CheckButton(c, pictures, skin->FindChildByName(b.name.c_str(), nullptr), b);
  if (want.slider) {
    const SliderDesc& s = *want.slider;
    const CISSlider* slider = skin->FindSliderByName(s.name.c_str());
    if (!slider || !slider->GetThumb()) {
      c.True(s.where, false);
    } else {
      c.True(Join(s.where, "at"),
             SameRect(slider->DesignPlacement(), s.x, s.y, s.size->width, s.size->height));
      c.Equal(Join(s.where, "vertical"), slider->GetOrientation(),
              static_cast<int32_t>(s.vertical ? CISSlider::kVertical : CISSlider::kHorizontal));
      c.True(Join(s.where, "range"),
             slider->GetMinimum() == s.minimum && slider->GetMaximum() == s.maximum);
      CheckStates(c, pictures, s.track, [&](int32_t k) { return slider->GetStateImage(k); });
      const CISButton* thumb = slider->GetThumb();
      const ComponentRect& t = thumb->DesignPlacement();
      c.True(Join(s.where, "thumb.size"),
             s.vertical ? t.Height == s.thumbSize->height : t.Width == s.thumbSize->width);
      const CISCommand* command = thumb->GetCommandAt(0);
      CheckStates(c, pictures, s.thumb,
                  [&](int32_t k) { return command ? command->GetImageForState(k) : nullptr; });
    }
  }
  for (const TextDesc& t : want.texts) {
    const auto* line =
        dynamic_cast<const CISTextLine*>(skin->FindChildByName(t.name.c_str(), nullptr));
    if (!line) {
      c.True(t.where, false);
      continue;
    }
    c.Equal(Join(t.where, "text"), Str(line->GetText()), t.text);
    c.True(Join(t.where, "at"), SameRect(line->DesignPlacement(), t.x, t.y, t.width, t.height));
  }
}

void CheckPackage(const std::vector<uint8_t>& bytes, const Plan& plan, const Pictures& pictures,
                  GraphicsDevice* device, std::vector<std::string>& errors) {
  CISkinnableMedia root;
  root.SetDevice(device);
  if (!root.Load(RecordBuffer(bytes.data(), bytes.size()), 0, device)) {
    errors.push_back("manifest: the package written does not read back");
    return;
  }
  Check c(errors);
  const PackageDesc& want = plan.m.package;
  c.Equal("name", Str(root.GetName()), want.name);
  c.Equal("description", Str(root.GetDescription()), want.description);
  c.Equal("id", root.GetId(), want.id);
  const CIVirtualTour* tour = root.GetTour();
  if (!tour) {
    c.True("tour", false);
    return;
  }
  c.Equal("tour.name", Str(tour->GetName()), want.tourName);
  c.Equal("tour.scenes", tour->GetSceneCount(), static_cast<int32_t>(want.scenes.size()));
  for (size_t i = 0; i < want.scenes.size(); ++i)
    CheckScene(c, tour->GetSceneAt(static_cast<int32_t>(i)), want.scenes[i],
               "tour.scenes[" + std::to_string(i) + "]");
  CheckSkin(c, plan, pictures, root.GetSkin());
}

}  // namespace

BuildResult BuildPackage(const Manifest& manifest, GraphicsDevice* device,
                         const Progress& progress) {
  BuildResult result;
  if (!device) {
    result.errors.push_back("manifest: no graphics device to load the pictures with");
    return result;
  }
  // Shares of the progress: loading, encoding, reading back.
  constexpr double kLoad = 0.5, kEncode = 0.3;
  if (progress) progress(0.0);
  Pictures pictures;
  LoadPictures(manifest.skin, device, pictures, result.errors, result.warnings, progress, kLoad);
  if (!result.errors.empty()) return result;
  bool closes = false;
  for (const ButtonDesc& b : manifest.skin.buttons) closes |= !b.link && b.command == u"CLOSE";
  if (!closes)
    result.warnings.push_back(
        "skin.buttons: no button closes the window (command CLOSE); only the keys Q, Ctrl+Q "
        "and Ctrl+W will");
  Plan plan;
  if (!MakePlan(manifest, pictures, plan, result.errors)) return result;

  std::unique_ptr<CISSkin> skin = MakeSkin(plan, pictures, result.errors);
  if (!skin) return result;
  std::vector<uint8_t> bytes = WritePackage(plan.m.package, std::move(skin));
  if (bytes.empty()) {
    result.errors.push_back("manifest: the package cannot be saved");
    return result;
  }
  if (progress) progress(kLoad + kEncode);
  CheckPackage(bytes, plan, pictures, device, result.errors);
  if (!result.errors.empty()) return result;
  if (progress) progress(1.0);
  result.bytes = std::move(bytes);
  return result;
}

std::vector<std::string> MissingVideos(const Manifest& manifest, const std::string& packagePath) {
  std::vector<std::string> warnings;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(packagePath, ec).parent_path();
  const std::vector<PackageScene>& scenes = manifest.package.scenes;
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string stored = Utf16ToUtf8(scenes[i].videoFile);
    if (stored.empty()) continue;
    // As the player looks for it: next to the package, stored names taken
    // as packages from other desktops write them.
    const std::filesystem::path named(stored);
    const std::string looked =
        ResolveStoredFileName(named.is_absolute() ? stored : (folder / stored).string());
    if (!std::filesystem::is_regular_file(looked, ec))
      warnings.push_back("tour.scenes[" + std::to_string(i) + "].video: \"" + stored +
                         "\" is not next to the package (looked for " + looked +
                         "); the scene will play nothing until it is");
  }
  return warnings;
}

bool PackageFileOpens(const std::string& path, GraphicsDevice* device) {
  CISkinnableMedia root;
  root.SetDevice(device);
  return root.OpenFile(Utf8ToUtf16(path).c_str()) && root.GetTour() &&
         root.GetTour()->GetSceneCount() > 0 && root.GetSkin();
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string* why,
                        const std::function<bool(const std::string& written)>& check) {
  bool refused = false;
  std::function<bool(const std::string&)> checked;
  if (check) {
    checked = [&](const std::string& written) {
      refused = !check(written);
      return !refused;
    };
  }
  if (kv::WriteFileReplacing(path, bytes.data(), bytes.size(), why, checked)) return true;
  if (refused && why) *why = path + ": the package written to disk does not open again";
  return false;
}

}  // namespace kv::pack
