// CIDataSource: where an object's content comes from. Kind 0 = empty, kind 1 =
// a file whose path is Location (a scene's video). Record type 13, whose kind
// field repeats Kind; the loader reads the copy at +56.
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

class CIDataSource {
 public:
  static constexpr int32_t kHeaderSize = 108;
  static constexpr int32_t kKindEmpty = 0;
  static constexpr int32_t kKindFile = 1;
  // Record fields after the common header (the strings: size, then offset).
  enum Field : int32_t {
    kKindAt = 56,
    kBlockOffsetAt = 60,
    kBlockSizeAt = 64,
    kValue1At = 68,
    kValue2At = 72,
    kLocationAt = 76,
    kString2At = 84,
    kString3At = 92,
    kString4At = 100,
  };

  CIDataSource() = default;
  virtual ~CIDataSource() = default;

  virtual std::unique_ptr<CIDataSource> Clone() const;
  virtual bool CopyFrom(const CIDataSource* other);  // absent strings/block in other keep ours
  int32_t GetKind() const { return Kind; }
  void SetKind(int32_t kind) { Kind = kind; }
  bool SetLocation(const char16_t* s) { return Location.Set(s); }
  const char16_t* GetLocation() const { return Location.Get(); }
  bool SetString2(const char16_t* s) { return String2.Set(s); }
  const char16_t* GetString2() const { return String2.Get(); }
  void SetValue1(int32_t v) { Value1 = v; }
  int32_t GetValue1() const { return Value1; }
  void SetValue2(int32_t v) { Value2 = v; }
  int32_t GetValue2() const { return Value2; }
  bool SetString3(const char16_t* s) { return String3.Set(s); }
  const char16_t* GetString3() const { return String3.Get(); }
  bool SetString4(const char16_t* s) { return String4.Set(s); }
  const char16_t* GetString4() const { return String4.Get(); }
  const uint8_t* GetBlock() const { return Block.empty() ? nullptr : Block.data(); }
  // Null or 0 -> false; the stored block itself -> whether it holds size bytes.
  bool SetBlock(const void* data, int32_t size);
  int32_t GetBlockSize() const { return static_cast<int32_t>(Block.size()); }
  void ClearBlock() {
    Block.clear();
    Block.shrink_to_fit();
  }
  void ClearLocation() { Location.Clear(); }
  void ClearString2() { String2.Clear(); }
  void ClearString3() { String3.Clear(); }
  void ClearString4() { String4.Clear(); }
  virtual int32_t GetSavedSize() const;  // 216 + strings + block
  virtual int32_t Save(CISFile* file, int32_t offset, void* context,
                       ChildDirectory* directory) const;
  virtual bool Load(const RecordBuffer& buffer, int32_t offset, GraphicsDevice* device);
  void ResetToDefaults();
  void ReleaseAll();

 private:
  int32_t Kind = 0;
  OwnedString Location;
  OwnedString String2;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  OwnedString String3;
  OwnedString String4;
  std::vector<uint8_t> Block;
};

}  // namespace kv
