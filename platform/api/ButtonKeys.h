#pragma once
// The keys of a Windows push button: Enter, like Space, presses the button
// that has the focus, in every window of the program (a Qt button does so
// only as the default button of a dialog). Enter in a text box still goes to
// the window, so it presses only a button made the window's default.

namespace platform {

// Once, after the QApplication is made.
void UseWindowsButtonKeys();

}  // namespace platform
