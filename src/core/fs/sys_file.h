#pragma once
// Thin file-descriptor calls that take UTF-8 paths and report errno, over POSIX or the
// Microsoft C runtime (wide-character names, binary mode). Internal to core/fs.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "core/fs/path.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace scrollcap::sysfile {

// Each returns -1 (or false) and leaves errno set on failure.

inline int openRead(const std::string& path) {
#ifdef _WIN32
  int fd = -1;
  const int e = _wsopen_s(&fd, fsPath(path).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0);
  if (e != 0) {
    errno = e;
    return -1;
  }
  return fd;
#else
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

// Fails with EEXIST when the name is taken.
inline int createExclusive(const std::string& path) {
#ifdef _WIN32
  int fd = -1;
  const int e = _wsopen_s(&fd, fsPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                          _S_IREAD | _S_IWRITE);
  if (e != 0) {
    errno = e;
    return -1;
  }
  return fd;
#else
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

inline long long readSome(int fd, char* buffer, std::size_t size) {
#ifdef _WIN32
  return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
  ssize_t n;
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
#endif
}

inline long long writeSome(int fd, const void* bytes, std::size_t size) {
#ifdef _WIN32
  return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
  ssize_t n;
  do n = ::write(fd, bytes, size);
  while (n < 0 && errno == EINTR);
  return n;
#endif
}

inline int closeFile(int fd) {
#ifdef _WIN32
  return _close(fd);
#else
  return ::close(fd);  // not retried on EINTR: the descriptor is gone either way on Linux
#endif
}

inline int removeFile(const std::string& path) {
#ifdef _WIN32
  return _wunlink(fsPath(path).c_str());
#else
  return ::unlink(path.c_str());
#endif
}

// Moves a file to a new name; fails with EEXIST rather than replace what is there.
inline int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // MoveFileW underneath: never replaces an existing file.
  return _wrename(fsPath(from).c_str(), fsPath(to).c_str());
#else
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  return ::unlink(from.c_str());
#endif
}

inline int makeDirectory(const std::string& path) {
#ifdef _WIN32
  return _wmkdir(fsPath(path).c_str());
#else
  return ::mkdir(path.c_str(), 0755);
#endif
}

}  // namespace scrollcap::sysfile
