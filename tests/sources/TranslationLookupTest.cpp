/*
 * Tests the translation lookup's static helpers, from the dictionary fallback address and the
 * availability texts to finding the interpreter, building its environment and running its runtime
 * check. Interpreters are either small shell scripts written into the isolated home's bin folder
 * or the fake interpreter fixture, which logs each step it takes and lets a test hold or fail its
 * import check. Tests that set ORVEX_FAKE_DIR, ORVEX_TRANSLATION_PYTHON, PYTHONPATH or
 * PYTHONNOUSERSITE unset them at their end, so later tests in the same process start from a clean
 * environment.
 */
#include "sources/TranslationLookup.h"
#include "fixtures/ArgosFakeInterpreter.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerPool.h"
#include "sources/TranslationLookupArgos.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <future>

namespace orvex {
namespace {

using namespace std::chrono_literals;

// Every command here translates from German to English under the trigger "cc"; only the source
// text varies between cases.
TranslationCommand commandFor(const QString &text) {
    return {.trigger = QStringLiteral("cc"),
            .sourceText = text,
            .sourceLanguageCode = QStringLiteral("de"),
            .targetLanguageCode = QStringLiteral("en")};
}

// Writes an executable shell script.
QString script(const QString &name, const QByteArray &body) {
    // The script gets a shebang line in front of the body and a newline after it, so a one-line
    // body such as "exit 0" is a complete script.
    const QString path = test::homePath() + QStringLiteral("/bin/") + name;
    test::writeFile(path, "#!/bin/sh\n" + body + "\n");
    // This sets the permissions outright to owner read, write and execute, which is what makes the
    // interpreter search below treat the file as runnable.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Each character outside letters, digits and "-._~" is percent-encoded from its UTF-8 bytes. For
// example, "C++" gives "C%2B%2B", a space gives "%20", and "ü" gives "%C3%BC".
TEST(TranslationLookup, DictionaryAddressEncodesEverythingOutsideTheUnreservedSet) {
    const struct {
        QString text;
        std::string expected;
    } cases[] = {
        {QStringLiteral("Haus"), "https://www.dict.cc/?s=Haus"},
        {QStringLiteral("C++"), "https://www.dict.cc/?s=C%2B%2B"},
        {QStringLiteral("rock & roll #1"), "https://www.dict.cc/?s=rock%20%26%20roll%20%231"},
        {QStringLiteral("a=b;c/d?e"), "https://www.dict.cc/?s=a%3Db%3Bc%2Fd%3Fe"},
        {QStringLiteral("Grüße"), "https://www.dict.cc/?s=Gr%C3%BC%C3%9Fe"},
        {QStringLiteral("-._~"), "https://www.dict.cc/?s=-._~"},
    };
    // Calling value_or with an empty string turns a missing address into a text that cannot equal
    // the expected one, so the failure shows up as a mismatch instead of a bad access.
    for (const auto &c : cases)
        EXPECT_EQ(TranslationLookup::onlineDictFallbackURLString(commandFor(c.text))
                      .value_or(QString())
                      .toStdString(),
                  c.expected);
    // With a base address of its own, the base keeps its scheme, host and path, while its query
    // "q=1" and its fragment "#top" are dropped and replaced by "s=x".
    EXPECT_EQ(TranslationLookup::onlineDictFallbackURLString(
                  commandFor(QStringLiteral("x")), QStringLiteral("https://example.org/search?q=1#top"))
                  .value_or(QString())
                  .toStdString(),
              "https://example.org/search?s=x");
    // An empty base address yields no address at all, rather than a bare query.
    EXPECT_FALSE(
        TranslationLookup::onlineDictFallbackURLString(commandFor(QStringLiteral("x")), QStringLiteral("")));
}

TEST(TranslationLookup, AppleTranslationIsUnavailableOnLinux) {
    const TranslationEngineAvailability availability = TranslationLookup::appleAvailability();
    EXPECT_FALSE(availability.isAvailable);
    // Only the start and the end of the message are pinned down here; the text in between is left
    // free.
    EXPECT_TRUE(availability.message.startsWith(QStringLiteral("Unavailable on ")));
    EXPECT_TRUE(availability.message.endsWith(QStringLiteral("; Apple Translation runs only on macOS.")));
    EXPECT_FALSE(TranslationLookup::translateWithApple(QStringLiteral("Haus"), QStringLiteral("de"),
                                                       QStringLiteral("en")));
}

// A failed runtime check still counts as available, so a translation is attempted anyway, while a
// missing interpreter or a missing module does not. The ready text names only the interpreter's
// file name: "/opt/homebrew/bin/python3.12" gives "python3.12".
TEST(TranslationLookup, ArgosAvailabilityTexts) {
    using Kind = ArgosRuntimeStatus::Kind;
    const struct {
        ArgosRuntimeStatus status;
        bool available;
        std::string message;
    } cases[] = {
        {{Kind::pythonNotFound}, false, "Unavailable: Python 3 not found."},
        {{Kind::moduleMissing}, false, "Unavailable: argostranslate module not installed."},
        {{Kind::checkFailed}, true, "Runtime check failed; Argos will still be tried on translation."},
        {{Kind::ready, QStringLiteral("/opt/homebrew/bin/python3.12")}, true, "Ready (python3.12)."},
    };
    for (const auto &c : cases) {
        const TranslationEngineAvailability availability = ArgosRuntime::availability(c.status);
        EXPECT_EQ(availability.isAvailable, c.available);
        EXPECT_EQ(availability.message.toStdString(), c.message);
    }
}

TEST(TranslationLookup, FindsTheInterpreter) {
    const QString first = script(QStringLiteral("first"), "exit 0");
    const QString second = script(QStringLiteral("second"), "exit 0");
    const QString notExecutable = test::homePath() + QStringLiteral("/bin/plain");
    test::writeFile(notExecutable, "#!/bin/sh\n");
    const QString folder = test::homePath() + QStringLiteral("/bin");

    // Candidates are tried in order. The file without execute permission and the folder are both
    // passed over, so "first" wins over "second", which also runs.
    EXPECT_EQ(ArgosRuntime::resolvedPythonExecutablePath({notExecutable, folder, first, second}), first);
    // When no candidate can run, the result is empty rather than the path of a candidate that
    // cannot run.
    EXPECT_FALSE(ArgosRuntime::resolvedPythonExecutablePath({notExecutable, folder}));

    qputenv("ORVEX_TRANSLATION_PYTHON", second.toUtf8());
    // The variable wins over the candidate list, even though "second" is not in the list.
    EXPECT_EQ(ArgosRuntime::resolvedPythonExecutablePath({first}), second);
    // A variable naming something that cannot run falls through to the fixed paths.
    qputenv("ORVEX_TRANSLATION_PYTHON", notExecutable.toUtf8());
    EXPECT_EQ(ArgosRuntime::resolvedPythonExecutablePath({first}), first);
    qunsetenv("ORVEX_TRANSLATION_PYTHON");
}

TEST(TranslationLookup, ChildEnvironment) {
    const QString sitePackages =
        test::homePath() + QStringLiteral("/Library/Python/3.12/lib/python/site-packages");
    test::makeDirectory(sitePackages);
    // The inherited value of "1" must not survive into the child, as the assertions below check.
    qputenv("PYTHONNOUSERSITE", "1");

    qunsetenv("PYTHONPATH");
    QProcessEnvironment environment =
        ArgosRuntime::processEnvironment(QStringLiteral("/opt/homebrew/bin/python3.12"));
    EXPECT_EQ(environment.value(QStringLiteral("PYTHONNOUSERSITE")), QStringLiteral("0"));
    // For an interpreter named python3.12, the home's 3.12 site-packages folder, which exists
    // because it was created above, becomes the whole PYTHONPATH when none is inherited.
    EXPECT_EQ(environment.value(QStringLiteral("PYTHONPATH")), sitePackages);

    qputenv("PYTHONPATH", "/inherited");
    environment = ArgosRuntime::processEnvironment(QStringLiteral("/opt/homebrew/bin/python3.12"));
    // An inherited PYTHONPATH is kept after the user folder, joined with ':'.
    EXPECT_EQ(environment.value(QStringLiteral("PYTHONPATH")), sitePackages + QStringLiteral(":/inherited"));

    environment = ArgosRuntime::processEnvironment(QStringLiteral("/usr/bin/python3"));
    // A name without a minor version adds no folder, so the inherited path passes through
    // unchanged; PYTHONNOUSERSITE is still set to "0".
    EXPECT_EQ(environment.value(QStringLiteral("PYTHONPATH")), QStringLiteral("/inherited"));
    EXPECT_EQ(environment.value(QStringLiteral("PYTHONNOUSERSITE")), QStringLiteral("0"));

    // No such folder for 3.11.
    environment = ArgosRuntime::processEnvironment(QStringLiteral("/usr/bin/python3.11"));
    EXPECT_EQ(environment.value(QStringLiteral("PYTHONPATH")), QStringLiteral("/inherited"));
    // A name that only starts with "python3.12" yields no user folder, even though the 3.12 folder
    // exists.
    EXPECT_FALSE(ArgosRuntime::userSitePackagesPath(QStringLiteral("/usr/bin/python3.12-config")));
    qunsetenv("PYTHONPATH");
    qunsetenv("PYTHONNOUSERSITE");
}

TEST(TranslationLookup, RuntimeCheck) {
    using Kind = ArgosRuntimeStatus::Kind;
    const QString ready = script(QStringLiteral("ready"), "exit 0");
    const QString missing = script(QStringLiteral("missing"), "exit 1");
    // The script ignores SIGTERM and replaces itself with sleep, so only a kill, or the caller
    // giving up, ends the wait before 30 s.
    const QString hanging = script(QStringLiteral("hanging"), "trap '' TERM; exec sleep 30");
    const QString absent = test::homePath() + QStringLiteral("/bin/absent");

    // A path that does not exist counts as no interpreter at all; the check then goes on to the
    // next candidate, as the line after shows.
    EXPECT_EQ(ArgosRuntime::evaluateArgosRuntimeStatus({absent}), ArgosRuntimeStatus{Kind::pythonNotFound});
    EXPECT_EQ(ArgosRuntime::evaluateArgosRuntimeStatus({absent, ready}),
              (ArgosRuntimeStatus{Kind::ready, ready}));
    EXPECT_EQ(ArgosRuntime::evaluateArgosRuntimeStatus({missing}), ArgosRuntimeStatus{Kind::moduleMissing});
    // With a limit of 200 ms, the hanging check ends as checkFailed instead of moduleMissing.
    EXPECT_EQ(ArgosRuntime::evaluateArgosRuntimeStatus({hanging}, 200ms),
              ArgosRuntimeStatus{Kind::checkFailed});
}

// Whoever waits for the check (the settings window, the launcher quitting) stops it: the interpreter is
// killed at once, not asked to end nor left to run out the time limit, and reaped; nothing is answered.
// A stop asked for before the check starts spawns nothing.
TEST(TranslationLookup, RuntimeCheckStoppedKillsAndReapsItsInterpreterAndAnswersNothing) {
    const QString folder = test::homePath() + QStringLiteral("/fake");
    const test::ArgosFakeInterpreter fake(folder, {});
    // The fixture gets no replies, and the import check is held, so the check can only end when it
    // is stopped.
    fake.holdImportCheck(0ms);
    qputenv("ORVEX_FAKE_DIR", folder.toUtf8());

    std::stop_source early;
    early.request_stop();
    // A token that has already been stopped makes the check answer nothing, and the empty log
    // shows that no interpreter was ever started.
    EXPECT_FALSE(ArgosRuntime::evaluateArgosRuntimeStatus(early.get_token(), {fake.path()}, 60s));
    EXPECT_TRUE(fake.log().isEmpty()) << fake.log().join(QLatin1Char('\n')).toStdString();

    std::stop_source stop;
    auto checking = std::async(std::launch::async, [&] {
        return ArgosRuntime::evaluateArgosRuntimeStatus(stop.get_token(), {fake.path()}, 60s);
    });
    // The test waits until the fake reports the process ID of its import check, so the stop below
    // lands while the check is really running.
    ASSERT_TRUE(test::waitUntil([&] { return fake.importCheckProcess().has_value(); }, 20s));
    const auto pid = static_cast<pid_t>(*fake.importCheckProcess());
    stop.request_stop();
    ASSERT_EQ(checking.wait_for(20s), std::future_status::ready) << "the stopped check waits on";
    EXPECT_FALSE(checking.get());
    // errno is cleared so that the check below reflects this kill call alone.
    errno = 0;
    // A signal of 0 only probes the process. ESRCH means that no process with this ID exists,
    // which also rules out a zombie that was never reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "the interpreter is left running or unreaped";
    EXPECT_EQ(errno, ESRCH);
    fake.releaseImportCheck();
    for (const QString &line : fake.log()) {
        // A "term " line would mean the interpreter was sent SIGTERM, and an "imported " line
        // would mean the check finished; either one fails the test.
        EXPECT_FALSE(line.startsWith(QLatin1String("term "))) << "asked to end rather than killed";
        EXPECT_FALSE(line.startsWith(QLatin1String("imported "))) << "the check ran to its end";
    }
    qunsetenv("ORVEX_FAKE_DIR");
}

// At launch the Argos child is started ahead only where it can translate: an interpreter without the
// translation package gets its runtime check and nothing else, rather than a child that sits idle for the
// whole run.
TEST(TranslationLookup, PrewarmStartsNoChildForAnInterpreterWithoutThePackage) {
    const QString folder = test::homePath() + QStringLiteral("/fake");
    const test::ArgosFakeInterpreter fake(folder, {});
    fake.failImportCheck();
    qputenv("ORVEX_FAKE_DIR", folder.toUtf8());
    qputenv("ORVEX_TRANSLATION_PYTHON", QFile::encodeName(fake.path()));
    // The process keeps the first check's answer; this interpreter gets a check of its own.
    ArgosRuntime::forgetRuntimeStatus();
    UserDefaults defaults;

    // Only Argos is enabled here, and the prewarm does its work on the waiting pool, so
    // waitForDone below is what makes the log complete.
    TranslationLookup::prewarmEnabledEnginesIfPossible(TranslationEngineIDs{TranslationEngineID::argos},
                                                       defaults);
    waitingWorkPool()->waitForDone();
    const QStringList log = fake.log();
    EXPECT_EQ(log.filter(QStringLiteral("missing ")).size(), 1) << "no runtime check ran";
    // One logged start, together with a process ID of 0 for the shared daemon, shows that no
    // resident child was left running after the failed check.
    EXPECT_EQ(log.filter(QStringLiteral("start ")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(ArgosDaemon::shared().processID(), 0);
    qunsetenv("ORVEX_TRANSLATION_PYTHON");
    qunsetenv("ORVEX_FAKE_DIR");
}

} // namespace
} // namespace orvex
