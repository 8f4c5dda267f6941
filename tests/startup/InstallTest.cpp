// `cmake --install` of this build into a temporary prefix gives a tree that works on its own.
#include "LauncherProcess.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Runs a program to its end within the time-out; answers its exit code (-1 on a crash or time-out)
// and its output.
std::pair<int, QByteArray> runToEnd(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is three times launcherTimeout, converted to milliseconds. With a slowdown of 1
    // that is 3 × 20 s, or 60000 ms.
    if (!process.waitForFinished(
            static_cast<int>(std::chrono::milliseconds(test::launcherTimeout * 3).count()))) {
        // The process is killed and reaped before returning, so a program that hangs leaves
        // nothing behind; its output so far is still returned.
        process.kill();
        process.waitForFinished(5000);
        return {-1, process.readAll()};
    }
    // After a crash, exitCode holds no meaningful status, so -1 is answered just as for a
    // time-out.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// The install runs once for the whole suite into one temporary prefix, and every test reads that
// installed tree.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new QTemporaryDir;
        const auto [code, output] = runToEnd(QStringLiteral(ORVEX_CMAKE_COMMAND),
                                             {QStringLiteral("--install"), QStringLiteral(ORVEX_BINARY_DIR),
                                              QStringLiteral("--prefix"), prefix_->path()});
        // The suite set-up only records whether the install worked; SetUp then fails each test on
        // its own, together with the install's merged output.
        installed_ = code == 0;
        installOutput_ = new QByteArray(output);
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the installed tree along with it.
        delete prefix_;
        delete installOutput_;
    }
    void SetUp() override {
        ASSERT_TRUE(installed_) << installOutput_->toStdString();
        // Without the files of the launchers that ran before.
        test::removeLauncherFiles();
    }

    static QString at(const char *relative) {
        return prefix_->path() + QLatin1Char('/') + QLatin1String(relative);
    }

    static inline QTemporaryDir *prefix_ = nullptr;
    static inline bool installed_ = false;
    static inline QByteArray *installOutput_ = nullptr;
};

TEST_F(InstallTest, ProgramsEntryAndIconLandInTheUsualPlaces) {
    for (const char *program : {"bin/orvex-launcher", "bin/orvex-search"}) {
        const QFileInfo info(at(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is needed";
    const QString entry = at("share/applications/io.orvex.launcher.desktop");
    const auto [code, report] = runToEnd(validator, {entry});
    EXPECT_EQ(code, 0) << report.toStdString();
    // An empty report means the validator printed no hints or warnings either, not just that it
    // found no errors.
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QByteArray text = entryFile.readAll();
    // The newlines on both sides make the check match a whole line, so for example
    // "Exec=orvex-launcher --x" would not pass.
    EXPECT_TRUE(text.contains("\nExec=orvex-launcher\n"));
    EXPECT_TRUE(text.contains("\nIcon=io.orvex.launcher\n"));

    // The icon the entry names, drawn as a file browser would show it.
    QSvgRenderer icon(at("share/icons/hicolor/scalable/apps/io.orvex.launcher.svg"));
    ASSERT_TRUE(icon.isValid());
    // The image starts fully transparent, and render without a target rectangle fills the whole
    // 256 × 256 image.
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.render(&painter);
    }
    const QString screenshots = QStringLiteral(ORVEX_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(image.save(screenshots + QStringLiteral("/orvex-launcher-icon.png")));
    // The pixel at (1,1) must stay transparent because of the rounded corners, and a point low in
    // the middle must be fully opaque.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "rounded corners";
    EXPECT_EQ(qAlpha(image.pixel(128, 200)), 255);
}

TEST_F(InstallTest, TheInstalledLauncherStartsAndHandsOverASecondStart) {
    test::DesktopSession::Options options;
    // Without a window manager only Xvfb runs, which is enough for the launcher to start and hand
    // over.
    options.windowManager = false;
    const test::DesktopSession desktop(options);
    ASSERT_TRUE(desktop.isReady());
    test::LauncherProcess first(desktop, {}, at("bin/orvex-launcher"));
    ASSERT_TRUE(test::waitUntilInstance(first)) << first.standardError().toStdString();
    test::LauncherProcess second(desktop, {}, at("bin/orvex-launcher"));
    // The second start is expected to hand over to the first and exit with code 0, while the first
    // keeps running.
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.isRunning());
}

TEST_F(InstallTest, TheInstalledCommandLineFrontEndAnswers) {
    const auto [code, output] =
        runToEnd(at("bin/orvex-search"), {QStringLiteral("--json"), QStringLiteral("6*7")});
    EXPECT_EQ(code, 0) << output.toStdString();
    // The expression "6*7" must come back with 42 somewhere in the JSON output.
    EXPECT_TRUE(output.contains("42")) << output.toStdString();
}

} // namespace
} // namespace orvex
