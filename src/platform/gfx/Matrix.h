// 4x4 matrices and 3-vectors with the left-handed, row-vector conventions of
// the drawing pipeline: a point is a row vector and is transformed as
// v' = v * M, so M1 * M2 applies M1 first. Translation sits in the fourth row
// (m[3][0..2]). Clip depth after projection runs from 0 (near) to 1 (far).
// Header only; needs no graphics context.
#pragma once

#include <cmath>

namespace kv {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

struct Matrix {
  float m[4][4] = {};  // m[row][column]

  static Matrix Identity() {
    Matrix r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
  }
  bool operator==(const Matrix& o) const {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (m[i][j] != o.m[i][j]) return false;
    return true;
  }
};

// a * b (a applied first).
inline Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}
inline Matrix operator*(const Matrix& a, const Matrix& b) { return MatrixMultiply(a, b); }

// Rotation by `angle` radians about the X axis; looking down +X (left-handed),
// positive angles turn +Y towards +Z.
inline Matrix MatrixRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Matrix::Identity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

// Rotation by `angle` radians about the Y axis; positive angles turn +Z
// towards +X.
inline Matrix MatrixRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Matrix::Identity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

inline Matrix MatrixTranslation(float x, float y, float z) {
  Matrix r = Matrix::Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

inline Matrix MatrixScaling(float x, float y, float z) {
  Matrix r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  r.m[3][3] = 1.0f;
  return r;
}

inline Vector3 Subtract(const Vector3& a, const Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vector3 Normalize(const Vector3& v) {
  const float len = std::sqrt(Dot(v, v));
  if (len == 0.0f) return {};
  return {v.x / len, v.y / len, v.z / len};
}

// Left-handed view matrix: the camera at `eye` looks at `at`; `up` gives the
// upward direction. zaxis = normalize(at - eye), xaxis = normalize(up x zaxis),
// yaxis = zaxis x xaxis; the fourth row holds -dot(axis, eye).
inline Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
  const Vector3 z = Normalize(Subtract(at, eye));
  const Vector3 x = Normalize(Cross(up, z));
  const Vector3 y = Cross(z, x);
  Matrix r;
  r.m[0][0] = x.x;
  r.m[0][1] = y.x;
  r.m[0][2] = z.x;
  r.m[1][0] = x.y;
  r.m[1][1] = y.y;
  r.m[1][2] = z.y;
  r.m[2][0] = x.z;
  r.m[2][1] = y.z;
  r.m[2][2] = z.z;
  r.m[3][0] = -Dot(x, eye);
  r.m[3][1] = -Dot(y, eye);
  r.m[3][2] = -Dot(z, eye);
  r.m[3][3] = 1.0f;
  return r;
}

// Left-handed perspective projection from a vertical field of view `fovY`
// (radians), aspect = width / height, near plane zn and far plane zf:
// yScale = cot(fovY / 2), xScale = yScale / aspect; depth maps zn -> 0 and
// zf -> 1 after division by w (= view-space z).
inline Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  const float xScale = yScale / aspect;
  Matrix r;
  r.m[0][0] = xScale;
  r.m[1][1] = yScale;
  r.m[2][2] = zf / (zf - zn);
  r.m[2][3] = 1.0f;
  r.m[3][2] = -zn * zf / (zf - zn);
  return r;
}

// (x, y, z, 1) * m, without the division by w.
inline Vector4 Transform(const Vector3& v, const Matrix& m) {
  Vector4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  return r;
}

// (x, y, z, 1) * m divided by the resulting w (w == 0 gives the undivided x, y, z).
inline Vector3 TransformCoord(const Vector3& v, const Matrix& m) {
  const Vector4 r = Transform(v, m);
  if (r.w == 0.0f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

}  // namespace kv
