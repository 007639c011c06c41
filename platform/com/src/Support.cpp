// The string and variant wrappers of the compiler's COM support.
#include "ComSupport.h"

#include <cstring>

namespace {

// Copies exactly `length` characters, so a BSTR with embedded zeros is copied whole. A failed
// allocation is raised as E_OUTOFMEMORY instead of being returned as null.
BSTR copyOrRaise(const OLECHAR* text, UINT length) {
  BSTR copy = SysAllocStringLen(text, length);
  if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

// Turns a null from com::allocBstr into a raised E_OUTOFMEMORY, so callers never hold a null
// string from a failed conversion.
BSTR fromUtf8OrRaise(const std::string& utf8) {
  BSTR bstr = com::allocBstr(utf8);
  if (bstr == nullptr) _com_issue_error(E_OUTOFMEMORY);
  return bstr;
}

}  // namespace

// --- _bstr_t -------------------------------------------------------------------------------

_bstr_t::_bstr_t(const char* utf8) {
  // A null pointer allocates nothing and raises nothing, giving an empty wrapper. The std::string
  // overload always allocates, even for "".
  if (utf8 != nullptr) bstr_ = fromUtf8OrRaise(utf8);
}

_bstr_t::_bstr_t(const std::string& utf8) : bstr_(fromUtf8OrRaise(utf8)) {}

_bstr_t::_bstr_t(const OLECHAR* text) {
  if (text != nullptr) {
    bstr_ = SysAllocString(text);
    if (bstr_ == nullptr) _com_issue_error(E_OUTOFMEMORY);
  }
}

// With copy false, the wrapper adopts `bstr` and frees it in its destructor. With copy true, the
// caller keeps its string and a separate copy is made.
_bstr_t::_bstr_t(BSTR bstr, bool copy) {
  if (copy) {
    if (bstr != nullptr) bstr_ = copyOrRaise(bstr, SysStringLen(bstr));
  } else {
    bstr_ = bstr;
  }
}

_bstr_t::_bstr_t(const _bstr_t& other) {
  if (other.bstr_ != nullptr) bstr_ = copyOrRaise(other.bstr_, other.length());
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : bstr_(other.bstr_) { other.bstr_ = nullptr; }

_bstr_t& _bstr_t::operator=(const _bstr_t& other) {
  if (this != &other) {
    // The copy is made before reset frees the old string, so a failed allocation raises and leaves
    // this object unchanged.
    reset(other.bstr_ != nullptr ? copyOrRaise(other.bstr_, other.length()) : nullptr);
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
  if (this != &other) {
    // reset frees the string held here before adopting the other's. Clearing other.bstr_
    // afterwards keeps the two from freeing the same string.
    reset(other.bstr_);
    other.bstr_ = nullptr;
  }
  return *this;
}

_bstr_t::~_bstr_t() { SysFreeString(bstr_); }

// Every change of the held string goes through here or Detach. Both drop the cached narrow copy,
// so operator const char* cannot return text of an old string.
void _bstr_t::reset(BSTR bstr) {
  SysFreeString(bstr_);
  bstr_ = bstr;
  narrowValid_ = false;
  narrow_.clear();
}

// The pointer points into the mutable narrow_ cache. Two calls with no change in between return
// the same pointer and convert only once. Any reset, Detach or destruction invalidates it.
_bstr_t::operator const char*() const {
  if (bstr_ == nullptr) return nullptr;
  if (!narrowValid_) {
    narrow_ = utf8();
    narrowValid_ = true;
  }
  return narrow_.c_str();
}

std::string _bstr_t::utf8() const { return com::fromBstr(bstr_); }

// With copy false, the caller gets the owned string itself and must not free it. With true, it
// gets a new string that it must free.
BSTR _bstr_t::copy(bool copy) const {
  if (!copy || bstr_ == nullptr) return bstr_;
  return copyOrRaise(bstr_, length());
}

// Frees the current string first, so a callee writing through the returned address cannot leak it.
// Whatever it writes is then owned by the wrapper.
BSTR* _bstr_t::GetAddress() {
  reset(nullptr);
  return &bstr_;
}

void _bstr_t::Attach(BSTR bstr) { reset(bstr); }

BSTR _bstr_t::Detach() noexcept {
  BSTR bstr = bstr_;
  bstr_ = nullptr;
  narrowValid_ = false;
  narrow_.clear();
  return bstr;
}

bool _bstr_t::operator==(const _bstr_t& other) const {
  const UINT n = length();
  // When both lengths are 0, memcmp is skipped, so it is never handed a null pointer.
  return n == other.length() && (n == 0 || std::memcmp(bstr_, other.bstr_, n * sizeof(OLECHAR)) == 0);
}

// Compares code unit by code unit, and a prefix sorts first. For "ab" against "abc", the loop
// finds no difference and 2 < 3 decides.
bool _bstr_t::operator<(const _bstr_t& other) const {
  const UINT a = length();
  const UINT b = other.length();
  for (UINT i = 0; i < a && i < b; ++i) {
    if (bstr_[i] != other.bstr_[i]) return bstr_[i] < other.bstr_[i];
  }
  return a < b;
}

// --- _variant_t ----------------------------------------------------------------------------

_variant_t::_variant_t() noexcept { VariantInit(this); }

_variant_t::_variant_t(const VARIANT& other) {
  // VariantInit runs first, so VariantCopy sees an empty destination and frees nothing.
  VariantInit(this);
  const HRESULT hr = VariantCopy(this, &other);
  if (FAILED(hr)) _com_issue_error(hr);
}

_variant_t::_variant_t(const _variant_t& other) : _variant_t(static_cast<const VARIANT&>(other)) {}

// Takes the other's members bit for bit and resets the source to VT_EMPTY, so only this object
// clears what it held.
_variant_t::_variant_t(_variant_t&& other) noexcept : VARIANT(other) { VariantInit(&other); }

_variant_t::_variant_t(bool value) {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(SHORT value) {
  VariantInit(this);
  vt = VT_I2;
  iVal = value;
}

// Only VT_BOOL, VT_ERROR and VT_I4 are accepted, and any other type raises E_INVALIDARG. For
// VT_BOOL, any non-zero value such as 5 becomes VARIANT_TRUE.
_variant_t::_variant_t(LONG value, VARTYPE type) {
  VariantInit(this);
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (type == VT_ERROR) {
    vt = VT_ERROR;
    scode = value;
  } else if (type == VT_I4) {
    vt = VT_I4;
    lVal = value;
  } else {
    _com_issue_error(E_INVALIDARG);
  }
}

_variant_t::_variant_t(const char* utf8) {
  VariantInit(this);
  // Unlike _bstr_t, a null pointer is refused with E_POINTER instead of giving an empty string.
  if (utf8 == nullptr) _com_issue_error(E_POINTER);
  bstrVal = fromUtf8OrRaise(utf8);
  vt = VT_BSTR;
}

_variant_t::_variant_t(const std::string& utf8) {
  VariantInit(this);
  bstrVal = fromUtf8OrRaise(utf8);
  vt = VT_BSTR;
}

_variant_t::_variant_t(const OLECHAR* text) {
  VariantInit(this);
  if (text == nullptr) _com_issue_error(E_POINTER);
  bstrVal = SysAllocString(text);
  if (bstrVal == nullptr) _com_issue_error(E_OUTOFMEMORY);
  vt = VT_BSTR;
}

_variant_t::_variant_t(const _bstr_t& text) {
  VariantInit(this);
  bstrVal = text.copy();
  vt = VT_BSTR;
}

// With addRef false, the variant adopts a reference the caller already holds, and clearing the
// variant releases it.
_variant_t::_variant_t(IDispatch* dispatch, bool addRef) {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = dispatch;
  if (dispatch != nullptr && addRef) dispatch->AddRef();
}

_variant_t& _variant_t::operator=(const _variant_t& other) {
  const HRESULT hr = VariantCopy(this, &other);
  if (FAILED(hr)) _com_issue_error(hr);
  return *this;
}

_variant_t& _variant_t::operator=(_variant_t&& other) noexcept {
  if (this != &other) {
    // Clears the old contents first, then takes the other's bits and resets the other to VT_EMPTY.
    VariantClear(this);
    static_cast<VARIANT&>(*this) = other;
    VariantInit(&other);
  }
  return *this;
}

_variant_t::~_variant_t() { VariantClear(this); }

namespace {
// Converts into a fresh variant and leaves `v` untouched. Any conversion failure is raised as its
// HRESULT. For example, a VT_BSTR "12" asked for as VT_I4 gives lVal 12.
_variant_t converted(const VARIANT& v, VARTYPE vt) {
  _variant_t out;
  const HRESULT hr = VariantChangeType(&out, &v, 0, vt);
  if (FAILED(hr)) _com_issue_error(hr);
  return out;
}
}  // namespace

_variant_t::operator bool() const {
  if (vt == VT_BOOL) return boolVal != 0;
  return converted(*this, VT_BOOL).boolVal != 0;
}

_variant_t::operator SHORT() const {
  if (vt == VT_I2) return iVal;
  return converted(*this, VT_I2).iVal;
}

_variant_t::operator LONG() const {
  if (vt == VT_I4) return lVal;
  return converted(*this, VT_I4).lVal;
}

_variant_t::operator _bstr_t() const {
  if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
  _variant_t text = converted(*this, VT_BSTR);
  // The text is copied, so the result outlives the temporary `text`, which clears its own string
  // on return.
  return _bstr_t(text.bstrVal, true);
}

void _variant_t::Clear() {
  const HRESULT hr = VariantClear(this);
  if (FAILED(hr)) _com_issue_error(hr);
}

void _variant_t::Attach(VARIANT& v) {
  // Clear raises before anything is overwritten. Resetting `v` afterwards leaves this object the
  // only owner.
  Clear();
  static_cast<VARIANT&>(*this) = v;
  VariantInit(&v);
}

VARIANT _variant_t::Detach() {
  // The caller receives the contents and must clear them; this variant is left empty.
  VARIANT v = *this;
  VariantInit(this);
  return v;
}
