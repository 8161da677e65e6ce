// A frame drawn through a sprite batch on a headless device, for the tests
// of things that draw: the device cleared to opaque black and the batch
// begun on construction; Finish ends both and reads the pixels back.
//
//   test::Canvas canvas(*device);
//   button.Render(&canvas.sprites, 0, 0, 0xFFFFFFFF);
//   const test::Frame frame = canvas.Finish();
#pragma once

#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/SpriteBatch.h"
#include "support/HeadlessDevice.h"

namespace kv::test {

struct Canvas {
  GraphicsDevice& device;
  SpriteBatch sprites;
  explicit Canvas(GraphicsDevice& d) : device(d), sprites(d) {
    device.BeginScene();
    device.Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    sprites.Begin();
  }
  Frame Finish() {
    sprites.End();
    device.EndScene();
    return ReadFrame(device);
  }
};

}  // namespace kv::test
