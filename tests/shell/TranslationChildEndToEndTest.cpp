// The translation engine's interpreter as the running launcher meets it, on a desktop of the test's own:
// one that hangs while the user quits, and one without the translation package.
#include "LauncherEndToEndFixture.h"

#include "fixtures/ArgosFakeInterpreter.h"
#include "support/TestEnvironment.h"

#include <QFile>

namespace orvex {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::LauncherEndToEnd;
using test::prepareHome;
using test::XWindowInfo;

class TranslationChildEndToEnd : public LauncherEndToEnd {
protected:
    // Starts the launcher with `fake` as its translation interpreter; the panel is up and has the focus.
    XWindowInfo startWith(ChildProcess &launcher, const test::ArgosFakeInterpreter &fake) {
        QProcessEnvironment environment = session->environment();
        environment.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), fake.path());
        environment.insert(QStringLiteral("ORVEX_FAKE_DIR"), fake.environment().value("ORVEX_FAKE_DIR"));
        const XWindowInfo panel = startLauncher(launcher, environment);
        EXPECT_TRUE(waitForFocus(panel.id));
        return panel;
    }

    static std::string log(const test::ArgosFakeInterpreter &fake) {
        return fake.log().join(QLatin1Char('\n')).toStdString();
    }

    // After the runtime check, each interpreter started, took one request and saw the end of its input.
    static ::testing::AssertionResult
    eachRequestHadAnInterpreterThatEnded(const test::ArgosFakeInterpreter &fake) {
        const QStringList lines = fake.log();
        qsizetype line = 0;
        while (line < lines.size() && !lines.at(line).startsWith(QLatin1String("missing ")))
            ++line;
        if (line == lines.size())
            return ::testing::AssertionFailure() << "no runtime check:\n" << log(fake);
        for (++line; line < lines.size(); line += 3) {
            const QString start = lines.at(line);
            if (!start.startsWith(QLatin1String("start ")) || line + 2 >= lines.size() ||
                !lines.at(line + 1).startsWith(QLatin1String("request ")) ||
                lines.at(line + 2) != QStringLiteral("eof ") + start.mid(6))
                return ::testing::AssertionFailure() << "line " << line + 1 << " on:\n" << log(fake);
        }
        return ::testing::AssertionSuccess();
    }
};

// Ctrl+Q while a translation waits on an interpreter that never answers, ignores SIGTERM and the end of
// its input, and has started a process of its own; its runtime check at start-up hangs as well. The
// launcher ends without waiting for the reply's time-out (after which the second lookup of "cc hallo
// welt" would have sent its own request), and nothing of the interpreter is left behind.
TEST_F(TranslationChildEndToEnd, QuitWhileTheInterpreterHangsEndsAtOnceAndLeavesNoChild) {
    prepareHome();
    startSession();
    const test::ArgosFakeInterpreter fake(test::homePath() + QStringLiteral("/fake-python"),
                                          {QStringLiteral("hang"), QStringLiteral("hang")});
    // Never released: the check answers only when it runs out its time limit.
    fake.holdImportCheck(0ms);
    ChildProcess &launcher = newProcess();
    const XWindowInfo panel = startWith(launcher, fake);
    ASSERT_NE(panel.id, 0u);

    ASSERT_TRUE(type(QStringLiteral("cc hallo welt")));
    ASSERT_TRUE(session->waitUntil([&] { return !fake.loggedProcesses(QStringLiteral("hang")).isEmpty(); }))
        << log(fake);
    ASSERT_TRUE(key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(launcher.waitForExit()) << "Ctrl+Q did not end the launcher";
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.standardError().toStdString();

    EXPECT_EQ(fake.log().filter(QStringLiteral("request ")).size(), 1) << log(fake);
    QList<qint64> processes;
    for (const char *word : {"start", "hang"})
        processes += fake.loggedProcesses(QString::fromLatin1(word));
    for (const qint64 process : processes)
        EXPECT_TRUE(session->waitUntil([&] { return test::isProcessGone(process); }, 5s))
            << "process " << process << " outlives the launcher:\n"
            << log(fake);
}

// Without the translation package the interpreter can translate nothing: no interpreter is started ahead
// at launch (its runtime check says so), and the one each lookup starts ends once it has answered.
TEST_F(TranslationChildEndToEnd, AnInterpreterWithoutThePackageIsNotKeptResident) {
    prepareHome();
    startSession();
    const QString typed = QStringLiteral("cc hallo welt");
    const QString missing = QStringLiteral(R"(reply {"ok": false, "error": "module_missing", "id": @ID@})");
    // On a busy desktop the keys come further apart than the search waits for the next one, so what was
    // typed so far is looked up as well: an answer for both pairs after every key.
    const test::ArgosFakeInterpreter fake(test::homePath() + QStringLiteral("/fake-python"),
                                          QStringList(2 * typed.size(), missing));
    fake.failImportCheck();
    ChildProcess &launcher = newProcess();
    const XWindowInfo panel = startWith(launcher, fake);
    ASSERT_NE(panel.id, 0u);
    ASSERT_TRUE(session->waitUntil([&] {
        return !fake.loggedProcesses(QStringLiteral("missing")).isEmpty();
    })) << "no runtime check at start-up:\n"
        << log(fake);

    // Both pairs of "hallo welt" are looked up, each by an interpreter that answers and ends.
    ASSERT_TRUE(type(typed));
    const auto requestsForTheText = [&] {
        return fake.log().filter(QStringLiteral(R"("text":"hallo welt")")).size();
    };
    EXPECT_TRUE(session->waitUntil([&] {
        return requestsForTheText() == 2 && fake.loggedProcesses(QStringLiteral("eof")).size() ==
                                                fake.log().filter(QStringLiteral("request ")).size();
    })) << log(fake);
    EXPECT_TRUE(eachRequestHadAnInterpreterThatEnded(fake));
    EXPECT_TRUE(session->waitUntil([&] { return test::childrenOf(launcher.pid()).isEmpty(); }))
        << "an interpreter stays resident:\n"
        << log(fake);
    EXPECT_EQ(requestsForTheText(), 2) << log(fake);
    quitWithControlQ(launcher, panel.id);
}

} // namespace
} // namespace orvex
