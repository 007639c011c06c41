// GUIDs in text form, BSTR layout and lengths, UTF-8 / UTF-16 conversions, _bstr_t.
#include "ComSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

constexpr GUID kAddInClsid = com::guid("05E7E155-F9CA-4F96-B5D1-E2263F039DE7");

// com::guid can be evaluated at compile time, so this identity is a constant, and the tests
// compare its text form and its map order against it.
TEST(GuidText, RegistryFormIsBracedUpperCaseAndRoundTrips) {
  // guidToString writes the registry form: braces, hyphens and upper-case hex digits, 38
  // characters in all.
  EXPECT_EQ(com::guidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(com::guidToString(kAddInClsid), "{05E7E155-F9CA-4F96-B5D1-E2263F039DE7}");

  GUID parsed{};
  // Lower-case digits are accepted on input, so parsing ignores case even though the output above
  // is upper case.
  ASSERT_TRUE(com::guidFromString("{05e7e155-f9ca-4f96-b5d1-e2263f039de7}", &parsed));
  EXPECT_EQ(parsed, kAddInClsid);
  // Feeding the printed form back must give the same GUID, which shows that writing and reading
  // put the fields in the same order.
  EXPECT_TRUE(com::guidFromString(com::guidToString(kAddInClsid), &parsed));
  EXPECT_EQ(parsed, kAddInClsid);
}

TEST(GuidText, MalformedTextIsRefused) {
  GUID g{};
  // Each entry differs from a valid GUID in one way, and guidFromString must refuse all of them
  // rather than parse part of the text.
  for (const char* bad : {"05E7E155-F9CA-4F96-B5D1-E2263F039DE7",     // no braces
                          "{05E7E155-F9CA-4F96-B5D1-E2263F039DE}",    // short
                          "{05E7E155-F9CA-4F96-B5D1-E2263F039DE7 }",  // long
                          "{05E7E155+F9CA-4F96-B5D1-E2263F039DE7}",   // separator
                          "{05E7E155-F9CA-4F96-B5D1-E2263F039DG7}",   // not hex
                          ""}) {
    // Streaming the input into the failure message names the case that was wrongly accepted.
    EXPECT_FALSE(com::guidFromString(bad, &g)) << bad;
  }
}

TEST(GuidText, CompileTimeGuidsCompareAndOrder) {
  constexpr GUID a = com::guid("00000000-0000-0000-C000-000000000046");
  // static_assert needs both guid() and operator== to be constexpr, so a parser that only runs at
  // run time would not compile here.
  static_assert(a == IID_IUnknown, "parsed at compile time");
  static_assert(IID_IUnknown != IID_IDispatch, "different interfaces");
  // std::map needs operator< on GUID; IID_IUnknown's first field 00000000 is the lowest of the
  // three, so begin() holds 1.
  std::map<GUID, int> byGuid{{IID_IDispatch, 2}, {IID_IUnknown, 1}, {kAddInClsid, 3}};
  EXPECT_EQ(byGuid.begin()->second, 1);
  EXPECT_EQ(byGuid[kAddInClsid], 3);
  // uuidof<IDispatch>() comes from the interface traits and must agree with the named IID
  // constant.
  EXPECT_TRUE(IsEqualIID(com::uuidof<IDispatch>(), IID_IDispatch));
}

TEST(Bstr, LengthPrefixTerminatorAndEmbeddedZeros) {
  const OLECHAR units[] = {u'a', 0, u'b', u'c'};
  // SysAllocStringLen copies exactly 4 units, the embedded zero included.
  BSTR b = SysAllocStringLen(units, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  uint32_t prefix = 0;
  // A BSTR points just past a 4-byte length prefix, so the prefix is read from 4 bytes before the
  // text; 4 UTF-16 units give 8 bytes.
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 8u) << "the prefix counts bytes";
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], u'c');
  // An extra zero unit follows the counted text, so the BSTR also works as a zero-terminated
  // string.
  EXPECT_EQ(b[4], 0) << "terminated";
  SysFreeString(b);

  BSTR stopped = SysAllocString(units);
  EXPECT_EQ(SysStringLen(stopped), 1u) << "SysAllocString stops at the first zero";
  SysFreeString(stopped);

  // With a null source the 3 units are allocated but not copied, and the test relies on the first
  // one being zero.
  BSTR blank = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(blank), 3u);
  EXPECT_EQ(blank[0], 0);
  SysFreeString(blank);

  // Null acts as an empty BSTR: its length is 0, allocating from null gives null, and freeing null
  // does nothing.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
}

TEST(Bstr, Utf8RoundTripKeepsEveryCharacterAndZeros) {
  // Splitting the literal stops \x9F from taking the following e as another hex digit, and the
  // length 16 keeps the zero byte that the pointer constructor would stop at.
  const std::string text = std::string(
      "Gr\xC3\xBC\xC3\x9F"
      "e\0"
      "\xF0\x9F\x99\x82 \xE2\x82\xAC",
      16);
  BSTR b = com::allocBstr(text);
  // ü ß e NUL U+1F642 (two units) space €
  EXPECT_EQ(SysStringLen(b), 10u);
  EXPECT_EQ(b[5], 0);
  // U+1F642 minus 0x10000 is 0xF642: the high unit is 0xD800 + (0xF642 >> 10) = 0xD83D and the low
  // unit is 0xDC00 + 0x242 = 0xDE42.
  EXPECT_EQ(b[6], 0xD83D);
  EXPECT_EQ(b[7], 0xDE42);
  // fromBstr goes by the prefix length, not the terminator, so the zero at index 5 survives the
  // trip back.
  EXPECT_EQ(com::fromBstr(b), text);
  SysFreeString(b);
  EXPECT_EQ(com::fromBstr(nullptr), "");
}

TEST(Bstr, MalformedInputBecomesReplacementCharacters) {
  // A stray continuation byte, an overlong slash, a cut sequence.
  EXPECT_EQ(com::toUtf16("a\x80"
                         "b\xC0\xAF"
                         "c\xE2\x82"),
            std::u16string(u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD"));
  const OLECHAR lone[] = {u'x', 0xD800, u'y', 0xDC00};
  // Unpaired surrogates, a high one followed by a plain unit and a low one at the end, are each
  // written as EF BF BD, the UTF-8 of U+FFFD.
  EXPECT_EQ(com::toUtf8(lone, 4), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(BstrWrapper, OwnsDeepCopiesAndConvertsToUtf8) {
  // length() counts UTF-16 units: 7 ASCII characters plus 1 for the three-byte euro sign give 8.
  _bstr_t a("KAVRIN \xE2\x82\xAC");
  EXPECT_EQ(a.length(), 8u);
  EXPECT_STREQ(static_cast<const char*>(a), "KAVRIN \xE2\x82\xAC");
  _bstr_t b = a;
  // Copying allocates a new BSTR, so each wrapper frees only its own string.
  EXPECT_NE(static_cast<BSTR>(a), static_cast<BSTR>(b)) << "copies are deep";
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "KAVRIN \xE2\x82\xAC");
  EXPECT_TRUE(_bstr_t("a") < _bstr_t("b"));

  // The std::string overload takes the length from the string and keeps the embedded zero, where a
  // const char* would end the text at it.
  _bstr_t withZero(std::string("a\0b", 3));
  EXPECT_EQ(withZero.length(), 3u);
  EXPECT_EQ(withZero.utf8(), std::string("a\0b", 3));

  // Detach hands the BSTR to the caller and leaves b empty, so b's destructor frees nothing.
  BSTR detached = b.Detach();
  EXPECT_TRUE(!b);
  // Passing false makes adopted take over the string without copying it, so the pointer stays the
  // same and the string is freed once.
  _bstr_t adopted(detached, false);
  EXPECT_EQ(static_cast<BSTR>(adopted), detached);

  // out starts with other text so the test shows that the narrow text of the replaced string is
  // not reused after a write through GetAddress.
  _bstr_t out("old");
  *out.GetAddress() = com::allocBstr("new");
  EXPECT_STREQ(static_cast<const char*>(out), "new") << "the cached narrow text follows";

  // A null pointer gives an empty wrapper that tests false, has length 0 and equals one made from
  // the empty string.
  _bstr_t none(static_cast<const char*>(nullptr));
  EXPECT_TRUE(!none);
  EXPECT_EQ(none.length(), 0u);
  EXPECT_TRUE(none == _bstr_t(""));
}

}  // namespace
