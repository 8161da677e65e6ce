// CISkinnableMedia: the root of a package. One record holds the virtual
// tour and the skin that frames it, with the usual name, description, id
// and parameters. The package file is exactly one such record, whole, at
// offset 0.
//
// The root owns the tour. It owns the skin while OwnsSkin is set; the
// application clears the flag when it hands the skin to its window, so that
// deleting the root leaves the window's skin alive. Which class receives the
// skin record is the application's choice: the skin factory makes it (a
// CBrindleSkin when there is no factory or it returns null).
//
//   CISkinnableMedia root;
//   root.SetSkinFactory(&MakeMainView, app);
//   root.SetDevice(device);
//   if (!root.OpenFile(u"imedia.zip")) ...      // nothing changed
//   root.SetOwnsSkin(false);
//   window.SetSkin(root.GetSkin());
//
// Record (96-byte header): +56 class code 17, +60/+64 description, +68/+72
// tour record, +76/+80/+84 the tour's class code, type and kind, +88/+92
// skin record; then name, description, parameter list, tour, skin. Load is
// all-or-nothing: the new tour and skin are both loaded before anything of
// the root changes.
#pragma once

#include <cstdint>
#include <memory>

#include "media/CIVirtualTour.h"
#include "mediaelement/CIMediaElement.h"
#include "skin/CISSkin.h"

namespace kv {

class CISkinnableMedia;

// Makes a new, empty skin object for the skin record; null: the default.
using SkinFactoryCallback = CISSkin* (*)(CISkinnableMedia* root, void* data);

class CISkinnableMedia : public CIMediaElement {
 public:
  static constexpr int32_t kHeaderSize = 96;
  static constexpr int32_t kClassCode = 17;
  static constexpr int32_t kMediaType = 9;
  static constexpr int32_t kMediaKind = 16;
  enum Field : int32_t {
    kClassCodeAt = 56,
    kDescriptionSizeAt = 60,
    kDescriptionOffsetAt = 64,
    kTourOffsetAt = 68,
    kTourSizeAt = 72,
    kTourClassCodeAt = 76,
    kTourTypeAt = 80,
    kTourKindAt = 84,
    kSkinOffsetAt = 88,
    kSkinSizeAt = 92,
  };
  // The context word the package file is saved with (pictures as PNG).
  static constexpr intptr_t kFileContext = 2;

  CISkinnableMedia();
  ~CISkinnableMedia() override;  // ReleaseAll

  // --- CISObject ---
  // Name + description + parameters + tour + skin + 192 (an upper bound).
  int32_t GetSavedSize() const override;
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // All-or-nothing: false and the root unchanged unless the record, the
  // tour and the skin all load.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;

  // --- CIMediaElement ---
  void ResetToDefaults() override;  // media defaults, type 9, kind 16, class 17, no tour or skin
  // The media clearing (the tour stops), the tour deleted, the skin deleted
  // only while owned (else the pointer is left as it is).
  void ReleaseAll() override;
  // Reads the whole file and loads it at offset 0 with GetDevice(); false
  // when the file cannot be read or the load fails.
  bool OpenFile(const char16_t* path) override;
  bool IsMediaOpen() override;
  bool Play() override;
  bool Pause() override;
  bool Stop() override;
  int32_t GetDuration() override;
  int32_t GetPosition() override;
  bool SeekTo(int32_t milliseconds) override;
  void SetHostWindow(HostEventQueue* window) override;  // stored, then given to the tour
  void SetDevice(GraphicsDevice* device) override;      // stored, then given to the tour

  // --- root ---
  void SetSkinFactory(SkinFactoryCallback callback, void* data);
  // Saves the package (context kFileContext) to path: the whole record is
  // written to a temporary file in the same folder, which then replaces
  // path. False for a null path, nothing to write, or a file that cannot be
  // made, written, closed or renamed into place; a file already at path is
  // then left as it was and no partial file remains.
  bool SaveToFile(const char16_t* path);
  CIVirtualTour* GetTour() const { return Tour.get(); }
  // Null: false; the tour held: true; else the old tour is deleted and this
  // one adopted.
  bool SetTour(CIVirtualTour* tour);
  CISSkin* GetSkin() const { return Skin; }
  // As SetTour: null: false; the skin held: true; else the old skin is
  // deleted only while OwnsSkin is set (a skin handed to a window lives on),
  // and the new one is adopted (OwnsSkin set).
  bool SetSkin(CISSkin* skin);
  bool GetOwnsSkin() const { return OwnsSkin != 0; }
  void SetOwnsSkin(bool owns) { OwnsSkin = owns ? 1 : 0; }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;

 private:
  std::unique_ptr<CISSkin> MakeSkin();

  std::unique_ptr<CIVirtualTour> Tour;
  CISSkin* Skin = nullptr;  // owned while OwnsSkin is set
  uint8_t OwnsSkin = 1;
  SkinFactoryCallback SkinFactory = nullptr;
  void* SkinFactoryData = nullptr;
};

}  // namespace kv
