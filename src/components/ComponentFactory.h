// ComponentFactory: makes components from their type codes (the record kind
// of a type-1 record) and from legacy records.
//
// A factory makes only the classes registered with it; a code without a
// class (one whose class has not been built, the skin's code 13, anything
// outside 0..15) is refused with null, never answered with a stand-in.
// A new factory knows the component library's own classes: the plain
// component (0) and the command (7). The controls library registers the
// controls (see controls/ControlFactory.h); the skin library registers all
// of them with the process-wide default factory at start-up.
//
//   ComponentFactory factory;            // 0 and 7
//   RegisterControls(factory);           // + buttons (8, 9, legacy 4)
//   list.SetFactory(&factory);
//   list.Load(buffer, offset, device);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "model/RecordBuffer.h"

namespace kv {

class CISComponent;

class ComponentFactory {
 public:
  using Maker = std::function<std::unique_ptr<CISComponent>()>;
  // Chooses and makes the class for a legacy record of one legacy type (it
  // may read the record, e.g. the button's plain/composite word); null: none.
  using LegacyMaker =
      std::function<std::unique_ptr<CISComponent>(const RecordBuffer& buffer, int32_t offset)>;

  ComponentFactory();
  virtual ~ComponentFactory();

  // A new object of the class of `type` with no parent; null for a code
  // without a registered class.
  virtual std::unique_ptr<CISComponent> CreateComponent(int32_t type) const;
  // The class for the legacy record at offset (its legacy type at +4); null
  // when the type has no class or the record cannot be read.
  virtual std::unique_ptr<CISComponent> CreateLegacyComponent(const RecordBuffer& buffer,
                                                              int32_t offset) const;
  // The class for `legacyType` as a parent's directory names it, whatever
  // the record at offset says at +4 (a maker may still read the record, e.g.
  // the button's plain/composite word); null when the type has no class.
  virtual std::unique_ptr<CISComponent> CreateLegacyComponent(int32_t legacyType,
                                                              const RecordBuffer& buffer,
                                                              int32_t offset) const;

  // Codes 0..15 except 13; false otherwise. A later registration replaces
  // an earlier one.
  bool Register(int32_t type, Maker maker);
  bool RegisterLegacy(int32_t legacyType, LegacyMaker maker);
  bool Knows(int32_t type) const { return makers_.count(type) != 0; }

  // The process-wide factory that lists use when none is given (main thread).
  static ComponentFactory& Default();

 private:
  std::map<int32_t, Maker> makers_;
  std::map<int32_t, LegacyMaker> legacyMakers_;
};

}  // namespace kv
