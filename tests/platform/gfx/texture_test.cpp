/*
 * Checks how textures store, lock and lend pixels, and how a device scales one texture into
 * another. The texture tests use Texture alone: they write or lend bytes, lock again and compare
 * what comes back, so pixel access is tested without a device. The StretchRect tests share a
 * fixture that makes a small headless device; they fill a source from 32-bit words, stretch it and
 * compare the target's words. Each successful Lock is paired with an Unlock on the same thread,
 * because a lock belongs to the thread that took it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gfx/GraphicsDevice.h"
#include "platform/imagefile/Texture.h"
#include "support/HeadlessDevice.h"

namespace kv {
namespace {

using test::FromWords;
using test::Words;

// Three pixels of four bytes need a pitch of at least 12, but rows may be padded, so the second
// row is addressed through the pitch.
TEST(Texture, LockGivesTheLevelAsBgraRowsAndKeepsWhatWasWritten) {
  auto tex = Texture::Create(3, 2);
  ASSERT_NE(tex, nullptr);
  const TextureDesc desc = tex->GetDesc();
  EXPECT_EQ(desc.format, TextureFormat::A8R8G8B8);
  LockedRect lr;
  ASSERT_TRUE(tex->Lock(lr));
  EXPECT_GE(lr.pitch, 12);
  auto* bytes = static_cast<uint8_t*>(lr.bits);
  EXPECT_EQ(bytes[lr.pitch + 11], 0);  // new textures are transparent black
  const uint32_t argb = 0x11223344;
  std::memcpy(bytes + lr.pitch + 8, &argb, 4);  // last pixel of the second row
  ASSERT_TRUE(tex->Unlock());
  ASSERT_TRUE(tex->Lock(lr, kLockReadOnly));
  bytes = static_cast<uint8_t*>(lr.bits);
  EXPECT_EQ(bytes[lr.pitch + 8], 0x44);   // B
  EXPECT_EQ(bytes[lr.pitch + 9], 0x33);   // G
  EXPECT_EQ(bytes[lr.pitch + 10], 0x22);  // R
  EXPECT_EQ(bytes[lr.pitch + 11], 0x11);  // A
  tex->Unlock();
}

TEST(Texture, LockIsExclusiveAcrossThreadsAndNotReentrant) {
  auto tex = Texture::Create(1, 1);
  LockedRect lr;
  EXPECT_FALSE(tex->Unlock());
  ASSERT_TRUE(tex->Lock(lr));
  EXPECT_FALSE(tex->Lock(lr));  // same thread again
  std::atomic<bool> released{false};
  bool otherSawRelease = false;
  std::thread other([&] {
    LockedRect mine;
    EXPECT_FALSE(tex->Unlock());  // not this thread's lock
    ASSERT_TRUE(tex->Lock(mine));
    otherSawRelease = released.load();
    tex->Unlock();
  });
  // Gives the other thread a chance to reach its blocking Lock; the test holds whichever thread
  // runs first.
  std::this_thread::yield();
  // Must be set before Unlock: the other thread reads it once it holds the lock, so a false there
  // would mean both held it at once.
  released = true;
  tex->Unlock();
  other.join();
  EXPECT_TRUE(otherSawRelease);
}

TEST(Texture, APlanarTextureShowingLentPlanesHoldsNoPixelsOfItsOwn) {
  auto tex = Texture::Create(4, 2, TextureFormat::I420);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->OwnPixelBytes(), 0u);  // nothing until something needs it
  auto planes = std::make_shared<std::vector<uint8_t>>(8 + 2 + 2);
  // Bytes count up from 40 across the planes: Y is 40 to 47, U 48 and 49, V 50 and 51, so a value
  // tells which plane and position it came from.
  for (size_t i = 0; i < planes->size(); ++i) (*planes)[i] = static_cast<uint8_t>(40 + i);
  const uint8_t* const shown[3] = {planes->data(), planes->data() + 8, planes->data() + 10};
  const int32_t pitches[3] = {4, 2, 2};
  ASSERT_TRUE(tex->ShowPlanes(planes, shown, pitches));
  LockedRect lr;
  ASSERT_TRUE(tex->Lock(lr, kLockReadOnly));  // reads the lent planes
  // The same address, not just equal bytes, shows that reading makes no copy.
  EXPECT_EQ(lr.bits, shown[0]);
  ASSERT_TRUE(tex->Unlock());
  EXPECT_EQ(tex->OwnPixelBytes(), 0u);
  // A writer gets a copy of its own, holding what was shown.
  ASSERT_TRUE(tex->Lock(lr));
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[7], 47);
  EXPECT_EQ(static_cast<uint8_t*>(lr.vBits)[1], 51);
  ASSERT_TRUE(tex->Unlock());
  EXPECT_EQ(tex->OwnPixelBytes(), 12u);
  // Never shown, never written: the first lock gives black (Y 16, U and V 128).
  auto fresh = Texture::Create(2, 2, TextureFormat::I420);
  ASSERT_TRUE(fresh->Lock(lr, kLockReadOnly));
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[3], 16);
  EXPECT_EQ(static_cast<uint8_t*>(lr.uBits)[0], 128);
  ASSERT_TRUE(fresh->Unlock());
}

TEST(Texture, CreationRefusesBadSizes) {
  // Zero, negative and one past the largest side.
  for (auto [w, h] : {std::pair{0, 1}, std::pair{1, -5}, std::pair{Texture::kMaxSide + 1, 1}})
    EXPECT_EQ(Texture::Create(w, h), nullptr) << w << "x" << h;
  EXPECT_NE(Texture::Create(1, 1, TextureFormat::X8B8G8R8), nullptr);
}

class StretchRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    device_ = test::MakeHeadlessDevice(4, 4, &reason);
    if (!device_) KV_DEVICE_MISSING(reason);
  }
  std::unique_ptr<GraphicsDevice> device_;
};

TEST_F(StretchRectTest, PointAndNoneRepeatTexels) {
  auto src = FromWords(2, 2, {1, 2, 3, 4});
  // A new target for each filter, so the second pass cannot succeed on the first one's result.
  for (Filter filter : {Filter::Point, Filter::None}) {
    auto dst = Texture::Create(4, 4);
    ASSERT_TRUE(device_->StretchRect(src.get(), nullptr, dst.get(), nullptr, filter));
    EXPECT_EQ(Words(*dst), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  }
}

TEST_F(StretchRectTest, LinearInterpolatesBetweenTexelCentres) {
  auto src = FromWords(2, 1, {0xFF000000, 0xFFFFFFFF});
  auto dst = Texture::Create(4, 1);
  ASSERT_TRUE(device_->StretchRect(src.get(), nullptr, dst.get(), nullptr, Filter::Linear));
  const std::vector<uint32_t> out = Words(*dst);
  // Target centres fall at source positions -0.25, 0.25, 0.75 and 1.25; the outer two clamp to the
  // end texels, the inner ones give 63.75 and 191.25, rounded.
  const uint8_t expected[4] = {0, 64, 191, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[static_cast<size_t>(i)] & 0xFF, expected[i]) << i;
    EXPECT_EQ(out[static_cast<size_t>(i)] >> 24, 0xFFu) << i;
  }
}

TEST_F(StretchRectTest, RectanglesLimitSourceAndTarget) {
  auto src = FromWords(3, 1, {7, 8, 9});
  auto dst = FromWords(3, 2, {0, 0, 0, 0, 0, 0});
  // Right and bottom are exclusive: the single texel 8 fills columns 1 and 2 of the second row,
  // and the zeros around it must survive.
  const Rect from{1, 0, 2, 1}, to{1, 1, 3, 2};
  ASSERT_TRUE(device_->StretchRect(src.get(), &from, dst.get(), &to, Filter::Point));
  EXPECT_EQ(Words(*dst), (std::vector<uint32_t>{0, 0, 0, 0, 8, 8}));
}

TEST_F(StretchRectTest, RefusesWhatCannotBeCopied) {
  auto a = Texture::Create(4, 4), b = Texture::Create(4, 4);
  // In a 4 x 4 texture the first passes the right edge (5), the second has no width and the third
  // starts left of column 0.
  const Rect outside{2, 2, 5, 4}, empty{1, 1, 1, 3}, negative{-1, 0, 2, 2};
  EXPECT_FALSE(device_->StretchRect(a.get(), nullptr, a.get(), nullptr, Filter::Point));
  EXPECT_FALSE(device_->StretchRect(nullptr, nullptr, b.get(), nullptr, Filter::Point));
  EXPECT_FALSE(device_->StretchRect(a.get(), nullptr, nullptr, nullptr, Filter::Point));
  for (const Rect& r : {outside, empty, negative}) {
    EXPECT_FALSE(device_->StretchRect(a.get(), &r, b.get(), nullptr, Filter::Linear));
    EXPECT_FALSE(device_->StretchRect(a.get(), nullptr, b.get(), &r, Filter::Linear));
  }
}

}  // namespace
}  // namespace kv
