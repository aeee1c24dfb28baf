#pragma once
// The interface-kit library checks of the start-up: the version check that ends the
// program when it fails, and the presence check that decides whether a kit is created.
#include <string>

namespace kestrune {

// An interface-kit object can be created (set once by Check_For_Phidget).
extern bool m_Phidget_Present;

// The two texts the version of the kit library must contain.
inline constexpr const char* kKitLibraryText = "Phidget COM Library 2.1.8";
inline constexpr const char* kKitVersionText = "Phidget21 - Version 2.1.8";

// True when a kit object can be created and its library version text contains both
// required texts. A wrong version shows "Wrong Phidget versions found!" with the version
// found; a library that cannot be used is only traced. Never raises.
bool Verify_Phidgets();

// Sets m_Phidget_Present: whether a kit object can be created. Never raises.
void Check_For_Phidget();

}  // namespace kestrune
