// The mouse wheel scrolls the page under the pointer. A list, spin box or slider takes it only
// while it has the focus, so that a page scrolled past its controls never changes a setting,
// and the wheel never moves the focus. One rule for every window of the program.
#pragma once

class QWidget;

// Once for the application; later calls do nothing.
void InstallWheelRule();
// A control whose value the wheel would change (a list, spin box or slider; not a scroll bar).
bool WheelChangesValue(const QWidget& w);
