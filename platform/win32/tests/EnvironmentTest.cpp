// Environment variables and %NAME% expansion.
#include "PlatformTestUtil.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <string>

using platform_test::ScopedEnv;

TEST(Environment, UnsetAndEmptyAreTold) {
  std::string value = "unchanged";
  ScopedEnv gone("KAVRIN_T_UNSET", nullptr);
  ScopedEnv empty("KAVRIN_T_EMPTY", "");
  // A variable set to the empty string counts as set, and its value is read back as empty.
  EXPECT_TRUE(win32::getEnv("KAVRIN_T_EMPTY", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(win32::getEnv("KAVRIN_T_UNSET", value));
}

TEST(Environment, SetAndRemove) {
  ScopedEnv guard("KAVRIN_T_SET", nullptr);
  ASSERT_TRUE(SetEnvironmentVariable("KAVRIN_T_SET", "C:/jdk"));
  std::string value;
  ASSERT_TRUE(win32::getEnv("KAVRIN_T_SET", value));
  EXPECT_EQ(value, "C:/jdk");
  ASSERT_TRUE(SetEnvironmentVariable("KAVRIN_T_SET", nullptr));
  EXPECT_FALSE(win32::getEnv("KAVRIN_T_SET", value));

  // A name containing '=' is refused with ERROR_INVALID_PARAMETER, and an empty name is refused
  // too.
  EXPECT_FALSE(SetEnvironmentVariable("BAD=NAME", "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetEnvironmentVariable("", "x"));
}

TEST(Environment, ExpansionKeepsUnknownNamesAsWritten) {
  ScopedEnv home("KAVRIN_T_HOME", "/opt/kavrin");
  ScopedEnv unknown("KAVRIN_T_NOPE", nullptr);
  EXPECT_EQ(win32::expandEnvironment("%KAVRIN_T_HOME%/include"), "/opt/kavrin/include");
  EXPECT_EQ(win32::expandEnvironment("%KAVRIN_T_NOPE%/lib"), "%KAVRIN_T_NOPE%/lib");
  // The unknown name is kept with both of its '%' signs. Scanning resumes after its closing '%',
  // so the next '%' opens KAVRIN_T_HOME.
  EXPECT_EQ(win32::expandEnvironment("%KAVRIN_T_NOPE%%KAVRIN_T_HOME%"), "%KAVRIN_T_NOPE%/opt/kavrin");
  // A lone '%' does not swallow the name after it.
  EXPECT_EQ(win32::expandEnvironment("100% of %KAVRIN_T_HOME%"), "100% of /opt/kavrin");
  EXPECT_EQ(win32::expandEnvironment("50%"), "50%");
  // Two adjacent '%' form an empty name, which is kept as written.
  EXPECT_EQ(win32::expandEnvironment("%%"), "%%");
  EXPECT_EQ(win32::expandEnvironment(""), "");
  // Names are not looked up without case on this system: another case is another name.
  EXPECT_EQ(win32::expandEnvironment("%kavrin_t_home%"), "%kavrin_t_home%");
}

TEST(Environment, ExpandEnvironmentStringsSizes) {
  ScopedEnv v("KAVRIN_T_V", "abc");
  char buf[32];
  // The count includes the terminator: "xabcy" is five characters plus one, which gives 6.
  EXPECT_EQ(ExpandEnvironmentStrings("x%KAVRIN_T_V%y", buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "xabcy");
  char small[4] = {'-', '-', '-', '-'};
  // A buffer that is too small gets the needed size back and is left untouched.
  EXPECT_EQ(ExpandEnvironmentStrings("x%KAVRIN_T_V%y", small, sizeof small), 6u);
  EXPECT_EQ(small[0], '-');
  // A null buffer of size 0 asks for the size only.
  EXPECT_EQ(ExpandEnvironmentStrings("x%KAVRIN_T_V%y", nullptr, 0), 6u);
}
