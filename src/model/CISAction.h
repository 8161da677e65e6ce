// CISAction: what a command does when its control is clicked: an action kind
// and the parameters that kind needs, kept in the object's parameter list.
// An action has no record of its own; actions come only from legacy command
// records (see CISCommand) and are not stored by the current layout.
//
// Kinds and their parameters (names exact; values as parameter kinds 3 and 4):
//   2 named command   "COMMAND_NAME" (string)
//   3 web address     "URL" (string), "URL_TARGET" (integer)
//   4 e-mail          "EMAIL_ADDRESS", "EMAIL_RECIPIENT_NAME", "EMAIL_ATTACHMENT"
//   5 application     "APPLICATION_PATHNAME", "APPLICATION_PARAMETERS"
//   6 document        "DOCUMENT_PATHNAME"
// Only kind 3 is performed (by the window); the others are loaded and carried.
#pragma once

#include <cstdint>
#include <memory>

#include "model/CISObject.h"

namespace kv {

class CISAction : public CISObject {
 public:
  enum Kind : int32_t {
    kNamedCommand = 2,
    kWebAddress = 3,
    kEmail = 4,
    kApplication = 5,
    kDocument = 6,
  };

  static constexpr const char16_t* kCommandName = u"COMMAND_NAME";
  static constexpr const char16_t* kUrl = u"URL";
  static constexpr const char16_t* kUrlTarget = u"URL_TARGET";
  static constexpr const char16_t* kEmailAddress = u"EMAIL_ADDRESS";
  static constexpr const char16_t* kEmailRecipientName = u"EMAIL_RECIPIENT_NAME";
  static constexpr const char16_t* kEmailAttachment = u"EMAIL_ATTACHMENT";
  static constexpr const char16_t* kApplicationPathname = u"APPLICATION_PATHNAME";
  static constexpr const char16_t* kApplicationParameters = u"APPLICATION_PARAMETERS";
  static constexpr const char16_t* kDocumentPathname = u"DOCUMENT_PATHNAME";

  explicit CISAction(int32_t kind = 0) : ActionKind(kind) {}

  std::unique_ptr<CISObject> Clone() const override;  // same kind, then CopyActionFrom
  // False for null, self or an action of another kind; else the object
  // fields, parameters included.
  virtual bool CopyActionFrom(const CISAction* other);
  virtual int32_t GetActionKind() const { return ActionKind; }
  virtual void ResetAction(int32_t kind);  // object defaults, then the kind

  // Appends a string parameter (kind 4, size in bytes with the terminator)
  // or an integer parameter (kind 3, 4 bytes); id 0. Null text: false.
  bool AddStringParameter(const char16_t* name, const char16_t* text);
  bool AddIntegerParameter(const char16_t* name, int32_t value);

 protected:
  std::unique_ptr<CISObject> NewInstance() const override {
    return std::make_unique<CISAction>(ActionKind);
  }

 private:
  int32_t ActionKind = 0;
};

}  // namespace kv
