#pragma once
// Start-up: the application title, the main window and the hidden secondary
// windows, then the event loop. A failure while the windows are created ends
// the program with exit code 1 after an error box, before any window shows.
#include <QApplication>
#include <functional>
#include <memory>

#include "MainWindow.h"
#include "MessageBoxes.h"

namespace zarvent::app {

using MainWindowFactory = std::function<std::unique_ptr<MainWindow>()>;
// Creates the classified results and about windows, hidden, owned by the main window.
using SecondaryWindowsFactory = std::function<void(MainWindow&)>;

// Everything before the event loop; null after a failure (its box shown).
std::unique_ptr<MainWindow> CreateWindows(ui::MessageBoxes& boxes,
                                          const MainWindowFactory& createMain,
                                          const SecondaryWindowsFactory& createSecondary);

// The whole program run: 0 when it ended normally, 1 when start-up failed.
int RunApplication(QApplication& app, ui::MessageBoxes& boxes, const MainWindowFactory& createMain,
                   const SecondaryWindowsFactory& createSecondary);

}  // namespace zarvent::app
