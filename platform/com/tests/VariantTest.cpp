// VARIANT copies, clearing and conversions; the _variant_t wrapper.
#include "ComServer.h"
#include "ComSupport.h"

#include <gtest/gtest.h>

namespace {

// A dispatch object that counts its references and its destruction.
class Probe : public com::DispatchObject<Probe, IDispatch> {
 public:
  // destroyed_ points at the test's counter, which must outlive the Probe.
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  // The counter rises once, in the destructor, so it shows whether the last Release deleted the
  // object.
  ~Probe() override { ++*destroyed_; }
  static const com::DispatchMethod<Probe>* dispatchMethods() {
    // The table holds only the null end entry, so Probe has no methods to dispatch and serves only
    // as an IDispatch whose references can be counted.
    static const com::DispatchMethod<Probe> none[] = {{nullptr, 0, nullptr}};
    return none;
  }

 private:
  int* destroyed_;
};

_variant_t text(const char* utf8) { return _variant_t(utf8); }

TEST(Variant, CopyIsDeepAndClearFrees) {
  VARIANT a;
  VariantInit(&a);
  EXPECT_EQ(a.vt, VT_EMPTY);
  a.vt = VT_BSTR;
  a.bstrVal = com::allocBstr("library");
  VARIANT b;
  VariantInit(&b);
  b.vt = VT_I4;
  b.lVal = 7;
  // VariantCopy first clears the destination (an I4 here, with nothing to free) and then gives b
  // its own BSTR.
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(b.vt, VT_BSTR);
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(com::fromBstr(b.bstrVal), "library");
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(com::fromBstr(b.bstrVal), "library") << "the copy outlives the original";
  EXPECT_EQ(VariantClear(&b), S_OK);

  VARIANT bad;
  VariantInit(&bad);
  // 0x4000 is VT_BYREF with no base type, which is not a valid type, so both clearing and copying
  // refuse it.
  bad.vt = 0x4000;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
}

TEST(Variant, DispatchValuesHoldReferences) {
  int destroyed = 0;
  Probe* probe = new Probe(&destroyed);
  // The test's own reference keeps probe alive after the variants drop theirs: the count goes 1,
  // then 2 with held, then 3 with the copy.
  probe->AddRef();
  {
    _variant_t held(static_cast<IDispatch*>(probe));
    EXPECT_EQ(probe->refCount(), 2u);
    // Copying a VT_DISPATCH variant AddRefs the interface instead of cloning the object.
    _variant_t copy = held;
    EXPECT_EQ(probe->refCount(), 3u);
    copy.Clear();
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(probe->refCount(), 2u);
  }
  // Leaving the scope released held's reference and left the test's one; the final Release brings
  // the count to zero and runs the destructor.
  EXPECT_EQ(probe->refCount(), 1u);
  probe->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(Variant, TextToBooleanAcceptsWordsAndNumbers) {
  const struct {
    const char* text;
    bool value;
  } cases[] = {{"true", true}, {"False", false}, {" TRUE ", true}, {"-1", true},
               {"0", false},   {"1", true},      {"2.5", true},    {"0.0", false}};
  for (const auto& c : cases) {
    VARIANT out;
    VariantInit(&out);
    _variant_t in = text(c.text);
    ASSERT_EQ(VariantChangeType(&out, &in, 0, VT_BOOL), S_OK) << c.text;
    EXPECT_EQ(out.vt, VT_BOOL);
    EXPECT_EQ(out.boolVal, c.value ? VARIANT_TRUE : VARIANT_FALSE) << c.text;
  }
  // Unknown words, empty text, trailing characters and a doubled sign all fail as type mismatches.
  for (const char* bad : {"yes", "", "1x", "--1"}) {
    VARIANT out;
    VariantInit(&out);
    _variant_t in = text(bad);
    EXPECT_EQ(VariantChangeType(&out, &in, 0, VT_BOOL), DISP_E_TYPEMISMATCH) << bad;
    EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
  }
}

TEST(Variant, NumbersConvertWithRangeChecks) {
  _variant_t v = text(" -123 ");
  // Source and destination may be the same variant: the BSTR is replaced by a VT_I2, and the
  // blanks around the number are ignored.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, -123);

  _variant_t big(LONG(70000));
  VARIANT out;
  VariantInit(&out);
  // 70000 is above SHORT's maximum of 32767, so the conversion reports overflow rather than
  // truncating.
  EXPECT_EQ(VariantChangeType(&out, &big, 0, VT_I2), DISP_E_OVERFLOW);
  _variant_t huge = text("99999999999999999999999");
  // The text is beyond the LONG range, so it overflows too instead of wrapping around.
  EXPECT_EQ(VariantChangeType(&out, &huge, 0, VT_I4), DISP_E_OVERFLOW);
  _variant_t rounded = text("2.5");
  // 2.5 becomes 3 here, not the 2 that truncation would give.
  EXPECT_EQ(static_cast<LONG>(rounded), 3);

  _variant_t flag(true);
  // VARIANT_TRUE is -1, so true converts to -1 as a number and to "-1" as text.
  EXPECT_EQ(static_cast<LONG>(flag), -1);
  EXPECT_EQ(static_cast<_bstr_t>(flag).utf8(), "-1");
  // With VARIANT_ALPHABOOL the boolean becomes the word True instead of a number.
  ASSERT_EQ(VariantChangeType(&out, &flag, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(com::fromBstr(out.bstrVal), "True");
  VariantClear(&out);

  _variant_t type(SHORT(1));
  EXPECT_EQ(static_cast<_bstr_t>(type).utf8(), "1");
  EXPECT_TRUE(static_cast<bool>(type));
}

TEST(Variant, NullAndMissingDoNotConvert) {
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  VARIANT out;
  VariantInit(&out);
  // VT_NULL has no value to convert, and vtMissing, a VT_ERROR holding DISP_E_PARAMNOTFOUND, does
  // not convert to a number either.
  EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out, &vtMissing, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(vtMissing.vt, VT_ERROR);
  EXPECT_EQ(vtMissing.scode, DISP_E_PARAMNOTFOUND);

  const _variant_t wrapped(null);
  try {
    // The _bstr_t conversion of _variant_t throws a _com_error that carries the failing HRESULT
    // instead of returning a code.
    const _bstr_t s = wrapped;
    FAIL() << "a null value has no text";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }

  _variant_t empty;
  // VT_EMPTY, unlike VT_NULL, does convert: to 0, to false and to empty text.
  EXPECT_EQ(static_cast<LONG>(empty), 0);
  EXPECT_FALSE(static_cast<bool>(empty));
  EXPECT_EQ(static_cast<_bstr_t>(empty).length(), 0u);
}

TEST(Variant, ConversionInPlaceReplacesTheText) {
  _variant_t v = text("-1");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  // Moving leaves the source VT_EMPTY, so only moved will clear the value.
  _variant_t moved = std::move(v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(moved.vt, VT_BOOL);
  // Detach returns the raw VARIANT and empties the wrapper, so clearing raw becomes the caller's
  // job.
  VARIANT raw = moved.Detach();
  EXPECT_EQ(moved.vt, VT_EMPTY);
  EXPECT_EQ(raw.vt, VT_BOOL);
}

}  // namespace
