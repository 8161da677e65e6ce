/*
 * Keeps one owned picture together with its icon id and moves the pair between image files,
 * memory, resources and record buffers. New pictures are built in a local pointer and put into
 * IconImage only when complete, so a refused copy or a refused record leaves the icon as it was.
 * Save lays out the record that Load reads back, while LoadLegacy reads a different layout with
 * its own offsets. IconImage may also hold a picture that did not load, so IsValid, not the
 * pointer, tells whether there is something to draw or save.
 */
#include "imaging/CISIcon.h"

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

// A copy of `image` on its device with its load filter (an empty picture
// when `image` is empty).
std::unique_ptr<CISImage> CopyOf(const CISImage& image) {
  auto copy = std::make_unique<CISImage>(image.GetDevice(), image.GetLoadFilter());
  copy->CopyImageFrom(&image);
  return copy;
}

}  // namespace

CISIcon::CISIcon() = default;

// A null image is refused by SetIconImage, and then the id stays -1 as well: iconId is stored only
// together with a picture.
CISIcon::CISIcon(const CISImage* image, int32_t iconId) { SetImageAndId(image, iconId); }

CISIcon::CISIcon(GraphicsDevice* device, const char16_t* path, uint32_t colourKey, int32_t filter,
                 int32_t iconId) {
  LoadIconFromFile(device, path, colourKey, filter, iconId);
}

CISIcon::CISIcon(GraphicsDevice* device, const uint8_t* data, int32_t size, uint32_t colourKey,
                 int32_t filter, int32_t iconId) {
  LoadIconFromMemory(device, data, size, colourKey, filter, iconId);
}

CISIcon::CISIcon(GraphicsDevice* device, const char16_t* resourceType, int32_t resourceId,
                 uint32_t colourKey, int32_t filter, int32_t iconId) {
  LoadIconFromResource(device, resourceType, resourceId, colourKey, filter, iconId);
}

CISIcon::~CISIcon() = default;

std::unique_ptr<CISObject> CISIcon::Clone() const {
  auto copy = std::make_unique<CISIcon>();
  if (!copy->CopyIconFrom(this)) return nullptr;
  return copy;
}

void CISIcon::ResetToDefaults() {
  CISObject::ResetToDefaults();
  IconImage.reset();
  IconId = -1;
}

void CISIcon::ReleaseAll() {
  CISObject::ReleaseAll();
  // IconId survives this call, unlike ResetToDefaults, which also puts it back to -1.
  IconImage.reset();
}

bool CISIcon::CopyIconFrom(const CISIcon* icon) {
  if (!icon || icon == this) return false;
  if (icon->IconImage) {
    auto copy = CopyOf(*icon->IconImage);
    if (!copy) return false;
    IconImage = std::move(copy);
  } else {
    // The source has no picture, so an old one here has to go too; otherwise the copied id would
    // stand beside an unrelated picture.
    IconImage.reset();
  }
  IconId = icon->IconId;
  CopyObjectFrom(icon);
  return true;
}

bool CISIcon::LoadIconFromResource(GraphicsDevice* device, const char16_t* resourceType,
                                   int32_t resourceId, uint32_t colourKey, int32_t filter,
                                   int32_t iconId) {
  auto image = std::make_unique<CISImage>(device, filter);
  image->LoadFromResource(resourceType, resourceId, colourKey);
  // The former picture is dropped here even when the load above failed. A caller that wants to
  // keep it has to load into another icon and check IsValid first.
  IconImage = std::move(image);
  IconId = iconId;
  return true;
}

bool CISIcon::LoadIconFromMemory(GraphicsDevice* device, const uint8_t* data, int32_t size,
                                 uint32_t colourKey, int32_t filter, int32_t iconId) {
  auto image = std::make_unique<CISImage>(device, filter);
  image->LoadFromMemory(data, size, colourKey);
  IconImage = std::move(image);
  IconId = iconId;
  return true;
}

bool CISIcon::LoadIconFromFile(GraphicsDevice* device, const char16_t* path, uint32_t colourKey,
                               int32_t filter, int32_t iconId) {
  auto image = std::make_unique<CISImage>(device, filter);
  image->LoadFromFile(path, colourKey);
  IconImage = std::move(image);
  IconId = iconId;
  return true;
}

bool CISIcon::SetIconImage(const CISImage* image) {
  // Only the very object already held is refused; a different CISImage with equal pixels is copied
  // like any other.
  if (!image || image == IconImage.get()) return false;
  auto copy = CopyOf(*image);
  if (!copy) return false;
  IconImage = std::move(copy);
  return true;
}

bool CISIcon::SetImageAndId(const CISImage* image, int32_t iconId) {
  if (!SetIconImage(image)) return false;
  IconId = iconId;
  return true;
}

int32_t CISIcon::GetWidth() const { return IconImage ? IconImage->GetWidth() : 0; }
int32_t CISIcon::GetHeight() const { return IconImage ? IconImage->GetHeight() : 0; }
bool CISIcon::IsValid() const { return IconImage && IconImage->IsValid(); }

int32_t CISIcon::GetSavedSize() const {
  // 136 is 2 x kHeaderSize (2 x 68), the same doubling of the header that CISIconList uses for its
  // own size.
  return 136 + GetNameSavedSize() + GetParametersSavedSize() +
         (IconImage ? IconImage->GetSavedSize() : 0);
}

int32_t CISIcon::Save(CISFile* file, int32_t offset, void* context,
                      ChildDirectory* directory) const {
  if (!IsValid()) return offset;
  RecordWriter writer(file, offset, kHeaderSize, rec::kIcon, rec::kIcon, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  // The picture becomes a record nested in this one. It gets a null directory because the icon
  // itself points to it through kImageOffsetAt and kImageSizeAt.
  writer.SaveNested(kImageOffsetAt, kImageSizeAt,
                    [&](int32_t at) { return IconImage->Save(file, at, context, nullptr); });
  SaveParameters(writer, context);
  // The end is offset plus size, for instance 200 + 40 = 240. Both are read back from the record
  // being written, so SaveParameters has to run before this line.
  writer.PutI32(kParamEndAt, writer.GetI32(rec::kParamOffsetAt) + writer.GetI32(rec::kParamSizeAt));
  writer.PutI32(kIconIdAt, IconId);
  return writer.Finish(directory);
}

bool CISIcon::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kIcon)) return false;
  // Field positions are added in 64 bits, so an offset near the top of the int32 range cannot
  // overflow.
  const int64_t base = offset;
  int32_t imageOffset = 0, imageSize = 0, iconId = -1;
  if (!buffer.ReadI32(base + kImageOffsetAt, imageOffset) ||
      !buffer.ReadI32(base + kImageSizeAt, imageSize) || !buffer.ReadI32(base + kIconIdAt, iconId))
    return false;
  // A picture cannot begin inside the icon's own header: with a header of 68 bytes an offset of 10
  // is refused.
  if (imageOffset < header.headerSize || imageSize == 0) return false;
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  auto image = std::make_unique<CISImage>();
  if (!image->Load(buffer.Nested(), imageOffset, device) || !image->IsValid()) return false;
  // From here on nothing can refuse the record any more, so the members may change.
  IconImage = std::move(image);
  IconId = iconId;
  LoadObjectFields(buffer, header);
  return true;
}

// Only the picture and the id are taken from a legacy record; the name and the parameters of the
// object stay as they are.
bool CISIcon::LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t, int32_t,
                         GraphicsDevice* device) {
  const int64_t base = offset;
  int32_t type = 0, iconId = -1, imageOffset = 0;
  if (!buffer.ReadI32(base + 4, type) || type != kLegacyType) return false;
  if (!buffer.ReadI32(base + kLegacyIconIdAt, iconId) ||
      !buffer.ReadI32(base + kLegacyImageAt, imageOffset))
    return false;
  auto image = std::make_unique<CISImage>();
  if (!image->Load(buffer.Nested(), imageOffset, device) || !image->IsValid()) return false;
  IconImage = std::move(image);
  IconId = iconId;
  return true;
}

}  // namespace kv
