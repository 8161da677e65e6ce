// CISVisibleLine: draws axis-parallel lines into a sprite batch as stretched
// copies of two small single-colour images: the dash image (first colour)
// and the gap image (second colour), each 64 x 4 pixels. Not a component and
// not persistent.
//
// Styles: 0 solid (one dash-image piece over the whole length), 1 dashed
// (dash pieces one period apart, gaps left undrawn), 2 two colours (a dash
// piece, then a gap piece, every period). A piece at position p of length n
// covers [p, p + n) along the line and [fixed, fixed + thickness) across it,
// where the fixed coordinate is x2 of a vertical line or y2 of a horizontal
// one. Dashed pieces may run past the line's end by less than one period.
//
//   CISVisibleLine line;
//   line.CreateImages(device, 255, 0, 0, 255, 255, 255, 255, 255);  // red / white
//   line.DrawLine(&sprites, 10, 5, 10, 45, 2, CISVisibleLine::kSolid, 1, 1);
//
// Drawing thread only; the device is lent and must outlive the line.
#pragma once

#include <cstdint>

#include "imaging/CISImage.h"

namespace kv {

class GraphicsDevice;
class SpriteBatch;

class CISVisibleLine {
 public:
  enum Style : int32_t { kSolid = 0, kDashed = 1, kTwoColour = 2 };
  static constexpr int32_t kImageWidth = 64;
  static constexpr int32_t kImageHeight = 4;
  // A line longer than any surface is cut to this many dashes.
  static constexpr int64_t kMaxPieces = 1 << 16;

  CISVisibleLine() = default;  // no device, images without texture
  virtual ~CISVisibleLine() = default;
  CISVisibleLine(const CISVisibleLine&) = delete;
  CISVisibleLine& operator=(const CISVisibleLine&) = delete;

  // Only horizontal (y1 == y2, a single point included) and vertical lines
  // are drawn; any other line, an unknown style (3 and above) or missing
  // images give false. Thickness, dash and gap below 1 count as 1. True when
  // any piece drew.
  virtual bool DrawLine(SpriteBatch* sprite, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t thickness, int32_t style, int32_t dashLength, int32_t gapLength);
  // First call: stores the device and makes both images (false for a null
  // device). Later calls keep the first device, refill both images with the
  // new colours and return false.
  virtual bool CreateImages(GraphicsDevice* device, uint8_t red1, uint8_t green1, uint8_t blue1,
                            uint8_t alpha1, uint8_t red2, uint8_t green2, uint8_t blue2,
                            uint8_t alpha2);
  virtual GraphicsDevice* GetDevice() const { return Device; }
  virtual CISImage* GetDashImage() { return &DashImage; }
  virtual CISImage* GetGapImage() { return &GapImage; }

 private:
  // One piece: [along, along + length) x [fixed, fixed + thickness).
  bool Piece(SpriteBatch* sprite, const CISImage& image, bool vertical, int64_t along,
             int64_t length, int64_t fixed, int64_t thickness) const;

  GraphicsDevice* Device = nullptr;  // lent; set once
  CISImage DashImage;
  CISImage GapImage;
};

}  // namespace kv
