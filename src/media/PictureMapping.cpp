#include "media/PictureMapping.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kv {

namespace {

constexpr double kRadius = 32.0;
constexpr double kCubeHalf = 24.0;  // the cube's faces lie inside the sphere's radius
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A direction in the picture's own frame: x ahead, y up, z to the left.
struct Direction {
  double x, y, z;
};

Direction FromYawPitch(double yaw, double pitch) {
  return {std::cos(pitch) * std::cos(yaw), std::sin(pitch), -std::cos(pitch) * std::sin(yaw)};
}

// The file's pose as a rotation of the picture's frame, in the order the
// spherical-video metadata gives it: roll about the forward axis first, then
// pitch about the right axis, then yaw about the up axis (R = yaw * pitch *
// roll). A positive yaw moves what lies ahead to the right, a positive pitch
// moves it up, a positive roll tilts it to the right (clockwise as seen).
class Pose {
 public:
  Pose(double yaw, double pitch, double roll)
      : cy_(std::cos(yaw * kDegrees)),
        sy_(std::sin(yaw * kDegrees)),
        cp_(std::cos(pitch * kDegrees)),
        sp_(std::sin(pitch * kDegrees)),
        cr_(std::cos(roll * kDegrees)),
        sr_(std::sin(roll * kDegrees)) {}

  // The viewer's world: ahead (pan 0, tilt 0) is +z, right is +x, up is +y.
  Direction ToWorld(const Direction& d) const {
    double ahead = d.x, right = -d.z, up = d.y;
    // roll: the top leans to the right
    const double r1 = right * cr_ + up * sr_, u1 = -right * sr_ + up * cr_;
    right = r1;
    up = u1;
    // pitch: what lies ahead rises
    const double a2 = ahead * cp_ - up * sp_, u2 = ahead * sp_ + up * cp_;
    ahead = a2;
    up = u2;
    // yaw: what lies ahead moves to the right
    const double a3 = ahead * cy_ - right * sy_, r3 = ahead * sy_ + right * cy_;
    return {r3, up, a3};
  }

 private:
  double cy_, sy_, cp_, sp_, cr_, sr_;
};

// Appends a grid as strip bands, column by column toward the left (as the
// whole sphere's strip runs, so that its triangles face the viewer the same
// way), each band joined to what came before by repeated vertices.
// vertexAt(i, j): ring i (0 = bottom), column j (0 = rightmost).
void AddGrid(std::vector<Vertex>& out, int32_t rings, int32_t columns,
             const std::function<Vertex(int32_t, int32_t)>& vertexAt) {
  for (int32_t i = 0; i < rings; ++i) {
    const Vertex first = vertexAt(i, 0);
    if (!out.empty()) {
      out.push_back(out.back());
      out.push_back(first);
    }
    for (int32_t j = 0; j <= columns; ++j) {
      out.push_back(j == 0 ? first : vertexAt(i, j));
      out.push_back(vertexAt(i + 1, j));
    }
  }
}

Vertex MakeVertex(const Pose& pose, const Direction& picture, double scale, double u, double v) {
  const Direction at = pose.ToWorld(picture);
  Vertex vertex;
  vertex.x = static_cast<float>(at.x * scale);
  vertex.y = static_cast<float>(at.y * scale);
  vertex.z = static_cast<float>(at.z * scale);
  vertex.diffuse = kWhite;
  vertex.u = static_cast<float>(u);
  vertex.v = static_cast<float>(v);
  return vertex;
}

bool UsableCrop(const PictureCrop& c) {
  return std::isfinite(c.left) && std::isfinite(c.right) && std::isfinite(c.top) &&
         std::isfinite(c.bottom) && 0.0 <= c.left && c.left < c.right && c.right <= 1.0 &&
         0.0 <= c.top && c.top < c.bottom && c.bottom <= 1.0;
}

bool BuildEquirectangular(const PictureMapping& m, std::vector<Vertex>& out, int32_t columns) {
  const double across = m.yawRight - m.yawLeft, down = m.pitchTop - m.pitchBottom;
  if (!(across > 0.0 && across <= 360.0 && down > 0.0 && m.pitchTop <= 90.0 &&
        m.pitchBottom >= -90.0))
    return false;
  const int32_t steps = std::max<int32_t>(2, static_cast<int32_t>(columns * across / 360.0));
  const int32_t rings = std::max<int32_t>(2, static_cast<int32_t>(columns / 2 * down / 180.0));
  // The edges keep a pixel in (half a colour sample of a 4:2:0 picture),
  // so that filtering never wraps around to the far edge or reaches the
  // other eye; only a whole picture around a whole circle joins its left
  // and right edges.
  PictureCrop c = m.crop;
  const bool joined = across >= 360.0 && c.left <= 0.0 && c.right >= 1.0;
  if (m.width > 0 && !joined) {
    c.left += 1.0 / m.width;
    c.right -= 1.0 / m.width;
  }
  if (m.height > 0) {
    c.top += 1.0 / m.height;
    c.bottom -= 1.0 / m.height;
  }
  const Pose pose(m.yaw, m.pitch, m.roll);
  AddGrid(out, rings, steps, [&](int32_t i, int32_t j) {
    const double yaw = m.yawRight - j * across / steps;
    const double pitch = m.pitchBottom + i * down / rings;
    const double u = c.left + (yaw - m.yawLeft) / across * (c.right - c.left);
    const double v = c.top + (m.pitchTop - pitch) / down * (c.bottom - c.top);
    return MakeVertex(pose, FromYawPitch(yaw * kDegrees, pitch * kDegrees), kRadius, u, v);
  });
  return true;
}

struct CubeFace {
  int32_t column, row;          // cell of the 3 x 2 grid
  Direction centre, right, up;  // as seen from inside
};

// Right, left, up / down, front, back (see the header).
constexpr CubeFace kFaces[6] = {
    {0, 0, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},  // right
    {1, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // left
    {2, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    // up: its top ahead
    {0, 1, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},  // down: its top behind
    {1, 1, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // front
    {2, 1, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   // back
};

bool BuildCube(const PictureMapping& m, std::vector<Vertex>& out, int32_t steps) {
  const PictureCrop& c = m.crop;
  // One eye's picture and a face of it, in pixels.
  const double eyeW = m.width * (c.right - c.left), eyeH = m.height * (c.bottom - c.top);
  const double faceW = eyeW / 3.0, faceH = eyeH / 2.0;
  // The face's samples stay a pixel inside its drawn part (half a colour
  // sample of a 4:2:0 picture), so that filtering never reaches into a
  // neighbouring face.
  const double insetX = m.cubePadding + 1.0, insetY = m.cubePadding + 1.0;
  if (!(m.width > 0 && m.height > 0 && m.cubePadding >= 0 && faceW - 2 * insetX > 0.0 &&
        faceH - 2 * insetY > 0.0))
    return false;
  const Pose pose(m.yaw, m.pitch, m.roll);
  for (const CubeFace& face : kFaces) {
    AddGrid(out, steps, steps, [&](int32_t i, int32_t j) {
      const double a = 1.0 - 2.0 * j / steps;   // right (+1) to left (-1)
      const double b = -1.0 + 2.0 * i / steps;  // bottom (-1) to top (+1)
      const Direction at{face.centre.x + a * face.right.x + b * face.up.x,
                         face.centre.y + a * face.right.y + b * face.up.y,
                         face.centre.z + a * face.right.z + b * face.up.z};
      const double px = face.column * faceW + insetX + (a + 1.0) / 2.0 * (faceW - 2 * insetX);
      const double py = face.row * faceH + insetY + (1.0 - b) / 2.0 * (faceH - 2 * insetY);
      return MakeVertex(pose, at, kCubeHalf, c.left + px / m.width, c.top + py / m.height);
    });
  }
  return true;
}

}  // namespace

bool BuildMappedMesh(const PictureMapping& mapping, std::vector<Vertex>& out, int32_t columns,
                     int32_t faceSteps) {
  out.clear();
  const bool posed =
      std::isfinite(mapping.yaw) && std::isfinite(mapping.pitch) && std::isfinite(mapping.roll);
  bool ok = posed && UsableCrop(mapping.crop) && columns >= 2 && columns <= 2048 &&
            faceSteps >= 1 && faceSteps <= 256;
  if (ok)
    ok = mapping.shape == PictureMapping::Shape::Cubemap
             ? BuildCube(mapping, out, faceSteps)
             : BuildEquirectangular(mapping, out, columns);
  if (!ok) out.clear();
  return ok;
}

}  // namespace kv
