// CISImage: the one picture type of the system. A persistent object that owns
// one 32-bit texture (A8R8G8B8: bytes B, G, R, A per pixel, rows top to
// bottom) made for a graphics device, together with the picture's width and
// height. The texture may be larger than the picture (file loads round its
// sides up to powers of two); the picture is then its top-left Width x Height
// texels and every operation works on that area.
//
// Lifetime: empty (no texture) -> valid after a successful create or load ->
// empty again after ReleaseTexture, ReleaseAll or Reset. The device is lent,
// never owned: it is attached by a constructor or the first SetDevice, and
// only Reset and CopyImageFrom change it afterwards. A failed load or create
// keeps the previous texture.
//
// Threads: an image may be filled on any thread (textures are memory objects
// of the graphics layer); drawing happens on the drawing thread.
//
//   CISImage frame(device, 640, 320);                // blank 640 x 320
//   LockedRect px = frame.LockPixels();              // bits null on failure
//   if (px.bits) { /* write rows px.pitch bytes apart */ frame.UnlockPixels(); }
//   sprites.Begin();
//   frame.DrawFitted(&sprites, {0, 0, 800, 600}, 0xFFFFFFFF);
//   sprites.End();
#pragma once

#include <cstdint>
#include <memory>

#include "model/CISObject.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/imagefile/Texture.h"

namespace kv {

class CISFile;
class GraphicsDevice;
class SpriteBatch;

class CISImage : public CISObject {
 public:
  // Load filter codes (how an image file is fitted into its texture).
  static constexpr int32_t kFilterNone = 1;  // picture unscaled at the top-left
  static constexpr int32_t kFilterPoint = 2;
  static constexpr int32_t kFilterLinear = 3;

  // Device filter codes of the device-path copies.
  static constexpr int32_t kCopyNone = 0;
  static constexpr int32_t kCopyPoint = 1;
  static constexpr int32_t kCopyLinear = 2;

  // Software resampler modes.
  static constexpr int32_t kResampleNearest = 0;
  static constexpr int32_t kResampleBilinear = 1;
  static constexpr int32_t kResampleArea = 3;

  // Image file format codes of a stored image (Save's context, record +56):
  // 0 BMP, 1 JPEG, 2 PNG, 3 DDS, 4 DIB, 5 HDR, 6 PFM; another code saves PNG
  // but is refused by Load.
  static constexpr int32_t kRecordFormatCount = 7;
  // Colour key of every image-record load: opaque black becomes transparent.
  static constexpr uint32_t kRecordColourKey = 0xFF000000;

  static constexpr int32_t kHeaderSize = 80;
  // Record fields after the common header.
  enum Field : int32_t {
    kFormatAt = 56,
    kDataOffsetAt = 60,
    kDataSizeAt = 64,
    kWidthAt = 68,
    kHeightAt = 72,
    kBitsAt = 76,
  };

  // Save's `context` is an opaque word; for images it carries the file format
  // code. These two turn a code into that word and back.
  static void* FormatContext(int32_t code) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(code));
  }
  static int32_t FormatFromContext(void* context) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
  }

  // Empty, no device, load filter kFilterNone.
  CISImage();
  CISImage(GraphicsDevice* device, int32_t filter);
  // Load filter kFilterPoint, then CreateBlank(width, height).
  CISImage(GraphicsDevice* device, int32_t width, int32_t height);
  // Then LoadFromFile / LoadFromMemory / LoadFromResource.
  CISImage(GraphicsDevice* device, const char16_t* path, uint32_t colourKey, int32_t filter);
  CISImage(GraphicsDevice* device, const uint8_t* data, int32_t size, uint32_t colourKey,
           int32_t filter);
  CISImage(GraphicsDevice* device, const char16_t* resourceType, int32_t resourceId,
           uint32_t colourKey, int32_t filter);
  ~CISImage() override;

  // --- CISObject ---
  // A new image with the same device and load filter, then CopyImageFrom.
  std::unique_ptr<CISObject> Clone() const override;
  // At least what Save writes in any format: name size + 240 + 12 x Width x
  // Height + kFileHeadroom + parameter-list saved size.
  int32_t GetSavedSize() const override;
  static constexpr int32_t kFileHeadroom = 4096;
  // Writes the record (the picture encoded as an image file in the format
  // that `context` carries, see FormatContext). Returns offset + total size,
  // or `offset` when the image is invalid, the file is null or encoding fails.
  int32_t Save(CISFile* file, int32_t offset, void* context,
               ChildDirectory* directory) const override;
  // Current layout (record type 2) or legacy layout (legacy type 3). False
  // without a device or when the record is refused; the picture, name, id and
  // parameters then stay as they were.
  bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) override;
  // The CISObject releases, then ReleaseTexture.
  void ReleaseAll() override;

  // --- creation and loading (each needs the device) ---
  // A new texture of exactly width x height. True without change when the
  // image is valid and already of that size. Contents undefined.
  virtual bool CreateBlank(int32_t width, int32_t height);
  // The embedded resource of that type and id (see LoadResourceData).
  virtual bool LoadFromResource(const char16_t* resourceType, int32_t resourceId,
                                uint32_t colourKey);
  // An image file in memory; pixels of exactly `colourKey` (0xAARRGGBB)
  // become transparent black; 0 disables keying.
  virtual bool LoadFromMemory(const uint8_t* data, int32_t size, uint32_t colourKey);
  virtual bool LoadFromFile(const char16_t* path, uint32_t colourKey);
  // `fileFormat` is an image-file format code of the graphics layer
  // (ImageFileFormat), passed on unchanged. Writes the picture (not the
  // power-of-two padding of its texture), as Save does.
  virtual bool SaveToFile(const char16_t* path, int32_t fileFormat) const;

  // --- copying, resizing and resampling ---
  // Becomes a copy of another valid image: its pixels, device, load filter,
  // size and object fields. Result: IsValid() afterwards.
  virtual bool CopyImageFrom(const CISImage* image);
  // New size through the device copy (filter: kCopy*). Same size: true.
  virtual bool ResizeOnDevice(int32_t width, int32_t height, int32_t filter);
  // New size through the software resampler (mode: kResample*). Same size:
  // true, pixels untouched.
  virtual bool Resample(int32_t width, int32_t height, int32_t mode);
  // New images (owned by the caller) holding a part of this one; null when
  // this image is invalid or the rectangle is empty. The new image is
  // returned even when the copy failed (it is then empty).
  virtual std::unique_ptr<CISImage> ExtractRegion(int32_t x, int32_t y, int32_t width,
                                                  int32_t height) const;
  virtual std::unique_ptr<CISImage> ExtractRect(const Rect& rect) const;
  virtual std::unique_ptr<CISImage> ResampleRegion(int32_t x, int32_t y, int32_t width,
                                                   int32_t height) const;
  virtual std::unique_ptr<CISImage> ResampleRect(const Rect& rect) const;
  // Copies sourceRect of this image into targetRect of `target`; a target
  // rectangle that does not fit makes the target a blank image of its size
  // first (targetRect then becomes (0, 0, width, height)).
  virtual bool CopyRectToOnDevice(CISImage* target, Rect targetRect, const Rect& sourceRect,
                                  int32_t filter) const;
  // Copies sourceRect of `source` into targetRect of this image; both must fit.
  virtual bool CopyRectFromOnDevice(const CISImage* source, const Rect& sourceRect,
                                    const Rect& targetRect, int32_t filter);
  // As the two above through the software resampler. The output always
  // starts at the target's top-left corner: targetRect's left and top are
  // taken as 0.
  virtual bool ResampleRectTo(CISImage* target, Rect targetRect, const Rect& sourceRect,
                              int32_t mode) const;
  virtual bool ResampleRectFrom(const CISImage* source, const Rect& sourceRect,
                                const Rect& targetRect, int32_t mode);

  // --- state ---
  // Device and texture set, Width and Height > 0.
  virtual bool IsValid() const;
  // Stores the device only when none is set yet; true when a non-null
  // device was stored.
  virtual bool SetDevice(GraphicsDevice* device);
  virtual bool SetLoadFilter(int32_t filter);

  // --- drawing (into a sprite batch the caller has begun; colour 0xAARRGGBB
  // multiplies the texels; false for an invalid image or a null batch) ---
  // Tile modes: 0 stretch, 1 tile across, 2 tile down, 3 tile both.
  virtual bool DrawTiled(SpriteBatch* sprite, const Rect& targetRect, const Rect& sourceRect,
                         int32_t tileMode, uint32_t colour) const;
  virtual bool DrawScaled(SpriteBatch* sprite, int32_t x, int32_t y, double scaleX, double scaleY,
                          uint32_t colour) const;
  virtual bool DrawAt(SpriteBatch* sprite, int32_t x, int32_t y, uint32_t colour) const;
  virtual bool DrawSized(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint32_t colour) const;
  virtual bool DrawStretched(SpriteBatch* sprite, const Rect& targetRect, const Rect& sourceRect,
                             uint32_t colour) const;
  // The whole picture, scaled to fit `rect` with its proportions, centred.
  virtual bool DrawFitted(SpriteBatch* sprite, const Rect& rect, uint32_t colour) const;

  // --- pixels (need a valid image) ---
  virtual bool FlipVertical();
  virtual bool FlipHorizontal();
  // `pixels`: Height rows of Width B, G, R, A pixels, 4 x Width bytes apart,
  // first row at the top.
  virtual bool WritePixels(const uint8_t* pixels);
  virtual bool Fill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  // The whole texture locked: bits and pitch, both null/0 on failure. Call
  // UnlockPixels after a successful lock.
  virtual LockedRect LockPixels();
  virtual bool UnlockPixels();
  // Drops the texture; Width, Height and RowBytes become 0.
  virtual void ReleaseTexture();
  // CISObject defaults, the given device and load filter, empty.
  virtual void Reset(GraphicsDevice* device, int32_t filter);

  // --- fields ---
  int32_t GetWidth() const { return Width; }
  int32_t GetHeight() const { return Height; }
  int32_t GetRowBytes() const { return RowBytes; }
  int32_t GetLoadFilter() const { return LoadFilter; }
  GraphicsDevice* GetDevice() const { return Device; }
  Texture* GetTexture() const { return TextureObject.get(); }

 protected:
  std::unique_ptr<CISObject> NewInstance() const override;

 private:
  // Takes `texture` as the image's pixels with the picture size given.
  void TakeTexture(std::unique_ptr<Texture> texture, int32_t width, int32_t height);
  bool LoadImageFile(const uint8_t* data, size_t size, uint32_t colourKey);
  bool LoadCurrent(const RecordBuffer& buffer, int32_t offset, const rec::Header& header,
                   GraphicsDevice* device);
  bool LoadLegacyRecord(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device);

  int32_t Width = 0;
  int32_t Height = 0;
  int32_t RowBytes = 0;
  GraphicsDevice* Device = nullptr;  // lent
  std::unique_ptr<Texture> TextureObject;
  int32_t LoadFilter = kFilterNone;
};

}  // namespace kv
