// Figures for the graphics layer: texture upload against a plain copy,
// a batch of sprites, and picture decoding against the bare decoders.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/CIViewer.h"
#include "media/CLens.h"
#include "media/ViewMode.h"
#include "platform/gfx/GraphicsDevice.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/SpriteBatch.h"
#include "platform/imagefile/ImageFile.h"

namespace {

using namespace kv;

constexpr int32_t kVideoW = 3840, kVideoH = 1920;

std::unique_ptr<GraphicsDevice> Device(benchmark::State& state, int32_t w, int32_t h) {
  std::string error;
  auto device = GraphicsDevice::CreateHeadless(w, h, &error);
  if (!device) state.SkipWithError(("no headless device: " + error).c_str());
  return device;
}

// One changed video frame: written through Lock, drawn (which uploads it),
// and waited for by reading back a tiny frame.
void BM_TextureUploadVideoFrame(benchmark::State& state) {
  auto device = Device(state, 16, 16);
  if (!device) return;
  auto tex = Texture::Create(kVideoW, kVideoH, TextureFormat::A8R8G8B8);
  SpriteBatch sprites(*device);
  std::vector<uint8_t> frame;
  device->BeginScene();
  uint8_t value = 0;
  for (auto _ : state) {
    LockedRect lr;
    tex->Lock(lr);
    static_cast<uint8_t*>(lr.bits)[0] = ++value;  // the contents changed
    tex->Unlock();
    sprites.Begin();
    sprites.SetTransform(MatrixScaling(16.0f / kVideoW, 16.0f / kVideoH, 1));
    sprites.Draw(tex.get(), nullptr, 0xFFFFFFFF);
    sprites.End();
    device->ReadPixels(frame);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kVideoW} * kVideoH * 4);
}
BENCHMARK(BM_TextureUploadVideoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyVideoFrame(benchmark::State& state) {
  std::vector<uint8_t> a(size_t{kVideoW} * kVideoH * 4, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_MemcpyVideoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panorama's share of a frame: a 1280 x 640 view filled through a
// perspective quad (as the sphere fills it) from a 3840 x 1920 video frame,
// finished on the card. Variants: arg 0 planar (the decoder's Y, U, V
// planes, turned into RGB per pixel), 1 texels (RGBA, the cheapest
// textured fill), 2 untextured; arg 1: depth test on (1) or off (0). The
// floor beside them: the same view cleared (BM_ViewClear).
constexpr int32_t kViewW = 1280, kViewH = 640;

void BM_ViewFill(benchmark::State& state) {
  auto device = Device(state, kViewW, kViewH);
  if (!device) return;
  const int kind = static_cast<int>(state.range(0));
  std::unique_ptr<Texture> tex;
  if (kind == 0) tex = Texture::Create(kVideoW, kVideoH, TextureFormat::I420);
  if (kind == 1) tex = Texture::Create(kVideoW, kVideoH, TextureFormat::X8R8G8B8);
  auto buffer = device->CreateVertexBuffer(4 * sizeof(Vertex));
  void* bytes = nullptr;
  buffer->Lock(0, 0, &bytes);
  // A quad at z = 1 wider than the 90 degree view: it covers every pixel.
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  const Vertex quad[4] = {{-2.5f, 1.5f, 1, kWhite, 0, 0},
                          {2.5f, 1.5f, 1, kWhite, 1, 0},
                          {-2.5f, -1.5f, 1, kWhite, 0, 1},
                          {2.5f, -1.5f, 1, kWhite, 1, 1}};
  std::memcpy(bytes, quad, sizeof(quad));
  buffer->Unlock();
  device->SetTransform(TransformState::View, MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}));
  device->SetTransform(TransformState::Projection,
                       MatrixPerspectiveFovLH(1.5708f, 2.0f, 1.0f, 2000.0f));
  device->SetStreamSource(buffer.get());
  device->SetTexture(0, tex.get());
  device->SetSamplerFilter(Filter::Linear, Filter::Linear, Filter::Linear);
  device->SetCullMode(CullMode::None);
  device->SetZEnable(state.range(1) != 0);
  device->BeginScene();
  for (auto _ : state) {
    device->Clear(kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    device->Finish();
  }
  device->EndScene();
  state.SetItemsProcessed(state.iterations() * int64_t{kViewW} * kViewH);
}
BENCHMARK(BM_ViewFill)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"kind", "depth"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The viewer's whole sphere (the 128 x 129 strip) drawn from a planar
// 3840 x 1920 frame into the same 1280 x 640 view, finished on the card, in
// each view mode (arg mode: 0 normal, 1 little planet, 2 fisheye; arg fov:
// the field of view, the wider modes' first ones): what the vertex stage's
// own projection costs against the matrices' perspective. Every case covers
// every pixel but the fisheye, whose 180 degrees of height leave the far
// sides of a 2:1 view black. The normal view at 150 degrees shows how much
// of the cost is the part of the sphere in view (its triangles and the
// spread of the texels read) rather than the projection.
void BM_SphereView(benchmark::State& state) {
  auto device = Device(state, kViewW, kViewH);
  if (!device) return;
  auto tex = Texture::Create(kVideoW, kVideoH, TextureFormat::I420);
  CLens lens;
  SphereMeshLayout layout;
  layout.kind = SphereMeshLayout::kRectangular;
  layout.az0 = -3.14159265358979;
  layout.az1 = 3.14159265358979;
  layout.el0 = -1.5707963267949;
  layout.el1 = 1.5707963267949;
  layout.radius = 32;
  layout.resolution = 128;
  layout.width = kVideoW;
  layout.height = kVideoH;
  CIViewer viewer;
  if (!viewer.SetupScene(device.get(), &lens, layout)) {
    state.SkipWithError("no sphere");
    return;
  }
  viewer.SetViewMode(static_cast<ViewMode>(state.range(0)));
  viewer.SetFov(static_cast<double>(state.range(1)));
  viewer.SetFrameTexture(tex.get());
  device->BeginScene();
  for (auto _ : state) {
    device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    viewer.RenderView({0, 0, kViewW, kViewH});
    device->Finish();
  }
  device->EndScene();
  viewer.SetFrameTexture(nullptr);
  state.SetItemsProcessed(state.iterations() * int64_t{kViewW} * kViewH);
}
BENCHMARK(BM_SphereView)
    ->Args({0, 70})
    ->Args({0, 150})
    ->Args({1, 200})
    ->Args({2, 180})
    ->ArgNames({"mode", "fov"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// arg: 1 colour and depth, 0 colour only.
void BM_ViewClear(benchmark::State& state) {
  auto device = Device(state, kViewW, kViewH);
  if (!device) return;
  const uint32_t flags = state.range(0) != 0 ? kClearTarget | kClearZBuffer : kClearTarget;
  device->BeginScene();
  for (auto _ : state) {
    device->Clear(flags, 0xFF000000, 1.0f, 0);
    device->Finish();
  }
  device->EndScene();
  state.SetItemsProcessed(state.iterations() * int64_t{kViewW} * kViewH);
}
BENCHMARK(BM_ViewClear)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("depth")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1,000 small sprites of one texture in one batch, finished on the card.
void BM_SpriteBatch1000(benchmark::State& state) {
  auto device = Device(state, 512, 512);
  if (!device) return;
  auto tex = Texture::Create(32, 32);
  SpriteBatch sprites(*device);
  std::vector<uint8_t> frame;
  device->BeginScene();
  for (auto _ : state) {
    device->Clear(kClearTarget, 0xFF000000, 1.0f, 0);
    sprites.Begin();
    for (int i = 0; i < 1000; ++i) {
      const Vector3 at{static_cast<float>((i * 37) % 480), static_cast<float>((i * 53) % 480), 0};
      sprites.Draw(tex.get(), nullptr, nullptr, &at, 0xFFFFFFFF);
    }
    sprites.End();
    device->ReadPixels(frame);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SpriteBatch1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 2048x1024 picture with detail (smooth gradients and a fine pattern).
std::vector<uint8_t> PictureFile(ImageFileFormat format) {
  auto tex = Texture::Create(2048, 1024);
  LockedRect lr;
  tex->Lock(lr);
  for (int32_t y = 0; y < 1024; ++y) {
    auto* row = static_cast<uint8_t*>(lr.bits) + y * lr.pitch;
    for (int32_t x = 0; x < 2048; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(x / 8);
      row[x * 4 + 1] = static_cast<uint8_t>(y / 4);
      row[x * 4 + 2] = static_cast<uint8_t>(128 + 127 * std::sin(x * 0.05) * std::cos(y * 0.07));
      row[x * 4 + 3] = 255;
    }
  }
  tex->Unlock();
  std::vector<uint8_t> bytes;
  ImageFile::SaveToMemory(*tex, format, bytes);
  return bytes;
}

void LoadThroughImageFile(benchmark::State& state, ImageFileFormat format) {
  const std::vector<uint8_t> file = PictureFile(format);
  for (auto _ : state) {
    auto tex = ImageFile::LoadFromMemory(file.data(), file.size());
    if (!tex) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(tex.get());
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 1024);
}

void BM_LoadPng2048(benchmark::State& state) { LoadThroughImageFile(state, ImageFileFormat::Png); }
void BM_LoadJpeg2048(benchmark::State& state) { LoadThroughImageFile(state, ImageFileFormat::Jpg); }
BENCHMARK(BM_LoadPng2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg2048)->Unit(benchmark::kMillisecond);

void BM_BareLibpng2048(benchmark::State& state) {
  const std::vector<uint8_t> file = PictureFile(ImageFileFormat::Png);
  std::vector<uint8_t> pixels(size_t{2048} * 1024 * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 1024);
}
BENCHMARK(BM_BareLibpng2048)->Unit(benchmark::kMillisecond);

void BM_BareLibjpeg2048(benchmark::State& state) {
  const std::vector<uint8_t> file = PictureFile(ImageFileFormat::Jpg);
  std::vector<uint8_t> pixels(size_t{2048} * 1024 * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + size_t{cinfo.output_scanline} * 2048 * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 1024);
}
BENCHMARK(BM_BareLibjpeg2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
