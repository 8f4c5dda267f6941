#pragma once

#include <functional>

namespace orvex::test {

// Runs the widget tests of the process: the isolated environment of every test process (Qt's offscreen
// platform at scale 1 included, with one 1920 x 1080 screen), then a QApplication with DejaVu Sans so
// that pixels are comparable, then `prepare` (what the program under test does right after making its
// application), then every test.
int runGuiTests(int argc, char **argv, const std::function<void()> &prepare = {});

} // namespace orvex::test
