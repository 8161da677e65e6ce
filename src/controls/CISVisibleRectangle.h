// CISVisibleRectangle: fills, outlines and the eight square handles of a box,
// drawn with the two images of a CISVisibleLine it holds. Not a component and
// not persistent. Rectangles are (left, top, right, bottom); boxes are
// (x, y, width, height).
//
// The window keeps one as its placeholder: made blue on white, it fills the
// client area when there is no skin, and the view area.
//
//   CISVisibleRectangle placeholder;
//   placeholder.CreateImages(device, 0, 0, 255, 255, 255, 255, 255, 255);
//   placeholder.Fill(&sprites, x, y, width, height);      // inside Begin/End
//
// Outlines: the top and left strokes lie inside the box, the right and
// bottom strokes just outside it (the bottom one reaches the outer corner).
// Handles all lie outside the box.
//
// Drawing thread only; the device is lent and must outlive the rectangle.
#pragma once

#include <cstdint>

#include "controls/CISVisibleLine.h"
#include "platform/gfx/GfxTypes.h"

namespace kv {

class CISVisibleRectangle {
 public:
  CISVisibleRectangle() = default;
  virtual ~CISVisibleRectangle() = default;
  CISVisibleRectangle(const CISVisibleRectangle&) = delete;
  CISVisibleRectangle& operator=(const CISVisibleRectangle&) = delete;

  virtual bool DrawOutlineRect(SpriteBatch* sprite, const Rect& rect, int32_t thickness,
                               int32_t style, int32_t dashLength, int32_t gapLength);
  // Four strokes of `thickness`: top (x, y)-(right, y), right (right, y)-
  // (right, bottom), bottom (x, bottom)-(right + t, bottom), left (x, bottom)-
  // (x, y). True when any drew.
  virtual bool DrawOutline(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t thickness, int32_t style, int32_t dashLength, int32_t gapLength);
  virtual bool DrawHandlesRect(SpriteBatch* sprite, const Rect& rect, int32_t size);
  // Eight size x size squares outside the (normalised) box: the middles of
  // the right, left, top and bottom sides (size & ~1 long along the side),
  // then the top-left, bottom-left, top-right and bottom-right corners.
  virtual bool DrawHandles(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t size);
  virtual bool FillRect(SpriteBatch* sprite, const Rect& rect);
  // The dash image stretched over the box; false without images or batch.
  virtual bool Fill(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width, int32_t height);
  // First call: stores the device and, when it is not null, makes the line's
  // images; true for a non-null device. Later calls keep the first device,
  // refill the images with the new colours and return false.
  virtual bool CreateImages(GraphicsDevice* device, uint8_t red1, uint8_t green1, uint8_t blue1,
                            uint8_t alpha1, uint8_t red2, uint8_t green2, uint8_t blue2,
                            uint8_t alpha2);
  virtual GraphicsDevice* GetDevice() const { return Device; }
  virtual CISVisibleLine& GetLine() { return Line; }

 private:
  bool DrawBox(SpriteBatch* sprite, int64_t left, int64_t top, int64_t right, int64_t bottom);

  GraphicsDevice* Device = nullptr;  // lent; set once
  CISVisibleLine Line;
};

}  // namespace kv
