/*
 * Draws the skin's pictures in plain memory from shapes, each a function telling whether a point
 * of the unit square is covered. GlyphShape picks or combines such functions for a glyph, and
 * Paint samples them for each pixel and blends the colour in by coverage. DrawIcon and DrawTrack
 * start from a transparent picture and paint onto it, so the order of paints decides what lies on
 * top. DrawFrame needs no smoothing and sets its pixels directly.
 */
#include "authoring/skinart/SkinArt.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kv::skinart {

namespace {

using Shape = std::function<bool(double x, double y)>;  // unit square, y down

// Replaces the pixel without blending. The caller must keep x and y inside the picture. The lowest
// byte goes first, so 0xFF1B232C is stored as 2C 23 1B FF, the B, G, R, A order.
void Put(Picture& p, int32_t x, int32_t y, uint32_t argb) {
  uint8_t* d = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
  d[0] = static_cast<uint8_t>(argb);
  d[1] = static_cast<uint8_t>(argb >> 8);
  d[2] = static_cast<uint8_t>(argb >> 16);
  d[3] = static_cast<uint8_t>(argb >> 24);
}

// The zero fill means fully transparent, which Paint relies on: it reads the alpha already there
// to blend.
Picture Blank(int32_t w, int32_t h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.bgra.assign(static_cast<size_t>(w) * h * 4, 0);
  return p;
}

// Paints `colour` over the picture where `shape` covers, weighted by the
// covered share of each pixel (source-over).
void Paint(Picture& p, const Shape& shape, uint32_t colour) {
  // Samples sit at the centres of a 4 x 4 grid in the pixel, at 0.125, 0.375, 0.625 and 0.875.
  // Dividing by width and height maps them to the unit square, so shapes stretch with a picture
  // that is not square.
  constexpr int kSamples = 4;
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          if (shape((x + (sx + 0.5) / kSamples) / p.width, (y + (sy + 0.5) / kSamples) / p.height))
            ++covered;
      if (covered == 0) continue;
      // Coverage and the colour's own alpha multiply: 8 of 16 samples under an opaque colour give
      // a = 0.5.
      const double a = covered / double(kSamples * kSamples) * ((colour >> 24) / 255.0);
      uint8_t* d = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
      const double da = d[3] / 255.0;
      const double outA = a + da * (1 - a);
      // Colours are stored without being multiplied by alpha, hence the division by outA. An
      // opaque colour covering half of a transparent pixel keeps its full colour value and gets
      // alpha 128, so smoothed edges do not darken.
      for (int c = 0; c < 3; ++c) {
        const double src = (colour >> (8 * c)) & 0xFF;
        const double v = outA > 0 ? (src * a + d[c] * da * (1 - a)) / outA : 0;
        d[c] = static_cast<uint8_t>(std::lround(v));
      }
      d[3] = static_cast<uint8_t>(std::lround(outA * 255));
    }
  }
}

// The point is clamped to the rectangle shrunk by the radius, then its distance to that clamped
// point is tested; only the corners can fail. With the tile's radius 0.18, the point (0.01, 0.01)
// clamps to (0.18, 0.18), and 0.0578 exceeds 0.0324, so it is outside. The radius must not exceed
// half of either side, or std::clamp gets crossed limits.
Shape RoundedRect(double l, double t, double r, double b, double radius) {
  return [=](double x, double y) {
    if (x < l || x > r || y < t || y > b) return false;
    const double cx = std::clamp(x, l + radius, r - radius);
    const double cy = std::clamp(y, t + radius, b - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

Shape Box(double l, double t, double r, double b) {
  return [=](double x, double y) { return x >= l && x <= r && y >= t && y <= b; };
}

// `w` is the thickness of the left, right and bottom edges and `top` that of the upper one, which
// is thicker in the window glyphs to suggest a title bar.
Shape Outline(double l, double t, double r, double b, double w, double top) {
  return [=](double x, double y) {
    return Box(l, t, r, b)(x, y) && !Box(l + w, t + top, r - w, b - w)(x, y);
  };
}

Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  return [=](double x, double y) {
    const auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
      return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    // Each value tells on which side of an edge the point lies. Accepting all non-negative or all
    // non-positive lets callers list the corners in either direction, and points on an edge count
    // as inside.
    const double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y),
                 d3 = side(cx, cy, ax, ay, x, y);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
  };
}

Shape Union(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) || b(x, y); };
}

// A magnifying glass: a ring with a handle towards the bottom right, and a
// bar across the lens (with a second, upright bar for `plus`).
Shape Magnifier(bool plus) {
  return [plus](double x, double y) {
    // The lens centre is up and left of the middle to leave room for the handle, which ends near
    // (0.76, 0.76).
    const double cx = 0.44, cy = 0.44;
    const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
    if (r >= 0.17 && r <= 0.23) return true;
    // The handle: a thick stroke along the diagonal beyond the ring.
    const double along = (dx + dy) / std::sqrt(2.0), across = (dx - dy) / std::sqrt(2.0);
    // The handle starts at 0.22, just inside the ring's outer radius of 0.23, so no gap shows
    // between them.
    if (along >= 0.22 && along <= 0.45 && std::abs(across) <= 0.05) return true;
    const bool acrossBar = std::abs(dx) <= 0.1 && std::abs(dy) <= 0.032;
    const bool uprightBar = std::abs(dy) <= 0.1 && std::abs(dx) <= 0.032;
    return acrossBar || (plus && uprightBar);
  };
}

// An arrow pointing left: a triangular head and a shaft.
bool LeftArrow(double x, double y) {
  // The head reaches x = 0.52 and the shaft begins at 0.5; the overlap keeps a seam from showing
  // between them.
  return Triangle(0.24, 0.5, 0.52, 0.26, 0.52, 0.74)(x, y) || Box(0.5, 0.41, 0.76, 0.59)(x, y);
}

// A triangle pointing right against an upright bar.
bool SkipMark(double x, double y) {
  return Triangle(0.3, 0.28, 0.3, 0.72, 0.6, 0.5)(x, y) || Box(0.61, 0.28, 0.7, 0.72)(x, y);
}

Shape GlyphShape(Glyph glyph) {
  switch (glyph) {
    case Glyph::Play:
      return Triangle(0.38, 0.27, 0.38, 0.73, 0.74, 0.5);
    case Glyph::Pause:
      return Union(Box(0.31, 0.28, 0.44, 0.72), Box(0.56, 0.28, 0.69, 0.72));
    case Glyph::Stop:
      return RoundedRect(0.31, 0.31, 0.69, 0.69, 0.04);
    case Glyph::Minimise:
      return Box(0.28, 0.62, 0.72, 0.71);
    case Glyph::Maximise:
      return Outline(0.28, 0.28, 0.72, 0.72, 0.07, 0.13);
    case Glyph::Restore:
      // The rear window is drawn only outside the front window's full rectangle, so the front one
      // appears to cover it although both have the same colour.
      return Union(Outline(0.26, 0.40, 0.60, 0.74, 0.07, 0.12), [](double x, double y) {
        return Outline(0.40, 0.26, 0.74, 0.60, 0.07, 0.12)(x, y) &&
               !Box(0.26, 0.40, 0.60, 0.74)(x, y);
      });
    case Glyph::Close:
      return [](double x, double y) {
        if (x < 0.28 || x > 0.72 || y < 0.28 || y > 0.72) return false;
        return std::abs(x - y) < 0.07 || std::abs(x + y - 1.0) < 0.07;
      };
    case Glyph::Resize:
      return [](double x, double y) {
        // Three diagonal strokes towards the bottom-right corner.
        const double d = x + y;
        // Lines of equal x + y run parallel to the strokes. Each 0.24 step paints its first 0.1: d
        // = 1.2 leaves 0.06 and is painted, d = 1.05 leaves 0.15 and is not. Refusing d below 0.9
        // also keeps fmod's argument from going negative.
        if (x > 0.82 || y > 0.82 || d < 0.9) return false;
        const double f = std::fmod(d - 0.9, 0.24);
        return f < 0.1;
      };
    case Glyph::Navigator:
      return [](double x, double y) {
        const double dx = x - 0.5, dy = y - 0.5, r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r >= 0.24 && r <= 0.30;
        const bool needle = std::abs(dx) * 3.2 + std::abs(dy) <= 0.2;
        return ring || needle;
      };
    case Glyph::Thumb:
      return [](double x, double y) {
        const double dx = x - 0.5, dy = y - 0.5;
        // The limit is the squared radius, so the disc's radius is about 0.447 and nearly fills
        // the square.
        return dx * dx + dy * dy <= 0.2;
      };
    case Glyph::ZoomIn:
      return Magnifier(true);
    case Glyph::ZoomOut:
      return Magnifier(false);
    case Glyph::PanLeft:
      // The four arrows share one shape by remapping coordinates: 1 - x mirrors it, and swapping x
      // and y turns it upright. As y grows downwards, the tip at 0.24 points up for TiltUp, and 1
      // - y turns it down.
      return [](double x, double y) { return LeftArrow(x, y); };
    case Glyph::PanRight:
      return [](double x, double y) { return LeftArrow(1.0 - x, y); };
    case Glyph::TiltUp:
      return [](double x, double y) { return LeftArrow(y, x); };
    case Glyph::TiltDown:
      return [](double x, double y) { return LeftArrow(1.0 - y, x); };
    case Glyph::StopTurning:
      return [](double x, double y) {
        const double dx = x - 0.5, dy = y - 0.5, r = std::sqrt(dx * dx + dy * dy);
        return (r >= 0.2 && r <= 0.26) || r <= 0.09;
      };
    case Glyph::PreviousScene:
      return [](double x, double y) { return SkipMark(1.0 - x, y); };
    case Glyph::NextScene:
      return [](double x, double y) { return SkipMark(x, y); };
  }
  return [](double, double) { return false; };
}

}  // namespace

uint32_t Picture::At(int32_t x, int32_t y) const {
  const uint8_t* d = bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
  return (uint32_t{d[3]} << 24) | (uint32_t{d[2]} << 16) | (uint32_t{d[1]} << 8) | d[0];
}

Picture DrawIcon(Glyph glyph, int32_t size, const Look& look) {
  Picture p = Blank(size, size);
  // The thumb gets no tile, so the area around its disc stays transparent and look.tile is not
  // used.
  if (glyph == Glyph::Thumb) {
    Paint(p, GlyphShape(glyph), look.glyph);
    return p;
  }
  Paint(p, RoundedRect(0.0, 0.0, 1.0, 1.0, 0.18), look.tile);
  Paint(p, GlyphShape(glyph), look.glyph);
  return p;
}

Picture DrawTrack(int32_t w, int32_t h, uint32_t colour) {
  Picture p = Blank(w, h);
  // Dividing by the width makes the rounding span 0.3 of the height in pixels along the track: 288
  // x 12 gives 0.0125, or 3.6 pixels. The groove is 0.4 high, so the radius must stay within 0.2,
  // which needs a width of at least 1.5 times the height.
  const double r = 0.3 * h / w;
  Paint(
      p,
      [=](double x, double y) {
        return y >= 0.3 && y <= 0.7 && RoundedRect(0.0, 0.3, 1.0, 0.7, r)(x, y);
      },
      colour);
  return p;
}

Picture DrawFrame(int32_t w, int32_t h, int32_t titleHeight, const int32_t (&viewRect)[4]) {
  Picture p = Blank(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Later choices win: the view area covers the title and panel colours, and the outer edge
      // covers everything. The view rectangle excludes its far sides, so the default one spans x
      // 10..669 and y 56..399.
      uint32_t c = y < titleHeight ? kTitleColour : kFrameColour;
      if (x >= viewRect[0] && x < viewRect[0] + viewRect[2] && y >= viewRect[1] &&
          y < viewRect[1] + viewRect[3])
        c = kViewAreaColour;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = kFrameEdgeColour;
      Put(p, x, y, c);
    }
  }
  return p;
}

}  // namespace kv::skinart
