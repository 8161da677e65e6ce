#include "imaging/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/Texture.h"

namespace kv {

namespace {

constexpr int32_t kNearest = 0;
constexpr int32_t kBilinear = 1;
constexpr int32_t kArea = 3;

struct Region {
  const uint8_t* src;
  int32_t srcPitch;
  int32_t sl, st, sw, sh;
  uint8_t* dst;
  int32_t dstPitch;
  int32_t tw, th;

  const uint8_t* SourceRow(int32_t y) const {
    return src + static_cast<ptrdiff_t>(st + y) * srcPitch + static_cast<ptrdiff_t>(sl) * 4;
  }
  uint8_t* TargetRow(int32_t y) const { return dst + static_cast<ptrdiff_t>(y) * dstPitch; }
};

void CopySameSize(const Region& r) {
  for (int32_t y = 0; y < r.th; ++y)
    std::memcpy(r.TargetRow(y), r.SourceRow(y), static_cast<size_t>(r.sw) * 4);
}

void Nearest(const Region& r) {
  const double rx = static_cast<double>(r.sw) / r.tw;
  const double ry = static_cast<double>(r.sh) / r.th;
  std::vector<int32_t> columns(static_cast<size_t>(r.tw));
  for (int32_t x = 0; x < r.tw; ++x)
    columns[static_cast<size_t>(x)] = std::clamp(static_cast<int32_t>(x * rx), 0, r.sw - 1) * 4;
  for (int32_t y = 0; y < r.th; ++y) {
    const int32_t cy = std::clamp(static_cast<int32_t>(y * ry), 0, r.sh - 1);
    const uint8_t* src = r.SourceRow(cy);
    uint8_t* dst = r.TargetRow(y);
    for (int32_t x = 0; x < r.tw; ++x)
      std::memcpy(dst + 4 * x, src + columns[static_cast<size_t>(x)], 4);
  }
}

// Sample position along one axis for the bilinear mode: the index of the
// first of the two samples and the weight of the second. A region one pixel
// wide uses that pixel twice.
struct Tap {
  int32_t i0;
  int32_t i1;
  double w;
};

Tap BilinearTap(int32_t i, double ratio, int32_t size) {
  if (size < 2) return {0, 0, 0.0};
  double f = i * ratio;
  if (f < 0) f = 0;
  if (f >= size - 1) f = size - 2;
  const auto index = static_cast<int32_t>(f);
  return {index, index + 1, f - index};
}

void Bilinear(const Region& r) {
  const double rx = static_cast<double>(r.sw) / r.tw;
  const double ry = static_cast<double>(r.sh) / r.th;
  std::vector<Tap> columns(static_cast<size_t>(r.tw));
  for (int32_t x = 0; x < r.tw; ++x) columns[static_cast<size_t>(x)] = BilinearTap(x, rx, r.sw);
  for (int32_t y = 0; y < r.th; ++y) {
    const Tap row = BilinearTap(y, ry, r.sh);
    const uint8_t* top = r.SourceRow(row.i0);
    const uint8_t* bottom = r.SourceRow(row.i1);
    const double wy = row.w;
    uint8_t* dst = r.TargetRow(y);
    for (int32_t x = 0; x < r.tw; ++x) {
      const Tap& col = columns[static_cast<size_t>(x)];
      const double wx = col.w;
      const double wxy = wx * wy;
      const uint8_t* p00 = top + 4 * col.i0;
      const uint8_t* p10 = top + 4 * col.i1;
      const uint8_t* p01 = bottom + 4 * col.i0;
      const uint8_t* p11 = bottom + 4 * col.i1;
      for (int c = 0; c < 4; ++c) {
        const double a = p00[c], b = p10[c], d = p01[c], e = p11[c];
        const double v = a + (b - a) * wx + (d - a) * wy + (a + e - b - d) * wxy;
        dst[4 * x + c] = static_cast<uint8_t>(static_cast<int32_t>(v));
      }
    }
  }
}

// Centred fixed-point bilinear sampling of the area filter when enlarging.
// Target pixels whose sample pair leaves the source keep their contents.
struct FixedTap {
  int32_t index;   // first sample, or -1 when the pixel is not written
  int32_t weight;  // of the second sample, in 1/256
};

FixedTap CentredTap(int32_t i, float ratio, int32_t size) {
  const float f = (static_cast<float>(i) + 0.5f) * ratio - 0.5f;
  int32_t index = static_cast<int32_t>(f);
  if (f < 0) index -= 1;
  if (index < 0 || index + 1 >= size) return {-1, 0};
  return {index, static_cast<int32_t>((f - static_cast<float>(index)) * 256.0f)};
}

void AreaEnlarge(const Region& r, float rx, float ry) {
  std::vector<FixedTap> columns(static_cast<size_t>(r.tw));
  for (int32_t x = 0; x < r.tw; ++x) columns[static_cast<size_t>(x)] = CentredTap(x, rx, r.sw);
  for (int32_t y = 0; y < r.th; ++y) {
    const FixedTap row = CentredTap(y, ry, r.sh);
    if (row.index < 0) continue;
    const uint8_t* top = r.SourceRow(row.index);
    const uint8_t* bottom = r.SourceRow(row.index + 1);
    const int32_t b = row.weight;
    uint8_t* dst = r.TargetRow(y);
    for (int32_t x = 0; x < r.tw; ++x) {
      const FixedTap& col = columns[static_cast<size_t>(x)];
      if (col.index < 0) continue;
      const int32_t a = col.weight;
      const int32_t w11 = (a * b) >> 8;
      const int32_t w10 = a - w11;
      const int32_t w01 = b - w11;
      const int32_t w00 = 256 - a - b + w11;
      const uint8_t* p00 = top + 4 * col.index;
      const uint8_t* p01 = bottom + 4 * col.index;
      for (int c = 0; c < 4; ++c) {
        const int32_t v = p00[c] * w00 + p00[4 + c] * w10 + p01[c] * w01 + p01[4 + c] * w11;
        dst[4 * x + c] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
}

// Where one source pixel lands when shrinking: the target cell that holds
// its start, and the thousandths of it inside that cell (the rest belongs
// to the next cell).
struct Split {
  int32_t cell;
  uint32_t first;  // 0..1000
};

std::vector<Split> AreaSplits(int32_t sourceSize, int32_t targetSize, float ratio) {
  std::vector<Split> splits(static_cast<size_t>(sourceSize));
  for (int32_t s = 0; s < sourceSize; ++s) {
    const double start = s / static_cast<double>(ratio);
    int32_t cell = std::clamp(static_cast<int32_t>(std::floor(start)), 0, targetSize - 1);
    const double boundary = (cell + 1) * static_cast<double>(ratio);  // in source pixels
    uint32_t first = 1000;
    if (s + 1 > boundary) {
      const double inside = std::clamp(boundary - s, 0.0, 1.0);
      first = static_cast<uint32_t>(inside * 1000.0);
    }
    splits[static_cast<size_t>(s)] = {cell, first};
  }
  return splits;
}

// Sums one source row across into target cells, weights in thousandths.
// `Sum` is 32 bits wide when a cell cannot collect more than 16384 pixels
// (255 x 1000 x 16384 still fits), else 64.
template <typename Sum>
void SumAcross(const uint8_t* src, int32_t sw, const std::vector<Split>& columns,
               std::vector<Sum>& across) {
  std::fill(across.begin(), across.end(), Sum{0});
  // Cells only move right, so the current cell's sums stay in registers until
  // the cell changes; the part of a pixel that straddles into the next cell
  // goes straight to memory.
  Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int32_t cell = columns.empty() ? 0 : columns[0].cell;
  const auto flush = [&] {
    Sum* out = &across[static_cast<size_t>(cell) * 4];
    out[0] += s0;
    out[1] += s1;
    out[2] += s2;
    out[3] += s3;
    s0 = s1 = s2 = s3 = 0;
  };
  for (int32_t sx = 0; sx < sw; ++sx) {
    const Split split = columns[static_cast<size_t>(sx)];
    if (split.cell != cell) {
      flush();
      cell = split.cell;
    }
    const uint8_t* p = src + 4 * sx;
    const Sum left = split.first;
    s0 += p[0] * left;
    s1 += p[1] * left;
    s2 += p[2] * left;
    s3 += p[3] * left;
    if (left != 1000) {
      const Sum right = 1000 - left;
      Sum* next = &across[static_cast<size_t>(cell + 1) * 4];
      for (int c = 0; c < 4; ++c) next[c] += p[c] * right;
    }
  }
  flush();
}

// Area averaging with two rows of (tw + 1) x 4 accumulators (the extra cell
// takes the part of the last pixels that falls past the right edge). Each
// source row is first summed across into one row of target cells, which then
// goes to the current and the next target row (thousandths again), so the
// sums are in millionths of a pixel.
template <typename Sum>
void AreaShrink(const Region& r, float rx, float ry) {
  const std::vector<Split> columns = AreaSplits(r.sw, r.tw, rx);
  const std::vector<Split> rows = AreaSplits(r.sh, r.th, ry);
  const uint64_t divisor = static_cast<uint64_t>(rx * 1000.0f * ry) * 1000u;
  const size_t width = static_cast<size_t>(r.tw + 1) * 4;
  std::vector<uint64_t> current(width, 0), next(width, 0);
  std::vector<Sum> across(width, 0);

  // sum / divisor, truncated: estimated with a multiply by the scaled
  // reciprocal, then put right by at most one step (an integer division per
  // byte costs more than the rest of the filter).
  const auto reciprocal =
      static_cast<uint64_t>((static_cast<unsigned __int128>(1) << 64) / divisor);
  const auto emit = [&](int32_t y) {
    uint8_t* dst = r.TargetRow(y);
    for (size_t i = 0; i < static_cast<size_t>(r.tw) * 4; ++i) {
      const uint64_t sum = current[i];
      auto v = static_cast<uint64_t>((static_cast<unsigned __int128>(sum) * reciprocal) >> 64);
      if ((v + 1) * divisor <= sum) ++v;
      dst[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    std::swap(current, next);
    std::fill(next.begin(), next.end(), 0);
  };

  int32_t row = 0;
  for (int32_t sy = 0; sy < r.sh; ++sy) {
    const Split down = rows[static_cast<size_t>(sy)];
    while (row < down.cell) emit(row++);
    SumAcross(r.SourceRow(sy), r.sw, columns, across);
    const uint64_t top = down.first;
    for (size_t i = 0; i < width; ++i) current[i] += across[i] * top;
    if (top != 1000) {
      const uint64_t bottom = 1000 - top;
      for (size_t i = 0; i < width; ++i) next[i] += across[i] * bottom;
    }
  }
  while (row < r.th) emit(row++);
}

bool SourceFormatAccepted(TextureFormat f) {
  return f == TextureFormat::A8R8G8B8 || f == TextureFormat::X8R8G8B8 ||
         f == TextureFormat::A8B8G8R8 || f == TextureFormat::X8B8G8R8;
}

}  // namespace

void ResamplePixels(const uint8_t* source, int32_t sourcePitch, const Rect& sourceRect,
                    uint8_t* target, int32_t targetPitch, int32_t targetWidth, int32_t targetHeight,
                    int32_t mode) {
  const Region r{
      source, sourcePitch, sourceRect.left, sourceRect.top, sourceRect.Width(), sourceRect.Height(),
      target, targetPitch, targetWidth,     targetHeight};
  if (r.sw <= 0 || r.sh <= 0 || r.tw <= 0 || r.th <= 0) return;
  if (r.sw == r.tw && r.sh == r.th) {
    CopySameSize(r);
    return;
  }
  switch (mode) {
    case kNearest:
      Nearest(r);
      break;
    case kBilinear:
      Bilinear(r);
      break;
    case kArea: {
      const float rx = static_cast<float>(r.sw) / static_cast<float>(r.tw);
      const float ry = static_cast<float>(r.sh) / static_cast<float>(r.th);
      if (rx < 1.0f || ry < 1.0f)
        AreaEnlarge(r, rx, ry);
      else if (r.sw <= 16384)
        AreaShrink<uint32_t>(r, rx, ry);
      else
        AreaShrink<uint64_t>(r, rx, ry);
      break;
    }
    default:
      break;
  }
}

bool ResampleTexture(Texture* source, const Rect& sourceRect, Texture* target, Rect& targetRect,
                     int32_t mode) {
  if (!source || !target || source == target) return false;
  if (!SourceFormatAccepted(source->Format()) || target->Format() != TextureFormat::A8R8G8B8)
    return false;
  targetRect.left = 0;
  targetRect.top = 0;
  if (sourceRect.Width() <= 0 || sourceRect.Height() <= 0 || targetRect.right <= 0 ||
      targetRect.bottom <= 0)
    return false;
  if (sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.right > source->Width() ||
      sourceRect.bottom > source->Height())
    return false;
  if (targetRect.right > target->Width() || targetRect.bottom > target->Height()) return false;

  LockedRect from, to;
  if (!source->Lock(from, kLockReadOnly)) return false;
  if (!target->Lock(to)) {
    source->Unlock();
    return false;
  }
  ResamplePixels(static_cast<const uint8_t*>(from.bits), from.pitch, sourceRect,
                 static_cast<uint8_t*>(to.bits), to.pitch, targetRect.right, targetRect.bottom,
                 mode);
  target->Unlock();
  source->Unlock();
  return true;
}

bool CopyTextureOnDevice(GraphicsDevice* device, Texture* source, const Rect& sourceRect,
                         Texture* target, const Rect& targetRect, int32_t filter) {
  if (!device || !source || !target || source == target) return false;
  const Filter f = filter == 0 ? Filter::None : (filter == 1 ? Filter::Point : Filter::Linear);
  return device->StretchRect(source, &sourceRect, target, &targetRect, f);
}

}  // namespace kv
