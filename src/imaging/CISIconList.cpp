/*
 * Manages an ordered, owned set of icons and gives out the ids by which they are found. Single
 * additions append to Icons, while the bulk replace methods build a whole vector first and hand it
 * to ReplaceWith, which puts it in place of the old icons. Default ids in both cases are derived
 * from the icons present before the call. Saving writes the icons as child records with a
 * directory, and Load walks that directory to rebuild the list in its stored order.
 */
#include "imaging/CISIconList.h"

#include "model/CISFile.h"
#include "model/ChildRecords.h"
#include "model/RecordFormat.h"

namespace kv {

namespace {

// The id after `id` (wrapping at the top of the range, never overflowing).
int32_t NextIconId(int32_t id) { return static_cast<int32_t>(static_cast<int64_t>(id) + 1); }

}  // namespace

CISIconList::CISIconList() = default;
CISIconList::~CISIconList() = default;

std::unique_ptr<CISObject> CISIconList::Clone() const {
  // The copy carries the same ids in the same order, so ids stored elsewhere find the matching
  // icons in it.
  auto copy = std::make_unique<CISIconList>();
  if (!copy->CopyIconListFrom(this)) return nullptr;
  return copy;
}

void CISIconList::ResetToDefaults() {
  CISObject::ResetToDefaults();
  Icons.Clear();
}

void CISIconList::ReleaseAll() {
  CISObject::ReleaseAll();
  Icons.Clear();
}

bool CISIconList::CopyIconListFrom(const CISIconList* list) {
  if (!list || list == this) return false;
  // The old icons go before the copies are added. The check above for the list itself is what
  // keeps this from emptying the source.
  RemoveAll();
  for (const auto& icon : list->Icons) {
    auto copy = std::make_unique<CISIcon>();
    // An icon without a picture is copied too, so the count and the ids match the source.
    copy->CopyIconFrom(icon.get());
    AddIcon(std::move(copy));
  }
  CopyObjectFrom(list);
  return true;
}

CISIcon* CISIconList::GetAt(int32_t index) const { return Icons.At(index); }

bool CISIconList::ContainsIcon(const CISIcon* icon) const { return Icons.Contains(icon); }

bool CISIconList::AddIcon(CISIcon* icon) { return Icons.Adopt(icon); }

bool CISIconList::AddIcon(std::unique_ptr<CISIcon> icon) { return Icons.Adopt(std::move(icon)); }

bool CISIconList::AddImage(const CISImage* image, int32_t* outIconId) {
  // The output is set to -1 before any check, so each early return below leaves a defined value.
  if (outIconId) *outIconId = -1;
  if (!image) return false;
  // The new id is one above the largest in use, not the first gap: ids 2, 7 and 5 give 8, and an
  // empty list gives -1 + 1 = 0.
  const int32_t id = NextIconId(GetLastIconId());
  auto icon = std::make_unique<CISIcon>();
  if (!icon->SetImageAndId(image, id)) return false;
  if (!AddIcon(std::move(icon))) return false;
  if (outIconId) *outIconId = id;
  return true;
}

bool CISIconList::RemoveIcon(const CISIcon* icon) { return Icons.Remove(icon); }

void CISIconList::RemoveAll() { Icons.Clear(); }

// The picture pointers are borrowed from the icons and must not be deleted by the caller. An icon
// without a picture contributes a null entry, which keeps both arrays aligned by index.
void CISIconList::GetIconArrays(int32_t* outCount, std::vector<CISImage*>* outImages,
                                std::vector<int32_t>* outIconIds) const {
  if (outCount) *outCount = GetCount();
  if (outImages) {
    outImages->clear();
    for (const auto& icon : Icons) outImages->push_back(icon->GetIconImage());
  }
  if (outIconIds) {
    outIconIds->clear();
    for (const auto& icon : Icons) outIconIds->push_back(icon->GetIconId());
  }
}

CISIcon* CISIconList::FindIconById(int32_t iconId) const {
  for (const auto& icon : Icons)
    if (icon->GetIconId() == iconId) return icon.get();
  return nullptr;
}

int32_t CISIconList::GetLastIconId() const {
  int32_t last = -1;
  // The flag lets the first icon set the value whatever its id is. Without it a list holding only
  // the id -5 would report -1, which no icon has.
  bool any = false;
  for (const auto& icon : Icons) {
    if (!any || icon->GetIconId() > last) last = icon->GetIconId();
    any = true;
  }
  return any ? last : -1;
}

// ---------------------------------------------------------------------------
// Replace operations

bool CISIconList::ReplaceWith(std::vector<std::unique_ptr<CISIcon>> made) {
  if (made.empty()) return false;
  // The vector is moved in as a whole, so the old icons stay in use until every new one has been
  // made.
  Icons.Replace(std::move(made));
  return true;
}

bool CISIconList::ReplaceFromResources(int32_t count, GraphicsDevice* device,
                                       const char16_t* resourceType, const int32_t* resourceIds,
                                       uint32_t colourKey, int32_t filter, const int32_t* iconIds) {
  if (count <= 0 || !device || !resourceIds) return false;
  // The id is taken once, before the loop. With a largest id of 4 and no id array, three new icons
  // all get 5, and FindIconById(5) then returns the first of them.
  const int32_t sharedId = NextIconId(GetLastIconId());
  std::vector<std::unique_ptr<CISIcon>> made;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = iconIds ? iconIds[i] : sharedId;
    // The constructor does not report a failed load, so the icon is added regardless and index i
    // of the new list still matches index i of the input arrays.
    made.push_back(
        std::make_unique<CISIcon>(device, resourceType, resourceIds[i], colourKey, filter, id));
  }
  return ReplaceWith(std::move(made));
}

bool CISIconList::ReplaceFromMemory(int32_t count, GraphicsDevice* device,
                                    const uint8_t* const* datas, const int32_t* sizes,
                                    uint32_t colourKey, int32_t filter, const int32_t* iconIds) {
  if (count <= 0 || !device || !datas || !sizes) return false;
  const int32_t sharedId = NextIconId(GetLastIconId());
  std::vector<std::unique_ptr<CISIcon>> made;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = iconIds ? iconIds[i] : sharedId;
    // A null data pointer or a size of 0 or less at one index gives an icon without a loaded
    // picture; the other entries are not affected.
    made.push_back(std::make_unique<CISIcon>(device, datas[i], sizes[i], colourKey, filter, id));
  }
  return ReplaceWith(std::move(made));
}

bool CISIconList::ReplaceFromFiles(int32_t count, GraphicsDevice* device,
                                   const char16_t* const* paths, uint32_t colourKey, int32_t filter,
                                   const int32_t* iconIds) {
  if (count <= 0 || !device || !paths) return false;
  const int32_t sharedId = NextIconId(GetLastIconId());
  std::vector<std::unique_ptr<CISIcon>> made;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = iconIds ? iconIds[i] : sharedId;
    // A null path makes the load fail for this icon only, and the icon keeps its place and id.
    made.push_back(std::make_unique<CISIcon>(device, paths[i], colourKey, filter, id));
  }
  return ReplaceWith(std::move(made));
}

bool CISIconList::ReplaceFromImages(int32_t count, const CISImage* const* images,
                                    const int32_t* iconIds) {
  if (count <= 0 || !images) return false;
  const int32_t sharedId = NextIconId(GetLastIconId());
  std::vector<std::unique_ptr<CISIcon>> made;
  for (int32_t i = 0; i < count; ++i) {
    // A null entry still makes an icon: one without a picture, with its id.
    auto icon = std::make_unique<CISIcon>();
    if (images[i]) icon->SetIconImage(images[i]);
    // The id is set separately from the picture. SetImageAndId would skip the id for a null image,
    // and the entry would end up with -1.
    icon->SetIconId(iconIds ? iconIds[i] : sharedId);
    made.push_back(std::move(icon));
  }
  return ReplaceWith(std::move(made));
}

// ---------------------------------------------------------------------------
// Persistence

int32_t CISIconList::GetSavedSize() const {
  // Icons.All() is passed here and in Save, so the size is computed over the same icons that are
  // offered for writing.
  return SavedSizeWithChildren(kHeaderSize, Icons.All()) + GetNameSavedSize() +
         GetParametersSavedSize();
}

int32_t CISIconList::Save(CISFile* file, int32_t offset, void* context,
                          ChildDirectory* directory) const {
  RecordWriter writer(file, offset, kHeaderSize, rec::kIconList, rec::kIconList, Id);
  if (!writer.Begin()) return offset;
  writer.AddString(rec::kNameSizeAt, rec::kNameOffsetAt, Name);
  SaveParameters(writer, context);
  // Children come after the name and the parameter list. An icon that is not valid returns its
  // offset unchanged from Save and so adds no record.
  SaveChildren(writer, Icons.All(), context);
  return writer.Finish(directory);
}

bool CISIconList::Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device) {
  rec::Header header;
  if (!rec::ReadCurrentHeader(buffer, offset, header, rec::kIconList)) return false;
  ChildDirectoryReader children;
  if (!children.Read(buffer, offset)) return false;
  // This is the last check that can refuse the record. Everything before it only reads, so a
  // refused record leaves the current icons and object fields in place.
  if (header.nameSize > 0 && !buffer.ReadTerminatedString(header.nameOffset)) return false;

  LoadObjectFields(buffer, header);
  RemoveAll();
  const RecordBuffer nested = buffer.Nested();
  for (int32_t i = 0; i < children.Count(); ++i) {
    const rec::DirectoryEntry entry = children.Entry(i);
    // Entries of other types are passed over without failing the list.
    if (entry.type != rec::kIcon) continue;
    auto icon = std::make_unique<CISIcon>();
    // An icon that does not load is left out and the rest go on, so true can also mean fewer icons
    // than directory entries, or none.
    if (icon->Load(nested, entry.offset, device)) AddIcon(std::move(icon));
  }
  return true;
}

}  // namespace kv
