#pragma once

namespace orvex {

// Qt tells assistive technology of focus moves only while it listens, and it starts listening late when a
// screen reader is turned on while a window has the keyboard, or when its connection to the
// accessibility bus is still being made as the first window shows (a loaded machine): the screen reader
// would never learn where the focus is until the user moves it. Once installed, the focus is told as
// soon as Qt listens. Later calls do nothing.
void tellFocusOnceAssistiveTechnologyListens();

} // namespace orvex
