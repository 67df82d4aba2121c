#pragma once
// The program has at most one about window; these create it on demand and reuse it.

namespace zarvent::about {

class AboutWindow;

// Creates the about window hidden unless it exists; returns it. It is deleted when
// the application's event loop ends, or by DestroyAboutWindow.
AboutWindow* CreateAboutWindow();

// Creates the about window unless it exists, shows it (typing starts when it was
// hidden) and brings it to the front.
void ShowAboutWindow();

// The about window, or nullptr when none exists.
AboutWindow* ExistingAboutWindow();

// Deletes the about window if it exists.
void DestroyAboutWindow();

}  // namespace zarvent::about
