// Writes the application icon as a Windows .ico (one 32 × 32, 32-bit image stored as a
// DIB, which every Windows version and Wine read) for the resource script.
#include <cstdio>
#include <vector>

#include "app/app_icon.h"

namespace {

// Builds the whole icon file in memory and writes it in one go. The shared icon image becomes a
// DIB of colour rows and mask rows, and the directory goes in front once the DIB's length is
// known. These helpers append low byte first, whatever the host's byte order.
void put16(std::vector<unsigned char>& v, unsigned x) {
  v.push_back(x & 0xff);
  v.push_back((x >> 8) & 0xff);
}
void put32(std::vector<unsigned char>& v, unsigned x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkicon OUT.ico\n");
    return 2;
  }
  const auto icon = scrollcap::app::appIconImage(scrollcap::app::idleAccent);
  const int size = icon.width();
  // Mask rows are padded to 32 bits: 32 pixels take 4 bytes, 33 would take 8.
  const unsigned maskRow = ((size + 31) / 32) * 4;
  std::vector<unsigned char> dib;
  // The height is doubled because an icon's DIB counts colour and mask rows together.
  put32(dib, 40), put32(dib, size), put32(dib, size * 2), put16(dib, 1), put16(dib, 32);
  put32(dib, 0), put32(dib, 0), put32(dib, 0), put32(dib, 0), put32(dib, 0), put32(dib, 0);
  for (int y = size - 1; y >= 0; --y)  // bottom-up, BGRA
    for (int x = 0; x < size; ++x) {
      const unsigned char* p = icon.at(x, y);
      dib.insert(dib.end(), {p[2], p[1], p[0], p[3]});
    }
  for (int y = size - 1; y >= 0; --y)  // AND mask: 1 where transparent
    for (unsigned byte = 0; byte < maskRow; ++byte) {
      unsigned char bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = static_cast<int>(byte * 8) + bit;
        if (x < size && icon.at(x, y)[3] == 0) bits |= 0x80 >> bit;
      }
      dib.push_back(bits);
    }
  std::vector<unsigned char> ico;
  put16(ico, 0), put16(ico, 1), put16(ico, 1);
  ico.push_back(size), ico.push_back(size), ico.push_back(0), ico.push_back(0);
  // The image data starts at byte 22, after the 6-byte header and one 16-byte entry.
  put16(ico, 1), put16(ico, 32), put32(ico, dib.size()), put32(ico, 6 + 16);
  ico.insert(ico.end(), dib.begin(), dib.end());
  std::FILE* f = std::fopen(argv[1], "wb");
  // Closing is checked too, since buffered bytes may fail only then.
  if (!f || std::fwrite(ico.data(), 1, ico.size(), f) != ico.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
