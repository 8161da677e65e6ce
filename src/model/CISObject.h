// CISObject: base of every persistent class. It carries a name, a
// description, an id, the tooltip style, a data source and a parameter list.
//
// Persistence contract for subclasses:
//  - Save(file, offset, context, directory) writes the record at offset and
//    returns offset + total size, or offset itself when nothing was written.
//    `directory` is the caller's child directory (null when it keeps none).
//  - Load(buffer, offset, device) returns false when the record is refused.
//    Validation comes first; after it, loading is not transactional.
//  - Nested records get `buffer.Nested()`.
#pragma once

#include <cstdint>
#include <memory>

#include "model/CIDataSource.h"
#include "model/CISParameterList.h"
#include "model/OwnedString.h"
#include "model/RecordBuffer.h"

namespace kv {

class CISFile;
class GraphicsDevice;
class RecordWriter;
struct ChildDirectory;
namespace rec {
struct Header;
}

// The tooltip fields of an object, in the object's order. The strings are the
// object's own (not copies).
struct TooltipStyle {
  int32_t TooltipValue1 = 0;
  const char16_t* TooltipText = nullptr;
  uint8_t TooltipFlag1 = 1;
  uint32_t TooltipBackgroundColour = 0xFFFFFFD2;
  uint32_t TooltipTextColour = 0xFF000000;
  uint8_t TooltipBold = 0, TooltipItalic = 0, TooltipUnderline = 0, TooltipStrikeout = 0;
  int32_t TooltipFontSize = 12;
  const char16_t* TooltipFontName = u"Verdana";
  uint8_t TooltipFlag2 = 1;
  uint32_t TooltipFrameColour = 0xFF000000;
  int32_t TooltipValue2 = 0;
  int32_t TooltipPadding = 2;
};

class CISObject {
 public:
  CISObject();
  virtual ~CISObject();
  CISObject(const CISObject&) = delete;
  CISObject& operator=(const CISObject&) = delete;

  // A new object of the same class with defaults, then CopyObjectFrom(this);
  // null (the new object deleted) when the copy fails. Overrides keep this
  // rule.
  virtual std::unique_ptr<CISObject> Clone() const;
  // false for null or self. Copies name, description, id, the tooltip style
  // (not TooltipValue1) and the parameters; not ClassCode, UserFlag, DataSource.
  virtual bool CopyObjectFrom(const CISObject* other);
  virtual bool SetParameters(const CISParameterList* list);  // stores a copy
  CISParameterList* GetParameters() const { return Parameters.get(); }
  void ClearParameters() { Parameters.reset(); }
  int32_t GetParametersSavedSize() const { return Parameters ? Parameters->GetSavedSize() : 0; }
  int32_t GetParameterCount() const { return Parameters ? Parameters->GetCount() : 0; }
  CISParameter* GetParameterAt(int32_t i) const {
    return Parameters ? Parameters->GetAt(i) : nullptr;
  }
  bool AddParameter(int32_t kind, const void* data, int32_t size, const char16_t* name, int32_t id);
  bool AppendParameter(CISParameter* p) { return Parameters && Parameters->Append(p); }
  bool RemoveParameter(CISParameter* p) { return Parameters && Parameters->Remove(p); }
  void RemoveAllParameters() {
    if (Parameters) Parameters->RemoveAll();
  }
  bool HasParameter(const CISParameter* p) const { return Parameters && Parameters->Contains(p); }
  CISParameter* FindParameterByName(const char16_t* name, int32_t* index = nullptr) const;
  CISParameter* FindParameterById(int32_t id, int32_t* index = nullptr) const;

  virtual int32_t GetSavedSize() const { return GetParametersSavedSize(); }
  virtual int32_t Save(CISFile* file, int32_t offset, void* context,
                       ChildDirectory* directory) const;
  virtual bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device);
  // referenceWidth/Height: the legacy parent's size in pixels.
  virtual bool LoadLegacy(const RecordBuffer& buffer, int32_t offset, int32_t referenceWidth,
                          int32_t referenceHeight, GraphicsDevice* device);
  // Reads the tooltip fields of a legacy tooltip record (types 42, 43, 44).
  bool LoadLegacyTooltip(const RecordBuffer& buffer, int32_t offset, int32_t ignored);

  int32_t GetClassCode() const { return ClassCode; }

  const char16_t* GetName() const { return Name.Get(); }
  bool SetName(const char16_t* s) { return Name.Set(s); }
  int32_t GetNameSavedSize() const { return Name.SavedSize(); }
  void ClearName() { Name.Clear(); }
  const char16_t* GetDescription() const { return Description.Get(); }
  bool SetDescription(const char16_t* s) { return Description.Set(s); }
  int32_t GetDescriptionSavedSize() const { return Description.SavedSize(); }
  void ClearDescription() { Description.Clear(); }
  int32_t GetId() const { return Id; }
  void SetId(int32_t id) { Id = id; }
  void SetFlag(uint8_t flag) { UserFlag = flag; }
  uint8_t GetFlag() const { return UserFlag; }
  CIDataSource* GetDataSource() const { return DataSource.get(); }
  bool SetDataSource(const CIDataSource* source);  // stores a clone
  void ClearDataSource() { DataSource.reset(); }

  // Fills the one process-wide style structure and returns it (main thread).
  // Controls that show another object's tooltip (a command's current state)
  // answer with that object's style and text.
  virtual const TooltipStyle* GetTooltipStyle() const;
  virtual const char16_t* GetTooltipText() const { return TooltipText.Get(); }
  bool SetTooltipText(const char16_t* s) { return TooltipText.Set(s); }
  int32_t GetTooltipTextSavedSize() const { return TooltipText.SavedSize(); }
  void ClearTooltipText() { TooltipText.Clear(); }
  const char16_t* GetTooltipFontName() const { return TooltipFontName.Get(); }
  bool SetTooltipFontName(const char16_t* s) { return TooltipFontName.Set(s); }
  int32_t GetTooltipFontNameSavedSize() const { return TooltipFontName.SavedSize(); }
  void ClearTooltipFontName() { TooltipFontName.Clear(); }

  virtual void ResetToDefaults();
  virtual void ReleaseAll();

  // Tooltip fields are plain data that components and the tooltip read.
  int32_t TooltipValue1 = 0;
  uint8_t TooltipFlag1 = 1;
  uint32_t TooltipBackgroundColour = 0xFFFFFFD2;
  uint32_t TooltipTextColour = 0xFF000000;
  uint8_t TooltipBold = 0, TooltipItalic = 0, TooltipUnderline = 0, TooltipStrikeout = 0;
  int32_t TooltipFontSize = 12;
  uint8_t TooltipFlag2 = 1;
  uint32_t TooltipFrameColour = 0xFF000000;
  int32_t TooltipValue2 = 0;
  int32_t TooltipPadding = 2;

 protected:
  // The object of the same class that Clone fills; subclasses override.
  virtual std::unique_ptr<CISObject> NewInstance() const { return std::make_unique<CISObject>(); }

  // Whether a record's parameter-list size word decides if the list is
  // loaded. Most records store a list only with a size above zero; records
  // whose loader does not read that word (scenes, scene lists, tours) load
  // the list from its offset whatever the size says.
  enum class ParamSizeRule { MustBeAboveZero, NotRead };

  // Load step 3 for the fields every current-layout record has: the
  // parameter list (replaced by a new list, loaded when stored), the name and
  // the id. False when the name string is refused.
  bool LoadObjectFields(const RecordBuffer& buffer, const rec::Header& header,
                        ParamSizeRule sizeRule = ParamSizeRule::MustBeAboveZero);
  // Saves the parameter list as the next nested record and fills +32/+36.
  void SaveParameters(RecordWriter& writer, void* context) const;

  int32_t ClassCode = 0;
  OwnedString Name;
  OwnedString Description;
  int32_t Id = -1;
  uint8_t UserFlag = 0;
  std::unique_ptr<CIDataSource> DataSource;
  OwnedString TooltipText;
  OwnedString TooltipFontName;
  std::unique_ptr<CISParameterList> Parameters;
};

}  // namespace kv
