// The graphics device's shader sources (GLSL 3.30 core). Internal to the
// graphics layer.
//
// One vertex shader for everything drawn: position through uTransform (the
// row-vector convention uploaded as is), colour and texture coordinate passed
// on, the latter through uTexTransform when uTexTransformOn is set. With
// uProjection set, uTransform stops in view space and the shader projects
// the direction itself (VertexProjection.h), writing gl_ClipDistance[0].
//
// One fragment shader body, compiled in three kinds by prefixing
// "#version 330 core\n#define KIND n\n": 0 vertex colour only, 1 texels,
// 2 planar Y, U, V turned into RGB with uYuv.
#pragma once

namespace kv {

extern const char* const kVertexShader;
extern const char* const kFragmentShaderBody;

}  // namespace kv
