// Process entry: the Win32 shell and the application over it.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "win/capture_port.h"
#include "win/shell.h"
#include "win/win_string.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::string> args;
  int argc = 0;
  // A failed split returns null and leaves `args` empty. The array and its strings are one block,
  // hence the single LocalFree; entry 0 is the program's name.
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) args.push_back(scrollcap::win::utf8String(argv[i]));
    LocalFree(argv);
  }
  // Reads `args`, so it is built before the move below.
  scrollcap::win::Win32Shell shell(args);
  scrollcap::win::Win32Capture screen;
  return scrollcap::app::main(shell, screen, std::move(args));
}
