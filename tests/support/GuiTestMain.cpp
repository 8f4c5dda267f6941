// Entry point of widget tests of Qt's plain widgets (the packages', the test support's own).
#include "GuiTestRunner.h"

int main(int argc, char **argv) {
    return orvex::test::runGuiTests(argc, argv);
}
