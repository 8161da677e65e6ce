/*
 * Holds the GLSL text that places vertices and colours fragments, as two constant strings. The
 * vertex string is complete, while the fragment string needs its version line and KIND put in
 * front before it can compile. The two stages meet in vColour and vTexCoord, whose names and types
 * must agree in both strings for the program to link. Attribute locations 0, 1 and 2 are fixed
 * here, so the vertex layout must feed them in that order.
 */
#include "platform/gfx/Shaders.h"

namespace kv {

// GLSL reads the uploaded rows as columns, so matrix * vector here equals the row-vector product v
// * M. At the near plane clip.z is 0 and becomes -w; at the far plane it is w and stays w. In the
// other projections a direction 90 degrees off axis lands at radius 2 (stereographic) or about
// 1.571 (equidistant), before scaling. The 1e-6 limits prevent division by zero straight behind
// and straight ahead. Texture coordinates enter as (u, v, 1, 0), so the third column carries their
// offset.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uTransform;     // world * view (* projection with the matrices), row-vector convention uploaded as is
uniform mat4 uTexTransform;
uniform int uTexTransformOn;
uniform int uProjection;       // 0 the matrices, 1 stereographic, 2 equidistant
uniform vec3 uProjectionScale;  // x and y per unit of radius; z: cos of the widest angle drawn
out vec4 vColour;
out vec2 vTexCoord;
void main() {
  vec4 clip = uTransform * vec4(aPosition, 1.0);
  if (uProjection == 0) {
    clip.z = 2.0 * clip.z - clip.w;  // depth 0..w onto -w..w
    gl_ClipDistance[0] = 1.0;
  } else {
    // clip.xyz lies in view space: the direction from the eye, +z ahead.
    vec3 d = normalize(clip.xyz);
    float side = length(d.xy);  // sin of the angle from the axis
    float perSide = uProjection == 1 ? 2.0 / max(1.0 + d.z, 1e-6)
                                     : (side > 1e-6 ? atan(side, d.z) / side : 1.0);
    clip = vec4(d.xy * perSide * uProjectionScale.xy, 0.0, 1.0);
    gl_ClipDistance[0] = d.z - uProjectionScale.z;  // beyond the widest angle: clipped
  }
  gl_Position = clip;
  vColour = aColour;
  vTexCoord = aTexCoord;
  if (uTexTransformOn != 0) {
    vTexCoord = (uTexTransform * vec4(aTexCoord, 1.0, 0.0)).xy;
  }
}
)";

// One fragment shader, built in three kinds (KIND 0: vertex colour only;
// 1: texels; 2: planar Y, U, V turned into RGB) rather than one with
// branches on uniforms: a software rasteriser runs every side of such a
// branch for every pixel.
const char* const kFragmentShaderBody = R"(
in vec4 vColour;
in vec2 vTexCoord;
uniform sampler2D uTexture;   // texels, or the Y plane of a planar texture
uniform sampler2D uTextureU;  // planar: the U and V planes (half size)
uniform sampler2D uTextureV;
uniform vec4 uYuv;  // planar: V into R, U into G, V into G, U into B
out vec4 fragColour;
void main() {
#if KIND == 0
  fragColour = vColour;
#elif KIND == 1
  fragColour = vColour * texture(uTexture, vTexCoord);
#else
  // Limited range: Y 16..235, U and V 16..240 around 128.
  float y = (texture(uTexture, vTexCoord).r - 16.0 / 255.0) * (255.0 / 219.0);
  float u = (texture(uTextureU, vTexCoord).r - 128.0 / 255.0) * (255.0 / 224.0);
  float v = (texture(uTextureV, vTexCoord).r - 128.0 / 255.0) * (255.0 / 224.0);
  vec3 rgb = vec3(y + uYuv.x * v, y - uYuv.y * u - uYuv.z * v, y + uYuv.w * u);
  fragColour = vColour * vec4(clamp(rgb, 0.0, 1.0), 1.0);
#endif
}
)";

}  // namespace kv
