#pragma once
// Where pictures go by default, and where the settings folder lives.
#include <string>

namespace scrollcap::win {

// The user's Downloads known folder (it may be redirected to another drive); when the
// lookup fails, downloadsFallback of %USERPROFILE% and the temporary directory. The folder
// is not created here: saving into it creates it.
std::string downloadsFolder();
// `home`\Downloads, or `temp`\Downloads when the home directory is unknown (empty).
std::string downloadsFallback(std::string home, std::string temp);
// The AppData environment variable; empty when unset or empty, and then no settings file
// is used.
std::string configDirectory();

}  // namespace scrollcap::win
