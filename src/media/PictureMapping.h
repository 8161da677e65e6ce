// PictureMapping: how a picture that carries its own projection (a video
// file opened on its own, not a scene of a package) lies on the viewing
// sphere. A scene made in memory holds one; scenes read from packages use
// their stored lens and codes instead.
//
// Directions are yaw (degrees to the right of straight ahead) and pitch
// (degrees up). Straight ahead is the centre of a whole equirectangular
// picture, as cameras write it. The picture lies on the sphere turned by the
// file's pose (yaw, pitch, roll), so that straight ahead of the world is
// where the viewer looks at heading 0, tilt 0 (ViewHeading.h: pan 0).
//
//  - Equirectangular: the picture spans yawLeft..yawRight across and
//    pitchTop..pitchBottom down; the rest of the sphere stays black.
//  - Cubemap: six square faces in a 3 x 2 grid, row one right, left, up,
//    row two down, front, back; the side faces stand upright, the top of
//    the up face points ahead and the top of the down face behind. Each
//    face may carry `cubePadding` pixels of border that are not drawn.
//  - EquiAngularCubemap: six faces in a 3 x 2 grid, row one left, front,
//    right (upright), row two down, back, up (each turned: the picture's
//    right points behind, up and ahead, its top to the right), their
//    columns and rows spread evenly over the angle rather than the face's
//    plane: the layout streaming sites use.
//  - Fisheye: one circular picture of an equidistant lens looking ahead,
//    the circle's edge at half of `lensFov` from its middle; the rest of the
//    sphere stays black.
//  - DualFisheye: two such pictures side by side, the lens looking behind on
//    the left, the lens looking ahead on the right, each drawn up to the
//    plane between them.
//
// Only the `crop` part of the decoded picture is used: one eye of a
// stereo pair (the top half of a top-bottom pair, the left half of a
// side-by-side one).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/VertexBuffer.h"

namespace kv {

struct PictureCrop {
  double left = 0.0, top = 0.0, right = 1.0, bottom = 1.0;  // fractions of the picture
};

struct PictureMapping {
  enum class Shape { Equirectangular, Cubemap, EquiAngularCubemap, Fisheye, DualFisheye };
  Shape shape = Shape::Equirectangular;
  double yawLeft = -180.0, yawRight = 180.0;  // equirectangular span, degrees
  double pitchTop = 90.0, pitchBottom = -90.0;
  int32_t cubePadding = 0;  // pixels, each side of each face
  double lensFov = 180.0;   // a fisheye lens's field of view, degrees
  // The file's pose, degrees, applied in the order roll, pitch, yaw about
  // the world's forward, right and up axes: a positive yaw moves what lies
  // ahead in the picture to the right, a positive pitch moves it up, a
  // positive roll tilts it clockwise as the viewer sees it.
  double yaw = 0.0, pitch = 0.0, roll = 0.0;
  PictureCrop crop;
  // The decoded picture's size in pixels (for the cube's padding and for
  // keeping every face's samples inside its own face).
  int32_t width = 0, height = 0;
};

// The triangle strip of a mapped picture (radius 32, `columns` steps around
// an equirectangular span, `faceSteps` squares along each cube face's side),
// with texture coordinates into the decoded picture. False (out cleared)
// for an unusable mapping: a pose that is not a number, a span that is
// empty or larger than the sphere,
// a crop outside the picture or empty, a cubemap whose faces (after
// padding) have no pixels, a fisheye without pixels or whose field of view
// is above 360 degrees (below 180 for a dual fisheye, which would leave a
// gap between its lenses).
bool BuildMappedMesh(const PictureMapping& mapping, std::vector<Vertex>& out, int32_t columns = 128,
                     int32_t faceSteps = 16);

}  // namespace kv
