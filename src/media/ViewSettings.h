// The camera's view limits and motion settings, as a scene stores them and
// as the viewer uses them (the same defaults). A reset is `limits = {}`.
#pragma once

namespace kv {

// Degrees. The pan limits are active only when panMin > 0 or panMax < 360.
struct ViewLimits {
  double panMin = 0.0, panMax = 360.0;
  double tiltMin = -90.0, tiltMax = 90.0;
  double fovMin = 10.0, fovMax = 165.0;
};

// Stored values: the speed accessors of the scene and the viewer take and
// return them multiplied by 500.
struct CameraMotion {
  double dragSpeed = 1.5;    // drags and free motion
  double buttonSpeed = 1.5;  // while a pan or tilt button drives the camera
  double damping = 4.0;      // velocity damping coefficient, 1/second
};

}  // namespace kv
