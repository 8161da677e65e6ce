/*
 * Holds the state that persistent objects share and moves it between objects and records.
 * Construction goes through ResetToDefaults, so a data source and a parameter list exist from the
 * start; ReleaseAll and the Clear calls can drop them later, which is why the parameter methods
 * test the pointer first. Save, Load and LoadLegacy do no work at this level. LoadObjectFields and
 * SaveParameters are the shared steps for a subclass's own versions.
 */
#include "model/CISObject.h"

#include "model/CISFile.h"
#include "model/RecordFormat.h"

namespace kv {

// While this constructor runs, the virtual call reaches CISObject's own version, so an override's
// defaults have to be set by the subclass constructor.
CISObject::CISObject() { ResetToDefaults(); }

CISObject::~CISObject() = default;

std::unique_ptr<CISObject> CISObject::Clone() const {
  // NewInstance decides the class of the result: a subclass that does not override it gets a plain
  // CISObject.
  auto copy = NewInstance();
  if (!copy || !copy->CopyObjectFrom(this)) return nullptr;  // no half-made copy
  return copy;
}

bool CISObject::CopyObjectFrom(const CISObject* other) {
  if (!other || other == this) return false;
  Name.Set(other->Name.Get());
  Description.Set(other->Description.Get());
  Id = other->Id;
  TooltipFontName.Set(other->TooltipFontName.Get());
  TooltipText.Set(other->TooltipText.Get());
  TooltipFlag1 = other->TooltipFlag1;
  TooltipBackgroundColour = other->TooltipBackgroundColour;
  TooltipTextColour = other->TooltipTextColour;
  TooltipBold = other->TooltipBold;
  TooltipItalic = other->TooltipItalic;
  TooltipUnderline = other->TooltipUnderline;
  TooltipStrikeout = other->TooltipStrikeout;
  TooltipFontSize = other->TooltipFontSize;
  TooltipFlag2 = other->TooltipFlag2;
  TooltipFrameColour = other->TooltipFrameColour;
  TooltipValue2 = other->TooltipValue2;
  TooltipPadding = other->TooltipPadding;
  // A source without a list leaves this object's parameters as they are: SetParameters refuses
  // null, its result is not used, and the copy still succeeds.
  SetParameters(other->Parameters.get());
  return true;
}

bool CISObject::SetParameters(const CISParameterList* list) {
  if (!list) return false;
  // Handing an object its own list succeeds without a change. Any other list is copied in full
  // before the old one is destroyed, and from then on pointers to the old list are dead.
  if (list == Parameters.get()) return true;
  auto copy = std::make_unique<CISParameterList>();
  copy->CopyFrom(list);
  Parameters = std::move(copy);
  return true;
}

bool CISObject::AddParameter(int32_t kind, const void* data, int32_t size, const char16_t* name,
                             int32_t id) {
  // No list is made on demand: after ClearParameters, adding fails until a call such as
  // SetParameters or ResetToDefaults provides one.
  return Parameters && Parameters->Add(kind, data, size, name, id);
}

CISParameter* CISObject::FindParameterByName(const char16_t* name, int32_t* index) const {
  if (!Parameters) {
    if (index) *index = -1;
    return nullptr;
  }
  return Parameters->FindByName(name, index);
}

CISParameter* CISObject::FindParameterById(int32_t id, int32_t* index) const {
  if (!Parameters) {
    if (index) *index = -1;
    return nullptr;
  }
  return Parameters->FindById(id, index);
}

int32_t CISObject::Save(CISFile*, int32_t offset, void*, ChildDirectory*) const { return offset; }

bool CISObject::Load(const RecordBuffer&, int32_t, GraphicsDevice*) { return false; }

bool CISObject::LoadLegacy(const RecordBuffer&, int32_t, int32_t, int32_t, GraphicsDevice*) {
  return false;
}

bool CISObject::LoadLegacyTooltip(const RecordBuffer& buffer, int32_t offset, int32_t) {
  int32_t type = 0;
  if (!buffer.ReadI32(int64_t{offset} + 4, type)) return false;
  if (type != 42 && type != 43 && type != 44) return false;
  // This one check covers every fixed field below: the last word read starts at 208 and ends at
  // 212.
  if (!buffer.Has(offset, 212)) return false;
  const auto word = [&](int32_t at) { return buffer.I32(int64_t{offset} + at); };
  std::optional<std::u16string> font;
  // The font string is the last thing that can refuse the record, so it is read before any field
  // is set and a false return leaves the object unchanged. When the record gives no font, the
  // current name stays.
  if (!rec::ReadLegacyString(buffer, word(44), word(48), font)) return false;
  if (font) TooltipFontName.Set(std::move(*font));
  TooltipFontSize = word(52);
  // Only the value 1 turns a flag on; 0, 2 or -1 all read as off.
  TooltipBold = word(56) == 1;
  TooltipItalic = word(60) == 1;
  TooltipUnderline = word(64) == 1;
  TooltipFlag2 = word(72) == 1;
  TooltipFlag1 = word(76) == 1;
  TooltipBackgroundColour = static_cast<uint32_t>(word(80));
  TooltipFrameColour = static_cast<uint32_t>(word(84));
  TooltipPadding = word(112);
  TooltipValue2 = word(116);
  TooltipTextColour = static_cast<uint32_t>(word(120));
  // The word at 208 decides whether the one at 204 counts; when it is 0, TooltipValue1 keeps its
  // value. The tooltip text and TooltipStrikeout are not touched by this loader.
  if (word(208) != 0) TooltipValue1 = word(204);
  return true;
}

bool CISObject::SetDataSource(const CIDataSource* source) {
  if (!source) return false;
  if (source == DataSource.get()) return true;
  // Cloning comes first, so a failed clone leaves the current source in place.
  auto copy = source->Clone();
  if (!copy) return false;
  DataSource = std::move(copy);
  return true;
}

const TooltipStyle* CISObject::GetTooltipStyle() const {
  // Two calls return the same address, even for different objects, so copy the fields before
  // asking for a second style to compare.
  static TooltipStyle shared;
  shared.TooltipValue1 = TooltipValue1;
  shared.TooltipText = TooltipText.Get();
  shared.TooltipFlag1 = TooltipFlag1;
  shared.TooltipBackgroundColour = TooltipBackgroundColour;
  shared.TooltipTextColour = TooltipTextColour;
  shared.TooltipBold = TooltipBold;
  shared.TooltipItalic = TooltipItalic;
  shared.TooltipUnderline = TooltipUnderline;
  shared.TooltipStrikeout = TooltipStrikeout;
  shared.TooltipFontSize = TooltipFontSize;
  shared.TooltipFontName = TooltipFontName.Get();
  shared.TooltipFlag2 = TooltipFlag2;
  shared.TooltipFrameColour = TooltipFrameColour;
  shared.TooltipValue2 = TooltipValue2;
  shared.TooltipPadding = TooltipPadding;
  return &shared;
}

void CISObject::ResetToDefaults() {
  ClassCode = 0;
  Name.Clear();
  Description.Clear();
  Id = -1;
  UserFlag = 0;
  DataSource = std::make_unique<CIDataSource>();
  TooltipValue1 = 0;
  TooltipText.Clear();
  TooltipFlag1 = 1;
  TooltipBackgroundColour = 0xFFFFFFD2;
  TooltipTextColour = 0xFF000000;
  TooltipBold = TooltipItalic = TooltipUnderline = TooltipStrikeout = 0;
  TooltipFontSize = 12;
  TooltipFontName.Set(u"Verdana");
  TooltipFlag2 = 1;
  TooltipFrameColour = 0xFF000000;
  TooltipValue2 = 0;
  TooltipPadding = 2;
  Parameters = std::make_unique<CISParameterList>();
}

// Unlike ResetToDefaults, this leaves both pointers null and does not touch the id, the flags, the
// colours or the sizes.
void CISObject::ReleaseAll() {
  Name.Clear();
  Description.Clear();
  TooltipText.Clear();
  TooltipFontName.Clear();
  Parameters.reset();
  DataSource.reset();
}

bool CISObject::LoadObjectFields(const RecordBuffer& buffer, const rec::Header& header,
                                 ParamSizeRule sizeRule) {
  Parameters = std::make_unique<CISParameterList>();
  // With a header size of 68, a size word of 0 and an offset of 120, NotRead loads the list and
  // the default rule does not. With size 200 and offset 40 the default rule also declines, as the
  // offset falls inside the header.
  const bool stored = sizeRule == ParamSizeRule::NotRead
                          ? header.paramOffset > 0
                          : header.paramSize > 0 && header.paramOffset >= header.headerSize;
  if (stored) {
    // A refused list does not refuse the object, which carries on with a new, empty list.
    if (!Parameters->Load(buffer.Nested(), header.paramOffset, nullptr))
      Parameters = std::make_unique<CISParameterList>();
  }
  // The list has been replaced by now, so a refused name leaves the new parameters beside the old
  // id.
  if (!rec::LoadString(buffer, header.nameSize, header.nameOffset, Name)) return false;
  Id = header.id;
  return true;
}

void CISObject::SaveParameters(RecordWriter& writer, void* context) const {
  writer.SaveNested(rec::kParamOffsetAt, rec::kParamSizeAt, [&](int32_t at) {
    // Returning the start position is how a save reports that nothing was written.
    return Parameters ? Parameters->Save(writer.file(), at, context, nullptr) : at;
  });
}

}  // namespace kv
