#pragma once

namespace qel::platform {

class View;

// The windowed view as a module that the program opens at run time, only for
// a run that shows windows: a run without one then maps none of the GUI
// toolkit's libraries. The module exports two functions with C names.

// Starts the toolkit and opens its view. `argc` and `argv` are main()'s; the
// toolkit may take its own options out of them, and both must outlive the
// view. Raises qel::Exception when the view cannot start.
using OpenViewFunction = View* (*)(int* argc, char** argv);
inline constexpr char kOpenViewFunction[] = "qel_open_view";

// Closes a view of OpenViewFunction, and the toolkit with it.
using CloseViewFunction = void (*)(View* view);
inline constexpr char kCloseViewFunction[] = "qel_close_view";

}  // namespace qel::platform
