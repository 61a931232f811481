#pragma once
// The automation contract as data: what the type library of the module must hold, member by
// member and in order. The Windows contract test compares the built library with it, and the
// by-name dispatch of the core resolves names and DISPIDs from it, so the two cannot drift
// apart. Portable on purpose: no automation type appears here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contract {

// A GUID in its in-memory field layout, so a Windows caller can compare it with a GUID directly.
struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  // Registry notation, upper case, with braces: "{931EB834-B73D-4DE2-84C6-E5D4E6B82376}".
  std::string ToString() const;
  friend bool operator==(const Guid&, const Guid&) = default;
};

// The types that occur at the interface. Enumerations travel as 32-bit integers but are
// declared by their own name, which ContractParam::enumName gives.
enum class TypeCode {
  None,        // no value (an event fired with no argument)
  I2,          // 16-bit integer
  I4,          // long
  Bool,        // VARIANT_BOOL: -1 true, 0 false
  Bstr,        // automation string
  Enum,        // a 32-bit enumeration of the library, named by enumName
  SafeArrayI2  // one-dimensional array of 16-bit integers
};

// Parameter flags. The bit values are the ones the automation headers use for the same
// meanings, so a Windows caller can compare them with a PARAMDESC's flags as they are.
enum ParamFlag : uint16_t {
  kParamNone = 0,
  kParamIn = 0x1,
  kParamOut = 0x2,
  kParamRetval = 0x8,
  kParamOptional = 0x10,
  kParamHasDefault = 0x20,
};

// Type flags, with the automation headers' bit values for the same meanings.
enum TypeFlag : uint16_t {
  kTypeCanCreate = 0x2,
  kTypeDual = 0x40,
  kTypeOleAutomation = 0x100,
  kTypeDispatchable = 0x1000,
};

// Implemented-interface flags of a coclass, with the automation headers' bit values.
enum ImplTypeFlag : int32_t {
  kImplDefault = 0x1,
  kImplSource = 0x2,
};

enum class InvokeKind { Method, Get, Put };

struct ContractParam {
  // Empty for the value of a property put, which the library stores without a name.
  std::string name;
  TypeCode type;
  std::string enumName;  // for TypeCode::Enum
  uint16_t flags;        // ParamFlag bits; out parameters are pointers to `type`
  std::optional<int32_t> defaultValue;
};

struct ContractMember {
  // The name as the library stores it. A library keeps one spelling per name, regardless of
  // case, so this can differ from declaredName in case only.
  std::string name;
  // The name as the contract declares it; its help string is built from this one.
  std::string declaredName;
  int32_t dispid;
  InvokeKind kind;
  std::vector<ContractParam> params;
  std::string helpString;
};

struct ContractEvent {
  std::string name;
  int32_t dispid;
  std::vector<ContractParam> params;  // as declared in the event interface
  // The variant type the control actually fires the argument with; TypeCode::None for events
  // without one. It differs from the declaration for EndReadTrack: a 16-bit integer, 1 or 0.
  TypeCode passedAs;
  std::string helpString;
};

struct ContractEnumerator {
  std::string name;
  int32_t value;
};

struct ContractEnum {
  std::string name;
  std::vector<ContractEnumerator> values;  // in library order
};

struct ContractLibrary {
  std::string name;
  Guid libid;
  uint16_t majorVersion;
  uint16_t minorVersion;
  uint32_t lcid;  // locale-neutral
  std::string helpString;
};

struct ContractCoclass {
  std::string name;
  Guid clsid;
  std::string helpString;
  uint16_t typeFlags;  // TypeFlag bits
};

struct ContractInterface {
  std::string name;
  Guid iid;
  std::string helpString;
  // TypeFlag bits of the dispatch description, the one the coclass names.
  uint16_t typeFlags;
  // TypeFlag bits of the vtable description of a dual interface; 0 for a pure dispinterface.
  uint16_t vtableTypeFlags;
  int32_t implFlags;  // ImplTypeFlag bits on the coclass
};

const ContractLibrary& Library();
const ContractCoclass& Coclass();
// The published dual interface as a dispatch interface (its dispatch type information). The
// coclass still lists it, no longer as its default.
const ContractInterface& RipvaneInterface();
// The dual interface that extends it and is the coclass's default.
const ContractInterface& Ripvane2Interface();
// The outgoing dispatch interface of the events.
const ContractInterface& EventInterface();

// Every IRipvane member in vtable order, starting after IUnknown and IDispatch.
const std::vector<ContractMember>& IRipvaneMembers();
// Number of vtable entries before the first IRipvane member (IUnknown 3, IDispatch 4).
constexpr int kFirstMemberVtableIndex = 7;
// The members IRipvane2 adds, in vtable order, following IRipvane's.
const std::vector<ContractMember>& IRipvane2Members();
// Every member of the control's default interface: IRipvane's, then IRipvane2's.
const std::vector<ContractMember>& ControlMembers();

// The events in DISPID order.
const std::vector<ContractEvent>& IRipvaneEvents();

// The enumerations in library order.
const std::vector<ContractEnum>& Enums();

// Look-ups as late binding does them: names without regard to case. Null when not found.
const ContractEnum* FindEnum(std::string_view name);
// Member look-ups search the default interface, IRipvane2 (IRipvane's members included).
// The first member with this name (a property's get, or the method), or null.
const ContractMember* FindMember(std::string_view name);
// The member with this DISPID and kind, or null; no member answers an unused DISPID.
const ContractMember* FindMember(int32_t dispid, InvokeKind kind);
const ContractEvent* FindEvent(std::string_view name);

// Case-insensitive comparison of ASCII names, as a type library compares them.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace contract
