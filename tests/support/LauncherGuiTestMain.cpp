// Entry point of widget tests of the launcher's windows: their widgets are exposed to assistive technology
// as in the launcher.
#include "GuiTestRunner.h"

#include "accessibility/LineEditAccessible.h"

int main(int argc, char **argv) {
    return orvex::test::runGuiTests(argc, argv, [] { orvex::LineEditAccessible::install(); });
}
