// Where the program finds its data files (the logo). An installed program
// has a data folder share/einsatzbuch beside its bin/ folder; a program
// started from anywhere else looks in the working directory at start.
#pragma once

#include <QString>

namespace statement {

// The resource folder: the installed data folder next to the executable's
// bin/ when it exists, otherwise the absolute working directory.
QString resource_folder();

// The resource folder joined with `relative_path`; does not test whether
// the file exists.
QString resource_path(const QString& relative_path);

// Full path of logoplix.png in the resource folder, fixed at its first use.
const QString& logo_path();

} // namespace statement
