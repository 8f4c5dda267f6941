#include "GuiTestRunner.h"

#include "TestIsolation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace orvex::test {

int runGuiTests(int argc, char **argv, const std::function<void()> &prepare) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/orvex-test-XXXXXX"));
    if (!isolateTestEnvironment(root))
        return 3;
    // One screen of a desktop's size (the offscreen platform's own is 800 x 800), so that windows open
    // at the sizes the tests give them rather than smaller to fit it. Passed to this application alone:
    // the processes a test starts keep the platform the isolation chose.
    const QString screens = root.path() + QStringLiteral("/screens.json");
    QFile screensFile(screens);
    if (!screensFile.open(QIODevice::WriteOnly) ||
        screensFile.write(R"({"screens": [{"x": 0, "y": 0, "width": 1920, "height": 1080}]})") < 0)
        return 3;
    screensFile.close();
    const QByteArray platform = "offscreen:configfile=" + QFile::encodeName(screens);
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(const_cast<char *>("-platform"));
    arguments.push_back(const_cast<char *>(platform.constData()));
    int applicationArgc = int(arguments.size());
    QApplication app(applicationArgc, arguments.data());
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
