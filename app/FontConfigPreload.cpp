/*
 * Runs FcInit on its own thread, which the destructor must join: destroying a joinable std::thread
 * terminates the program.
 */
#include "FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

FontConfigPreload::FontConfigPreload() : loader([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() { loader.join(); }
