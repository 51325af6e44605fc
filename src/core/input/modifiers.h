#pragma once
// The modifier keys held with a key, one bit each, everywhere in the program: key events of
// the toolkit, the shortcut recorder and the global shortcuts. The values are the ones the
// system's hot-key registration takes, so a combination goes there unchanged.
namespace scrollcap {

inline constexpr unsigned modAlt = 0x1, modCtrl = 0x2, modShift = 0x4, modWin = 0x8;

}  // namespace scrollcap
