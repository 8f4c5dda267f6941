#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace orvex {

// Where a titled window opens: inside the available area of its screen (the desktop less its panels),
// at the size it asks for where that fits and smaller where it must, never below its minimum size,
// centred, and with its frame's top-left corner (the title bar and its buttons) inside the area.
namespace WindowOnScreen {

// The content rectangle for a window that wants `wanted` and needs at least `minimum`, on `available`,
// with a window manager's frame of `frame` around it.
QRect placement(QSize wanted, QSize minimum, const QRect &available, const QMargins &frame);

// Sizes and places `window`, about to be shown for the first time, for its screen. The frame is known
// only once the window manager has framed the window: it is guessed before, and while the window opens
// it is placed again by its true frame when that does not fit. `apply` takes each content rectangle
// (the window's setGeometry() when empty).
void open(QWidget &window, QSize wanted, std::function<void(const QRect &)> apply = {});

} // namespace WindowOnScreen

} // namespace orvex
