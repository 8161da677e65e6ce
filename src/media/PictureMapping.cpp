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
using CubeLayout = CubeFace[6];

// Right, left, up / down, front, back (see the header).
constexpr CubeFace kFaces[6] = {
    {0, 0, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},  // right
    {1, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // left
    {2, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    // up: its top ahead
    {0, 1, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},  // down: its top behind
    {1, 1, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // front
    {2, 1, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   // back
};

// The equi-angular cubemap's 3 x 2 grid: left, front, right upright in the
// first row; down, back, up in the second, each turned a quarter (its
// picture's right pointing behind, up and ahead, its top to the right).
constexpr CubeFace kEacFaces[6] = {
    {0, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},     // left
    {1, 0, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},    // front
    {2, 0, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},   // right
    {0, 1, {0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},  // down
    {1, 1, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // back
    {2, 1, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},    // up
};

// A cube's six faces. `equiAngular`: the picture's columns and rows are
// spread evenly over the angle across a face (45 degrees each side of its
// middle) rather than over the face's plane.
bool BuildCube(const PictureMapping& m, std::vector<Vertex>& out, int32_t steps,
               const CubeLayout& faces, bool equiAngular) {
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
  const auto plane = [equiAngular](double s) {
    return equiAngular ? std::tan(s * 45.0 * kDegrees) : s;
  };
  for (const CubeFace& face : faces) {
    AddGrid(out, steps, steps, [&](int32_t i, int32_t j) {
      const double sa = 1.0 - 2.0 * j / steps;   // the picture: right (+1) to left (-1)
      const double sb = -1.0 + 2.0 * i / steps;  // bottom (-1) to top (+1)
      const double a = plane(sa), b = plane(sb);
      const Direction at{face.centre.x + a * face.right.x + b * face.up.x,
                         face.centre.y + a * face.right.y + b * face.up.y,
                         face.centre.z + a * face.right.z + b * face.up.z};
      const double px = face.column * faceW + insetX + (sa + 1.0) / 2.0 * (faceW - 2 * insetX);
      const double py = face.row * faceH + insetY + (1.0 - sb) / 2.0 * (faceH - 2 * insetY);
      return MakeVertex(pose, at, kCubeHalf, c.left + px / m.width, c.top + py / m.height);
    });
  }
  return true;
}

// One circular picture of an equidistant lens (the angle from its axis grows
// evenly with the distance from the circle's centre; the circle's edge lies
// at half the lens's field of view), drawn out to `reach` degrees from the
// axis. `cell` is the circle's square in the decoded picture, pixels.
struct Lens {
  Direction axis, right, up;  // the picture's middle, right and top, as seen from inside
  double left, top, side;     // the circle's square
};

void AddLens(const PictureMapping& m, const Pose& pose, const Lens& lens, double reach,
             int32_t rings, int32_t sectors, std::vector<Vertex>& out) {
  const PictureCrop& c = m.crop;
  const double radius = lens.side / 2.0;
  // A pixel inside the circle's edge, so that filtering never blends the
  // black around it in.
  const double usable = std::max(0.0, radius - 1.0);
  const double half = m.lensFov / 2.0;
  AddGrid(out, rings, sectors, [&](int32_t i, int32_t j) {
    const double theta = reach * i / rings;             // from the axis, degrees
    const double phi = 360.0 * j / sectors * kDegrees;  // counterclockwise from the right
    const double st = std::sin(theta * kDegrees), ct = std::cos(theta * kDegrees);
    const Direction at{
        ct * lens.axis.x + st * (std::cos(phi) * lens.right.x + std::sin(phi) * lens.up.x),
        ct * lens.axis.y + st * (std::cos(phi) * lens.right.y + std::sin(phi) * lens.up.y),
        ct * lens.axis.z + st * (std::cos(phi) * lens.right.z + std::sin(phi) * lens.up.z)};
    const double r = std::min(usable, theta / half * radius);
    const double px = lens.left + radius + r * std::cos(phi);
    const double py = lens.top + radius - r * std::sin(phi);
    return MakeVertex(pose, at, kRadius, c.left + px / m.width, c.top + py / m.height);
  });
}

// One lens ahead (Fisheye) or two back to back, the back lens's picture on
// the left half and the front lens's on the right (DualFisheye), each cut at
// the plane between them.
bool BuildFisheye(const PictureMapping& m, std::vector<Vertex>& out, int32_t columns) {
  const PictureCrop& c = m.crop;
  const double eyeW = m.width * (c.right - c.left), eyeH = m.height * (c.bottom - c.top);
  const bool dual = m.shape == PictureMapping::Shape::DualFisheye;
  const double cellW = dual ? eyeW / 2.0 : eyeW;
  const double side = std::min(cellW, eyeH);
  const double lowest = dual ? 180.0 : 1.0;
  if (!(m.width > 0 && m.height > 0 && side >= 4.0 && m.lensFov >= lowest && m.lensFov <= 360.0))
    return false;
  const Pose pose(m.yaw, m.pitch, m.roll);
  const int32_t sectors = std::max<int32_t>(8, columns);
  const double top = m.height * c.top + (eyeH - side) / 2.0;
  const double leftEdge = m.width * c.left;
  const Lens front{{1, 0, 0}, {0, 0, -1},
                   {0, 1, 0}, leftEdge + (dual ? cellW : 0.0) + (cellW - side) / 2.0,
                   top,       side};
  const double reach = dual ? 90.0 : std::min(180.0, m.lensFov / 2.0);
  const int32_t rings = std::max<int32_t>(4, static_cast<int32_t>(columns / 4 * reach / 90.0));
  AddLens(m, pose, front, reach, rings, sectors, out);
  if (dual) {
    const Lens back{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, leftEdge + (cellW - side) / 2.0, top, side};
    AddLens(m, pose, back, reach, rings, sectors, out);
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
  if (ok) {
    switch (mapping.shape) {
      case PictureMapping::Shape::Equirectangular:
        ok = BuildEquirectangular(mapping, out, columns);
        break;
      case PictureMapping::Shape::Cubemap:
        ok = BuildCube(mapping, out, faceSteps, kFaces, false);
        break;
      case PictureMapping::Shape::EquiAngularCubemap:
        ok = BuildCube(mapping, out, faceSteps, kEacFaces, true);
        break;
      case PictureMapping::Shape::Fisheye:
      case PictureMapping::Shape::DualFisheye:
        ok = BuildFisheye(mapping, out, columns);
        break;
    }
  }
  if (!ok) out.clear();
  return ok;
}

}  // namespace kv
