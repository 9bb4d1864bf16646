// A document viewer that records what it is asked to open instead of
// starting one; shared by the export's and the window's tests.
#pragma once

#include "statement/export.h"

#include <QStringList>

namespace testing_support {

struct RecordingViewer : statement::ViewerLauncher {
    QStringList opened; // every path it was asked to open, in order
    // What it answers: none as if no viewer could be started.
    statement::Viewer starts = statement::Viewer::okular;
    statement::Viewer open(const QString& absolute_path) override {
        opened << absolute_path;
        return starts;
    }
};

} // namespace testing_support
