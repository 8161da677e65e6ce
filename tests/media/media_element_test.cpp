/*
 * Checks the state a media element keeps itself, without opening any media: its defaults, frame
 * image, source path and lock. Image and path are copied in, so the element's state does not
 * depend on what the caller does with the originals. Refused calls return false and leave the
 * stored value in place. The lock works differently: it is shared by pointer, and the element
 * falls back to its own when none is shared.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/CISImage.h"
#include "mediaelement/CIMediaElement.h"
#include "platform/gfx/GraphicsDevice.h"
#include "support/DeviceRequirement.h"

namespace kv {
namespace {

TEST(MediaElementTest, FreshElementHoldsDefaultsAndRefusesPlayback) {
  CIMediaElement e;
  EXPECT_EQ(e.GetPlayState(), CIMediaElement::kPlayStateNone);
  EXPECT_EQ(e.GetDuration(), 0);
  EXPECT_EQ(e.GetPosition(), 0);
  EXPECT_EQ(e.GetMediaKind(), 1);
  EXPECT_EQ(e.GetMediaType(), 0);
  EXPECT_EQ(e.GetFrameImage(), nullptr);
  EXPECT_EQ(e.GetSourcePath(), nullptr);
  EXPECT_EQ(e.GetHostWindow(), nullptr);
  EXPECT_EQ(e.GetDevice(), nullptr);
  // The element has neither a host window nor a device at this point, and without open media each
  // playback call below is refused too.
  EXPECT_FALSE(e.OpenFile(u"clip.mp4"));
  EXPECT_FALSE(e.IsMediaOpen());
  EXPECT_FALSE(e.Play());
  EXPECT_FALSE(e.Pause());
  EXPECT_FALSE(e.Stop());
  EXPECT_FALSE(e.SeekTo(0));
  EXPECT_EQ(e.GetPlayState(), CIMediaElement::kPlayStateNone);  // refusals change nothing
}

TEST(MediaElementTest, SetFrameImageStoresACopyOfValidImagesOnly) {
  auto device = GraphicsDevice::CreateHeadless(16, 16);
  if (!device) KV_DEVICE_MISSING("no headless graphics device");
  CIMediaElement e;
  EXPECT_FALSE(e.SetFrameImage(nullptr));

  // Different width and height, so that swapping them in the copy would show.
  CISImage picture(device.get(), 8, 4);
  ASSERT_TRUE(picture.IsValid());
  ASSERT_TRUE(e.SetFrameImage(&picture));
  CISImage* stored = e.GetFrameImage();
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &picture);  // a copy, owned by the element
  EXPECT_EQ(stored->GetWidth(), 8);
  EXPECT_EQ(stored->GetHeight(), 4);

  // The stored image itself: accepted without a new copy.
  EXPECT_TRUE(e.SetFrameImage(stored));
  // The same pointer proves that the image was not released and copied again; releasing it first
  // would leave the argument dangling.
  EXPECT_EQ(e.GetFrameImage(), stored);

  // An image without pixels (width 0) is refused and the frame image stays.
  CISImage empty(device.get(), 0, 0);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(e.SetFrameImage(&empty));
  EXPECT_EQ(e.GetFrameImage(), stored);

  e.ReleaseFrameImage();
  EXPECT_EQ(e.GetFrameImage(), nullptr);
}

TEST(MediaElementTest, SourcePathKeepsItsOwnCopy) {
  CIMediaElement e;
  EXPECT_FALSE(e.SetSourcePath(nullptr));
  EXPECT_EQ(e.GetSourcePath(), nullptr);
  std::u16string first = u"first.mp4";
  ASSERT_TRUE(e.SetSourcePath(first.c_str()));
  first[0] = u'X';  // the caller's buffer changes; the copy does not
  EXPECT_EQ(std::u16string(e.GetSourcePath()), u"first.mp4");
  ASSERT_TRUE(e.SetSourcePath(u"second.mp4"));
  EXPECT_EQ(std::u16string(e.GetSourcePath()), u"second.mp4");
  // The argument points into the element's own storage, so freeing the old text before copying
  // would read freed memory.
  EXPECT_TRUE(e.SetSourcePath(e.GetSourcePath()));  // its own text: kept
  EXPECT_FALSE(e.SetSourcePath(nullptr));
  EXPECT_EQ(std::u16string(e.GetSourcePath()), u"second.mp4");
  e.ReleaseAll();
  EXPECT_EQ(e.GetSourcePath(), nullptr);
}

TEST(MediaElementTest, LockIsTheOwnUntilAnotherIsShared) {
  CIMediaElement e;
  RecursiveLock* own = e.GetLock();
  ASSERT_NE(own, nullptr);
  RecursiveLock scene;
  // Only the pointer is kept, so a shared lock must live for as long as the element uses it.
  e.SetSharedLock(&scene);
  EXPECT_EQ(e.GetLock(), &scene);
  e.SetSharedLock(nullptr);
  EXPECT_EQ(e.GetLock(), own);
}

}  // namespace
}  // namespace kv
