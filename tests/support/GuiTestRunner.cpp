#include "GuiTestRunner.h"

#include "TestIsolation.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvex::test {

int runGuiTests(int argc, char **argv, const std::function<void()> &prepare) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/orvex-test-XXXXXX"));
    if (!isolateTestEnvironment(root))
        return 3;
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    if (prepare)
        prepare();
    ::testing::InitGoogleMock(&argc, argv);
    deliverQueuedEventsAfterEachTest();
    startEveryTestWithoutEarlierFiles();
    return RUN_ALL_TESTS();
}

} // namespace orvex::test
