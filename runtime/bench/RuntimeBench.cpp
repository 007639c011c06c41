// A static int method and an instance int method of runtimetest.Echo, called through the
// runtime's checked wrappers and through raw JNI with cached IDs (with and without the
// exception check that correct raw code makes after each call); Java text read as UTF-8 through
// the runtime and by raw JNI; an int[] held by the runtime's helper and by raw JNI.
#include "JNIHelpers.h"
#include "VmBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

JNIEnv* gEnv = nullptr;
jclass gEcho = nullptr;
jmethodID gTwice = nullptr;
jmethodID gAdd = nullptr;
jobject gObject = nullptr;

// The calls measured, raw and through the wrappers (the instance one through the wrappers needs the
// object held, so the benchmark makes it).
constexpr auto rawStatic = [](jint v) { return gEnv->CallStaticIntMethod(gEcho, gTwice, v); };
constexpr auto wrappedStatic = [](jint v) { return JNIEnvHelper::CallStaticIntMethod(gEcho, gTwice, v); };
constexpr auto rawInstance = [](jint v) { return gEnv->CallIntMethod(gObject, gAdd, v); };

// `call` with a new argument each time; with `kChecked`, each followed by the exception check that
// correct raw code makes.
template <bool kChecked, typename Call>
void repeat(benchmark::State& state, Call call) {
  jint i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(++i));
    if constexpr (kChecked) {
      if (gEnv->ExceptionCheck()) state.SkipWithError("exception");
    }
  }
}

void BM_StaticInt_RawJni(benchmark::State& state) { repeat<false>(state, rawStatic); }
BENCHMARK(BM_StaticInt_RawJni);

void BM_StaticInt_RawJniChecked(benchmark::State& state) { repeat<true>(state, rawStatic); }
BENCHMARK(BM_StaticInt_RawJniChecked);

void BM_StaticInt_Wrapper(benchmark::State& state) { repeat<false>(state, wrappedStatic); }
BENCHMARK(BM_StaticInt_Wrapper);

void BM_InstanceInt_RawJni(benchmark::State& state) { repeat<false>(state, rawInstance); }
BENCHMARK(BM_InstanceInt_RawJni);

void BM_InstanceInt_RawJniChecked(benchmark::State& state) { repeat<true>(state, rawInstance); }
BENCHMARK(BM_InstanceInt_RawJniChecked);

void BM_InstanceInt_Wrapper(benchmark::State& state) {
  const JObject_t held(gObject);
  repeat<false>(state, [&held](jint v) { return JNIEnvHelper::CallIntMethod(held, gAdd, v); });
}
BENCHMARK(BM_InstanceInt_Wrapper);

// Raw and wrapped calls in alternating batches of `kBatch`, so that a change in the machine's
// load hits both alike; the counter "ratio" is wrapped time over raw time.
template <typename Raw, typename Wrapped>
void alternate(benchmark::State& state, Raw raw, Wrapped wrapped, int kBatch = 2000) {
  using Clock = std::chrono::steady_clock;
  Clock::duration rawTime{};
  Clock::duration wrappedTime{};
  jint i = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (int n = 0; n < kBatch; ++n) benchmark::DoNotOptimize(raw(++i));
    Clock::time_point t1 = Clock::now();
    for (int n = 0; n < kBatch; ++n) benchmark::DoNotOptimize(wrapped(++i));
    Clock::time_point t2 = Clock::now();
    rawTime += t1 - t0;
    wrappedTime += t2 - t1;
  }
  state.counters["ratio"] = static_cast<double>(wrappedTime.count()) / static_cast<double>(rawTime.count());
}

void BM_StaticInt_WrapperOverRaw(benchmark::State& state) { alternate(state, rawStatic, wrappedStatic); }
BENCHMARK(BM_StaticInt_WrapperOverRaw);

void BM_InstanceInt_WrapperOverRaw(benchmark::State& state) {
  const JObject_t held(gObject);
  alternate(state, rawInstance, [&held](jint v) { return JNIEnvHelper::CallIntMethod(held, gAdd, v); });
}
BENCHMARK(BM_InstanceInt_WrapperOverRaw);

// An int[] held and let go: raw JNI's global reference, and the runtime's helper, which makes sure
// of the array's type first.
jobject gInts = nullptr;

void BM_IntArrayHeld_HelperOverRaw(benchmark::State& state) {
  alternate(
      state,
      [](jint) {
        jobject held = gEnv->NewGlobalRef(gInts);
        gEnv->DeleteGlobalRef(held);
        return held;
      },
      [](jint) { return static_cast<jobject>(jni_helpers::JIntArray(gInts)); });
}
BENCHMARK(BM_IntArrayHeld_HelperOverRaw);

// Java text as UTF-8: 40 characters (ASCII and Latin-1), and a million of them.
jstring gText40 = nullptr;
jstring gText1M = nullptr;

// What raw JNI does by hand: the length, the region of UTF-16 units, each code point encoded.
std::string rawUtf8(jstring str) {
  const jsize n = gEnv->GetStringLength(str);
  std::vector<jchar> units(static_cast<std::size_t>(n));
  gEnv->GetStringRegion(str, 0, n, units.data());
  std::string out;
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The runtime's conversion read as `const char*`, and the raw one; each gives the first byte.
auto rawText(jstring str) {
  return [str](jint) { return rawUtf8(str)[0]; };
}
auto libraryText(jstring str) {
  return [str](jint) { return static_cast<const char*>(jni_helpers::javaStringText(str))[0]; };
}

// A String result the way a program reads it: the helper a proxy's method gives, made a
// CSmartString, read as `const char*`.
auto helperText(jstring str) {
  return [str](jint) {
    const jni_helpers::CSmartString text = jni_helpers::JStringHelper(str);
    return static_cast<const char*>(text)[0];
  };
}

void BM_Text40_LibraryOverRaw(benchmark::State& state) { alternate(state, rawText(gText40), libraryText(gText40)); }
BENCHMARK(BM_Text40_LibraryOverRaw);

void BM_Text1M_LibraryOverRaw(benchmark::State& state) { alternate(state, rawText(gText1M), libraryText(gText1M), 4); }
BENCHMARK(BM_Text1M_LibraryOverRaw)->Unit(benchmark::kMillisecond);

void BM_Text40_HelperOverRaw(benchmark::State& state) { alternate(state, rawText(gText40), helperText(gText40)); }
BENCHMARK(BM_Text40_HelperOverRaw);

void BM_Text1M_HelperOverRaw(benchmark::State& state) { alternate(state, rawText(gText1M), helperText(gText1M), 4); }
BENCHMARK(BM_Text1M_HelperOverRaw)->Unit(benchmark::kMillisecond);

// A global reference to a new Java string of UTF-8 `text`.
jstring javaString(const std::string& text) {
  jstring local = JNIEnvHelper::NewStringUTF(text.c_str());
  jstring global = static_cast<jstring>(JNIEnvHelper::NewGlobalRef(local));
  JNIEnvHelper::DeleteLocalRef(local);
  return global;
}

}  // namespace

int main(int argc, char** argv) {
  return kavrin_test::runVmBenchmarks(argc, argv, RUNTIME_TEST_CLASSES, [] {
    gEnv = JNIEnvHelper::getEnv();
    gEcho = kavrin_test::globalClass("runtimetest/Echo", RUNTIME_TEST_CLASSES);
    if (gEcho == nullptr) return false;
    gTwice = JNIEnvHelper::GetStaticMethodID(gEcho, "twice", "(I)I");
    gAdd = JNIEnvHelper::GetMethodID(gEcho, "add", "(I)I");
    jobject obj = JNIEnvHelper::NewObject(gEcho, JNIEnvHelper::GetMethodID(gEcho, "<init>", "()V"));
    gObject = JNIEnvHelper::NewGlobalRef(obj);
    JNIEnvHelper::DeleteLocalRef(obj);
    const std::string text40 =
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln, vierzig Zeichen sind es.";
    std::string text1M;
    for (int i = 0; i < 25000; ++i) text1M += text40;
    const jint ints[] = {1, 2, 3};
    gInts = JNIEnvHelper::NewGlobalRef(jni_helpers::JIntArray(ints, 3));
    gText40 = javaString(text40);
    gText1M = javaString(text1M);
    return true;
  });
}
