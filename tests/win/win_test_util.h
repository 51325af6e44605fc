#pragma once
// Helpers for the Windows tests: pumping messages with a deadline, fixture programs.
#include <windows.h>

#include <cstdio>
#include <string>

namespace scrollcap::win::testing {

// Known Wine gaps are marked where a test meets them, never deleted.
inline bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Pumps this thread's messages until `done` holds or the deadline passes.
template <class Pred>
bool pumpUntil(Pred done, int timeoutMs = 10000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Synthetic input, as a user's mouse and keyboard give it.
inline void sendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}
inline void sendKey(WORD vk) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// Puts the pointer at (x, y) for every thread of the process. Wine may still deliver a
// pointer event from before the move, which puts the old position back; so the position
// must also hold for a moment before the move counts as done.
inline void movePointer(int x, int y) {
  auto at = [&] {
    POINT p{};
    GetCursorPos(&p);
    return p.x == x && p.y == y;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    SetCursorPos(x, y);
    pumpUntil(at, 5000);
    sendMouse(MOUSEEVENTF_MOVE);  // a move of zero, so that the window under it hears of it
    if (!pumpUntil([&] { return !at(); }, 150)) return;
  }
}

// `name` in the system's temporary folder.
inline std::wstring tempPath(const std::wstring& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

// A fixture program built beside the test binary.
inline std::wstring fixturePath(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  dir.resize(dir.find_last_of(L"\\/"));
  return dir + L"\\..\\fixtures\\" + name;
}

// Runs a fixture program to its end and returns its exit status (or -1).
inline int runFixture(const std::wstring& commandLine) {
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  std::wstring cmd = commandLine;
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "runFixture: CreateProcess failed with error %lu\n", GetLastError());
    return -1;
  }
  CloseHandle(pi.hThread);
  DWORD code = static_cast<DWORD>(-1);
  const DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  if (waited == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  else std::fprintf(stderr, "runFixture: the process did not end (wait %lu)\n", waited);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace scrollcap::win::testing
