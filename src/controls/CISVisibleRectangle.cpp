/*
 * Draws filled boxes, outlines and grab handles with the images of one CISVisibleLine member.
 * CreateImages must succeed in supplying a device before anything can appear. Fills and handles
 * stretch the line's dash image directly and so use the first colour, while outlines go through
 * DrawLine and can use both. The Rect variants convert edges to a position and size and forward to
 * the others.
 */
#include "controls/CISVisibleRectangle.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool CISVisibleRectangle::CreateImages(GraphicsDevice* device, uint8_t red1, uint8_t green1,
                                       uint8_t blue1, uint8_t alpha1, uint8_t red2, uint8_t green2,
                                       uint8_t blue2, uint8_t alpha2) {
  // Follows the line's own rule: the first device stays, and later calls only refill the images
  // with new colours and return false.
  if (Device) {
    Line.CreateImages(Device, red1, green1, blue1, alpha1, red2, green2, blue2, alpha2);
    return false;
  }
  Device = device;
  if (!device) return false;
  Line.CreateImages(device, red1, green1, blue1, alpha1, red2, green2, blue2, alpha2);
  return true;
}

bool CISVisibleRectangle::Fill(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  const CISImage* dash = Line.GetDashImage();
  if (!sprite || !dash->IsValid()) return false;
  return dash->DrawSized(sprite, x, y, width, height, 0xFFFFFFFF);
}

bool CISVisibleRectangle::FillRect(SpriteBatch* sprite, const Rect& rect) {
  // Right and bottom are exclusive, so left 10 and right 50 give width 40. The subtraction is
  // widened because edges of opposite sign can differ by more than 32 bits hold.
  return Fill(sprite, rect.left, rect.top, Clamp32(int64_t{rect.right} - rect.left),
              Clamp32(int64_t{rect.bottom} - rect.top));
}

bool CISVisibleRectangle::DrawOutline(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width,
                                      int32_t height, int32_t thickness, int32_t style,
                                      int32_t dashLength, int32_t gapLength) {
  const int32_t right = Clamp32(int64_t{x} + width);
  const int32_t bottom = Clamp32(int64_t{y} + height);
  // Uses the same minimum thickness as DrawLine, so the bottom edge reaches exactly to the outer
  // side of the right edge.
  const int32_t outer = Clamp32(int64_t{right} + std::max(thickness, 1));
  bool drawn = false;
  // DrawLine thickens towards larger coordinates, so the top and left edges lie inside the box and
  // the other two outside. For x 10, y 20, 100 x 30 and thickness 2, the right edge covers 110 to
  // 112 by 20 to 50 and the bottom edge 10 to 112 by 50 to 52. Ending the bottom edge at right
  // instead of outer would leave the lower right corner open.
  drawn |= Line.DrawLine(sprite, x, y, right, y, thickness, style, dashLength, gapLength);
  drawn |= Line.DrawLine(sprite, right, y, right, bottom, thickness, style, dashLength, gapLength);
  drawn |= Line.DrawLine(sprite, x, bottom, outer, bottom, thickness, style, dashLength, gapLength);
  drawn |= Line.DrawLine(sprite, x, bottom, x, y, thickness, style, dashLength, gapLength);
  return drawn;
}

bool CISVisibleRectangle::DrawOutlineRect(SpriteBatch* sprite, const Rect& rect, int32_t thickness,
                                          int32_t style, int32_t dashLength, int32_t gapLength) {
  return DrawOutline(sprite, rect.left, rect.top, Clamp32(int64_t{rect.right} - rect.left),
                     Clamp32(int64_t{rect.bottom} - rect.top), thickness, style, dashLength,
                     gapLength);
}

bool CISVisibleRectangle::DrawBox(SpriteBatch* sprite, int64_t left, int64_t top, int64_t right,
                                  int64_t bottom) {
  return Line.GetDashImage()->DrawSized(sprite, Clamp32(left), Clamp32(top), Clamp32(right - left),
                                        Clamp32(bottom - top), 0xFFFFFFFF);
}

bool CISVisibleRectangle::DrawHandles(SpriteBatch* sprite, int32_t x, int32_t y, int32_t width,
                                      int32_t height, int32_t size) {
  // A negative width or height is accepted: x 50 with width -20 becomes 30 to 50 after the swap,
  // which keeps the handles outside the box.
  int64_t left = x, top = y, right = int64_t{x} + width, bottom = int64_t{y} + height;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Halving rounds down, so with size 7 a middle handle is 6 long along its edge, while the corner
  // handles are 7 x 7.
  const int64_t s = size, half = size >> 1;
  const int64_t midX = left + ((right - left) >> 1);
  const int64_t midY = top + ((bottom - top) >> 1);
  bool drawn = false;
  // Four edge handles, then four corners, each touching the box from outside. For a box from 10 to
  // 110 and size 8, the top handle spans 56 to 64 and the right one 110 to 118.
  drawn |= DrawBox(sprite, right, midY - half, right + s, midY + half);
  drawn |= DrawBox(sprite, left - s, midY - half, left, midY + half);
  drawn |= DrawBox(sprite, midX - half, top - s, midX + half, top);
  drawn |= DrawBox(sprite, midX - half, bottom, midX + half, bottom + s);
  drawn |= DrawBox(sprite, left - s, top - s, left, top);
  drawn |= DrawBox(sprite, left - s, bottom, left, bottom + s);
  drawn |= DrawBox(sprite, right, top - s, right + s, top);
  drawn |= DrawBox(sprite, right, bottom, right + s, bottom + s);
  return drawn;
}

bool CISVisibleRectangle::DrawHandlesRect(SpriteBatch* sprite, const Rect& rect, int32_t size) {
  return DrawHandles(sprite, rect.left, rect.top, Clamp32(int64_t{rect.right} - rect.left),
                     Clamp32(int64_t{rect.bottom} - rect.top), size);
}

}  // namespace kv
