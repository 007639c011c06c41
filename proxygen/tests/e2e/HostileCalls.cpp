// Calls through the proxy of a class whose names hold line breaks, quotes, backslashes, a trigraph
// and non-ASCII letters (hostile::loadableHostileClass): every member is reached under its
// escaped C++ name, and the escaped literals name the Java members exactly; its NaN constants
// read back bit for bit. Built and run by the end-to-end test, with the class path as its argument.
#include "E2eSupport.h"

#include <cstdint>
#include <cstdio>

namespace {

typedef CPP_Java_Bridge::hostile::tri_u003f_u003f::Odd_u0022NameJNIProxy Odd;

// The float or double of the bits.
template <typename Number, typename Bits>
Number ofBits(Bits bits) {
  Number value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// NaN constants: each is the NaN of the class file and of the Java field, bit for bit, signalling
// or with a payload or a sign of its own; Java's own NaN too.
void nanConstants() {
  const char* k = "hostile/tri?\?/Odd\"Name";
  CHECK_TRUE(e2e::sameBits(Odd::signalling, ofBits<jfloat>(UINT32_C(0x7F800001))));
  CHECK_TRUE(e2e::sameBits(Odd::payload, ofBits<jfloat>(UINT32_C(0x7FC01234))));
  CHECK_TRUE(e2e::sameBits(Odd::negative, ofBits<jfloat>(UINT32_C(0xFFC00000))));
  CHECK_TRUE(e2e::sameBits(Odd::canonical, ofBits<jfloat>(UINT32_C(0x7FC00000))));
  CHECK_TRUE(e2e::sameBits(Odd::signallingD, ofBits<jdouble>(UINT64_C(0x7FF0000000000001))));
  CHECK_TRUE(e2e::sameBits(Odd::payloadD, ofBits<jdouble>(UINT64_C(0xFFF80000DEADBEEF))));
  CHECK_TRUE(e2e::sameBits(Odd::canonicalD, ofBits<jdouble>(UINT64_C(0x7FF8000000000000))));
  CHECK_CONSTANT(Odd, k, signalling, jfloat, "F");
  CHECK_CONSTANT(Odd, k, payload, jfloat, "F");
  CHECK_CONSTANT(Odd, k, negative, jfloat, "F");
  CHECK_CONSTANT(Odd, k, signallingD, jdouble, "D");
  CHECK_CONSTANT(Odd, k, payloadD, jdouble, "D");
}

void calls() {
  CHECK_EQ(Odd::say_u0022hi, 7);
  Odd::put_back_u005cslash(5);
  CHECK_EQ(Odd::get_back_u005cslash(), 5);
  CHECK_EQ(Odd::f_u0028_u0029_u000a_u0023error_u0020injected_u000aint_u0020g(), 1);

  Odd object;
  CHECK_EQ(object.gr_u00f6_u00dfe(), 2);
  object.put_line_u000abreak(9);
  CHECK_EQ(object.get_line_u000abreak(), 9);
  CHECK_TEXT(Odd::x_U0001d465(jni_helpers::JStringHelper(jni_helpers::CSmartString("echo"))), "echo");

  Odd made(Odd::new_u005c_u000a());
  CHECK_TRUE(!made.isNullObject());
  CHECK_EQ(made.gr_u00f6_u00dfe(), 2);
  nanConstants();
}

}  // namespace

int main(int argc, char** argv) {
  const char* classPath = argc > 1 ? argv[1] : ".";
  return e2e::runInVm("hostile", calls, [classPath] { e2e::startVm(classPath, E2E_LIBJVM); });
}
