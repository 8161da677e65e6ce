/*
 * Copies a rectangle of one texture onto a rectangle of another, scaling as needed. After the
 * checks it locks the source for reading and the target for writing, then takes the nearest texel
 * or blends four neighbours. In both modes the source columns are worked out once and reused for
 * every row. Bytes move by position, with no conversion between byte orders.
 */
#include "platform/imagefile/TexelStretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/imagefile/Texture.h"

namespace kv {
namespace {

// Empty and flipped rectangles fail as well as those that stick out, so the code below can rely on
// sizes of at least 1 and never divides by zero.
bool RectInside(const Rect& r, const Texture& t) {
  return r.left >= 0 && r.top >= 0 && r.right <= t.Width() && r.bottom <= t.Height() &&
         r.left < r.right && r.top < r.bottom;
}

}  // namespace

bool StretchTexels(Texture* source, const Rect* sourceRect, Texture* target, const Rect* targetRect,
                   Filter filter) {
  if (source == nullptr || target == nullptr || source == target) return false;
  if (source->IsPlanar() || target->IsPlanar()) return false;  // texels only
  const Rect src = sourceRect ? *sourceRect : Rect{0, 0, source->Width(), source->Height()};
  const Rect dst = targetRect ? *targetRect : Rect{0, 0, target->Width(), target->Height()};
  // Nothing is clipped: a rectangle that does not fit refuses the whole copy, before either lock
  // is taken.
  if (!RectInside(src, *source) || !RectInside(dst, *target)) return false;
  LockedRect in, out;
  if (!source->Lock(in, kLockReadOnly)) return false;
  if (!target->Lock(out)) {
    // The source lock is already held here and has to be given back.
    source->Unlock();
    return false;
  }
  const int32_t sw = src.Width(), sh = src.Height(), tw = dst.Width(), th = dst.Height();
  const auto* sp = static_cast<const uint8_t*>(in.bits);
  auto* tp = static_cast<uint8_t*>(out.bits);
  // None and Point both take the nearest texel.
  if (filter != Filter::Linear) {
    std::vector<int32_t> xs(static_cast<size_t>(tw));
    for (int32_t x = 0; x < tw; ++x) {
      // Maps the centre of each target texel into the source using integers. Shrinking 4 columns
      // to 2 picks columns 1 and 3; stretching 2 to 4 picks 0, 0, 1, 1.
      const int64_t sx = (int64_t{2} * x + 1) * sw / (int64_t{2} * tw);
      xs[static_cast<size_t>(x)] = src.left + static_cast<int32_t>(std::min<int64_t>(sx, sw - 1));
    }
    for (int32_t y = 0; y < th; ++y) {
      const int64_t syr = (int64_t{2} * y + 1) * sh / (int64_t{2} * th);
      const int32_t sy = src.top + static_cast<int32_t>(std::min<int64_t>(syr, sh - 1));
      const uint8_t* srow = sp + static_cast<size_t>(sy) * static_cast<size_t>(in.pitch);
      uint8_t* trow = tp + static_cast<size_t>(dst.top + y) * static_cast<size_t>(out.pitch) +
                      static_cast<size_t>(dst.left) * 4u;
      for (int32_t x = 0; x < tw; ++x)
        std::memcpy(trow + static_cast<size_t>(x) * 4u,
                    srow + static_cast<size_t>(xs[static_cast<size_t>(x)]) * 4u, 4);
    }
  } else {
    // Two neighbouring source positions and the weight of the second, from 0 up to 1.
    struct Tap {
      int32_t i0, i1;
      float f;
    };
    auto taps = [](int32_t targetSize, int32_t sourceSize, int32_t origin) {
      std::vector<Tap> t(static_cast<size_t>(targetSize));
      const double scale = static_cast<double>(sourceSize) / targetSize;
      for (int32_t i = 0; i < targetSize; ++i) {
        // Aligns texel centres. Stretching 2 texels to 4 gives -0.25, 0.25, 0.75 and 1.25, which
        // the clamp turns into 0, 0.25, 0.75 and 1.
        double s = (i + 0.5) * scale - 0.5;
        s = std::clamp(s, 0.0, static_cast<double>(sourceSize - 1));
        const int32_t i0 = static_cast<int32_t>(std::floor(s));
        // At the last texel both taps are the same one. The origin is added only after this limit,
        // so texels outside the source rectangle never bleed in.
        const int32_t i1 = std::min(i0 + 1, sourceSize - 1);
        t[static_cast<size_t>(i)] = {origin + i0, origin + i1, static_cast<float>(s - i0)};
      }
      return t;
    };
    const std::vector<Tap> xt = taps(tw, sw, src.left), yt = taps(th, sh, src.top);
    for (int32_t y = 0; y < th; ++y) {
      const Tap& ty = yt[static_cast<size_t>(y)];
      const uint8_t* r0 = sp + static_cast<size_t>(ty.i0) * static_cast<size_t>(in.pitch);
      const uint8_t* r1 = sp + static_cast<size_t>(ty.i1) * static_cast<size_t>(in.pitch);
      uint8_t* trow = tp + static_cast<size_t>(dst.top + y) * static_cast<size_t>(out.pitch) +
                      static_cast<size_t>(dst.left) * 4u;
      for (int32_t x = 0; x < tw; ++x) {
        const Tap& tx = xt[static_cast<size_t>(x)];
        const uint8_t* a = r0 + static_cast<size_t>(tx.i0) * 4u;
        const uint8_t* b = r0 + static_cast<size_t>(tx.i1) * 4u;
        const uint8_t* c = r1 + static_cast<size_t>(tx.i0) * 4u;
        const uint8_t* e = r1 + static_cast<size_t>(tx.i1) * 4u;
        for (int k = 0; k < 4; ++k) {
          // Blends along x in the upper and lower rows, then between the two along y. All four
          // bytes are treated alike, alpha included.
          const float top = a[k] + (b[k] - a[k]) * tx.f;
          const float bottom = c[k] + (e[k] - c[k]) * tx.f;
          const float v = top + (bottom - top) * ty.f;
          trow[static_cast<size_t>(x) * 4u + static_cast<size_t>(k)] =
              static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
        }
      }
    }
  }
  target->Unlock();
  source->Unlock();
  return true;
}

}  // namespace kv
