// CISParameter: a named value of a kind (3 = 32-bit integer, 4 = UTF-16
// string with terminator; other kinds are carried unchanged). Record type 5.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/OwnedString.h"
#include "model/RecordBuffer.h"

namespace kv {

class CISFile;
class GraphicsDevice;
struct ChildDirectory;

class CISParameter {
 public:
  static constexpr int32_t kHeaderSize = 68;
  static constexpr int32_t kKindInteger = 3;
  static constexpr int32_t kKindString = 4;
  // Record fields after the common header.
  enum Field : int32_t {
    kKindAt = 56,
    kDataOffsetAt = 60,
    kDataSizeAt = 64,
  };

  CISParameter() = default;
  CISParameter(int32_t dataSize, const void* data, int32_t kind, const char16_t* name, int32_t id);
  virtual ~CISParameter() = default;

  virtual std::unique_ptr<CISParameter> Clone() const;
  virtual bool CopyFrom(
      const CISParameter* other);  // false for null/self or when the data cannot be copied
  virtual bool SetData(const void* data, int32_t size);  // null or 0 -> false
  const uint8_t* GetData() const { return Data.empty() ? nullptr : Data.data(); }
  int32_t GetDataSize() const { return static_cast<int32_t>(Data.size()); }
  int32_t GetKind() const { return Kind; }
  void ClearData() {
    Data.clear();
    Data.shrink_to_fit();
  }
  virtual int32_t GetSavedSize() const;  // 136 + data + name
  // Writes nothing (returns offset) when the parameter has no data.
  virtual int32_t Save(CISFile* file, int32_t offset, void* context,
                       ChildDirectory* directory) const;
  virtual bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device);

  const char16_t* GetName() const { return Name.Get(); }
  bool SetName(const char16_t* name) { return Name.Set(name); }
  int32_t GetNameSavedSize() const { return Name.SavedSize(); }
  void ClearName() { Name.Clear(); }
  int32_t GetId() const { return Id; }
  void SetId(int32_t id) { Id = id; }
  void SetFlag(uint8_t flag) { Flag = flag; }
  uint8_t GetFlag() const { return Flag; }
  void ResetToDefaults();
  void ReleaseAll();

  // How callers read values: min(DataSize, 4) bytes into a zeroed integer;
  // the data as a terminated string (null when it is not terminated).
  int32_t AsInteger() const;
  const char16_t* AsString() const;

 private:
  int32_t Kind = 0;
  std::vector<uint8_t> Data;
  OwnedString Name;
  int32_t Id = -1;
  uint8_t Flag = 0;
};

}  // namespace kv
