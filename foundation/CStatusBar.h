#pragma once
// TControlStatusBar: the main window's status bar, which hosts a frame of
// controls. A Qt status bar already accepts child widgets, so this is the
// status bar itself under the name the main window uses.

#include <QStatusBar>

class TControlStatusBar : public QStatusBar {
public:
    using QStatusBar::QStatusBar;
};
