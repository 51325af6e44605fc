/*
 * Proves the test binary starts and calls Win32.
 */
#include <windows.h>
#include <gtest/gtest.h>
// Id 0 belongs to the system's idle process.
TEST(WinSmoke, RunsOnWindows) { EXPECT_NE(GetCurrentProcessId(), 0u); }
