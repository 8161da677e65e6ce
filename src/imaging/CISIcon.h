// CISIcon: a picture with a small integer number, the icon id, by which the
// states of a control refer to it within the control's icon list.
//
// The icon owns its picture (a copy of what it is given). An icon without a
// valid picture is not valid: it is never saved, and loading refuses a
// stored icon whose picture does not load.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/CISImage.h"
#include "model/CISObject.h"

namespace kv {

class CISIcon : public CISObject {
 public:
  static constexpr int32_t kHeaderSize = 68;
  // Record fields after the common header.
  enum Field : int32_t {
    kParamEndAt = 48,  // parameter-list offset + size
    kImageOffsetAt = 56,
    kImageSizeAt = 60,
    kIconIdAt = 64,
  };
  // Legacy icon record (legacy type 3).
  static constexpr int32_t kLegacyType = 3;
  static constexpr int32_t kLegacyIconIdAt = 20;
  static constexpr int32_t kLegacyImageAt = 24;

  CISIcon();  // no picture, id -1
  // SetIconImage(image) and, when that succeeds, SetIconId(iconId).
  CISIcon(const CISImage* image, int32_t iconId);
  // Each calls the loader of the same arguments.
  CISIcon(GraphicsDevice* device, const char16_t* path, uint32_t colourKey, int32_t filter,
          int32_t iconId);
  CISIcon(GraphicsDevice* device, const uint8_t* data, int32_t size, uint32_t colourKey,
          int32_t filter, int32_t iconId);
  CISIcon(GraphicsDevice* device, const char16_t* resourceType, int32_t resourceId,
          uint32_t colourKey, int32_t filter, int32_t iconId);
  ~CISIcon() override;

  // --- CISObject ---
  std::unique_ptr<CISObject> Clone() const override;  // a new icon, then CopyIconFrom
  // 136 + name + parameter list + picture saved sizes.
  int32_t GetSavedSize() const override;
  // Writes nothing (returns offset) unless the icon is valid.
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Record type 3 (kind not checked) whose picture loads; else false with
  // nothing changed.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // Legacy type 3: the picture from the image record named at +24 (must be
  // valid), the id from +20. The reference size is not used.
  bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                  int32_t referenceHeight, GraphicsDevice* device) override;
  void ResetToDefaults() override;  // CISObject defaults, no picture, id -1
  void ReleaseAll() override;       // CISObject releases, picture deleted

  // --- icon ---
  // False for null or itself. The picture becomes a copy of the other's (or
  // none), the id and the object fields are copied.
  virtual bool CopyIconFrom(const CISIcon* icon);
  // Each makes a new picture with that device and load filter and loads it
  // (see CISImage); the new picture replaces the old one and the id is set,
  // also when the picture did not load (the icon is then not valid). False
  // only when the picture object cannot be made.
  virtual bool LoadIconFromResource(GraphicsDevice* device, const char16_t* resourceType,
                                    int32_t resourceId, uint32_t colourKey, int32_t filter,
                                    int32_t iconId);
  virtual bool LoadIconFromMemory(GraphicsDevice* device, const uint8_t* data, int32_t size,
                                  uint32_t colourKey, int32_t filter, int32_t iconId);
  virtual bool LoadIconFromFile(GraphicsDevice* device, const char16_t* path, uint32_t colourKey,
                                int32_t filter, int32_t iconId);
  // SetIconImage, then, on success, SetIconId.
  virtual bool SetImageAndId(const CISImage* image, int32_t iconId);
  virtual int32_t GetWidth() const;   // 0 without a picture
  virtual int32_t GetHeight() const;  // 0 without a picture
  virtual bool IsValid() const;       // a valid picture is present
  virtual int32_t GetIconId() const { return IconId; }
  virtual void SetIconId(int32_t iconId) { IconId = iconId; }
  virtual CISImage* GetIconImage() const { return IconImage.get(); }
  // Stores a copy of `image`; false for null or the picture already held.
  virtual bool SetIconImage(const CISImage* image);

 protected:
  std::unique_ptr<CISObject> NewInstance() const override { return std::make_unique<CISIcon>(); }

 private:
  std::unique_ptr<CISImage> IconImage;
  int32_t IconId = -1;
};

}  // namespace kv
