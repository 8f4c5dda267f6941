// What a blind user hears in the settings and onboarding windows: Orca on a desktop and accessibility bus
// of the test's own, the windows driven with real keys, its speech read from its log.
#include "fixtures/LoopbackHttpServer.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopSession.h"
#include "support/ScreenReader.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace orvex {
namespace {

using test::AccessibleNode;
using test::ChildProcess;
using namespace std::chrono_literals;

// The utterance is exactly `text` once the trailing full stop Orca adds is left out.
std::function<bool(const QString &)> said(const QString &text) {
    return [text](const QString &utterance) {
        QString spoken = utterance.trimmed();
        if (spoken.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('.')))
            spoken.chop(1);
        return spoken == text;
    };
}

class SettingsSpeech : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orvex-launcher")).removeRecursively();
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/io.orvex.launcher"))
            .removeRecursively();
        ASSERT_TRUE(desktop.isReady()) << desktop.describe().toStdString();
        ASSERT_TRUE(bus.isReady()) << bus.failure().toStdString();
        reader.emplace(desktop, bus);
        ASSERT_TRUE(reader->isReady()) << reader->failure().toStdString();
    }

    // Starts `program` and waits until its window `title` is shown and Orca has read `firstFocus` in it;
    // answers what Orca said meanwhile and forgets it.
    std::optional<QStringList> open(const QString &program, const QStringList &arguments,
                                    const QString &title, const QString &firstFocus) {
        if (!process.start(program, arguments, bus.environment(desktop.environment())))
            return std::nullopt;
        if (!desktop.waitForWindow(process.pid(), title))
            return std::nullopt;
        app = bus.waitForApplication(process.pid());
        if (!app || !reader->waitForSpeech(firstFocus))
            return std::nullopt;
        const QStringList spoken = reader->spoken();
        reader->clear();
        return spoken;
    }
    std::optional<QStringList> openSettings(const QStringList &arguments = {}) {
        return open(QStringLiteral(ORVEX_SETTINGS_WINDOW_HOST),
                    QStringList{QStringLiteral("--stay")} + arguments, QStringLiteral("Launcher Settings"),
                    QStringLiteral("Enable Global Hotkey check box"));
    }

    std::optional<AccessibleNode> control(const QString &role, const QString &name) {
        return bus.waitForNode(
            *app, [&](const AccessibleNode &node) { return node.role == role && node.name == name; }, 5s);
    }
    // Gives the control the focus as a screen reader user's review would, and waits until Orca has read
    // it; what it said is forgotten.
    std::optional<AccessibleNode> focus(const QString &role, const QString &name) {
        const std::optional<AccessibleNode> found = control(role, name);
        if (!found || !bus.grabFocus(found->ref) || !reader->waitForSpeech(name))
            return std::nullopt;
        reader->clear();
        return found;
    }
    // What Orca says next after the first utterance that `heard` takes, waiting for both.
    std::optional<QString> nextAfter(const std::function<bool(const QString &)> &heard) {
        std::optional<QString> next;
        test::waitUntil(
            [&] {
                const QStringList spoken = reader->spoken();
                const auto found = std::find_if(spoken.cbegin(), spoken.cend(), heard);
                if (found == spoken.cend() || found + 1 == spoken.cend())
                    return false;
                next = *(found + 1);
                return true;
            },
            test::screenReaderTimeout);
        return next;
    }
    bool key(const QString &keys) { return desktop.xdotool({QStringLiteral("key"), keys}); }
    bool hasFocus(const test::AccessibleRef &ref) { return bus.node(ref).has(QStringLiteral("focused")); }
    std::string heard() { return reader->transcript().toStdString(); }

    test::DesktopSession desktop;
    test::AccessibilityBus bus;
    std::optional<test::ScreenReader> reader;
    ChildProcess process;
    std::optional<test::AccessibleRef> app;
};

TEST_F(SettingsSpeech, TheRecorderSaysWhenItRecordsWhatItSavedAndWhetherItRegistered) {
    struct Case {
        const char *registration;
        const char *outcome;
    };
    const Case cases[] = {
        {"ok", "Hotkey registered successfully."},
        {"fail", "Hotkey could not be registered. It may be used by another app or the desktop."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.registration);
        ASSERT_TRUE(openSettings({QStringLiteral("--registration"), QString::fromLatin1(c.registration)}))
            << heard();
        const std::optional<AccessibleNode> recorder =
            focus(QStringLiteral("push button"), QStringLiteral("Shortcut: Control + Space"));
        ASSERT_TRUE(recorder) << heard();

        ASSERT_TRUE(key(QStringLiteral("space")));
        EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Recording shortcut"))) << heard();
        EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Press modifier + key. Press Escape to cancel.")))
            << heard();
        ASSERT_TRUE(key(QStringLiteral("ctrl+alt+k")));
        EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Current: Control + Alt + K"))) << heard();
        EXPECT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.outcome))) << heard();
        // Heard where the user is: the focus never left the recorder.
        EXPECT_TRUE(hasFocus(recorder->ref)) << bus.node(recorder->ref).summary().toStdString();
        process.stop();
        reader->clear();
        // The next window starts from the default shortcut again.
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orvex-launcher")).removeRecursively();
    }
}

// Escape while recording leaves the shortcut as it was, and says so where the focus is.
TEST_F(SettingsSpeech, CancellingTheRecorderSaysWhichShortcutStays) {
    ASSERT_TRUE(openSettings()) << heard();
    const std::optional<AccessibleNode> recorder =
        focus(QStringLiteral("push button"), QStringLiteral("Shortcut: Control + Space"));
    ASSERT_TRUE(recorder) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Recording shortcut"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(
        reader->waitForSpeech(QStringLiteral("Recording cancelled. The shortcut stays Control + Space.")))
        << heard();
    EXPECT_TRUE(hasFocus(recorder->ref)) << bus.node(recorder->ref).summary().toStdString();
}

// The field that "Search Notion Pages" makes available is read the first time the focus reaches it, as
// every later time.
TEST_F(SettingsSpeech, TheTokenFieldIsReadOnItsFirstFocus) {
    ASSERT_TRUE(openSettings()) << heard();
    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Search Notion Pages"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(said(QStringLiteral("checked")))) << heard();
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Notion integration token password text"))) << heard();
    EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Create an internal integration"))) << heard();
}

TEST_F(SettingsSpeech, TheNotionTestSaysEachOutcomeAndTheTokenToggleItsState) {
    test::LoopbackHttpServer notion;
    ASSERT_TRUE(notion.isListening());
    notion.setDefaultReply({.status = 401, .body = "{}", .held = true});
    ASSERT_TRUE(openSettings({QStringLiteral("--notion-url"), notion.baseURL().toString()})) << heard();
    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Search Notion Pages"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(said(QStringLiteral("checked")))) << heard();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("type"), QStringLiteral("secret")}));

    // The eye shows the token and says so: a check box, checked while the token shows.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Show token check box not checked"))) << heard();
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(reader->waitForSpeech(said(QStringLiteral("checked")))) << heard();
    if (const std::optional<AccessibleNode> eye =
            control(QStringLiteral("check box"), QStringLiteral("Show token")))
        test::DesktopSession::saveScreenshot(
            desktop.screenshot().copy(bus.extents(eye->ref).adjusted(-360, -20, 20, 20)),
            QStringLiteral("settings-speech-token-shown"));
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(reader->waitForSpeech(said(QStringLiteral("not checked")))) << heard();

    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Test connection"))) << heard();
    const std::optional<AccessibleNode> test =
        control(QStringLiteral("push button"), QStringLiteral("Test connection"));
    ASSERT_TRUE(test);
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Testing..."))) << heard();
    notion.releaseHeldReplies();
    EXPECT_TRUE(
        reader->waitForSpeech(QStringLiteral("Connection failed: Notion refused the token (HTTP 401).")))
        << heard();
    EXPECT_TRUE(hasFocus(test->ref));
}

// A spin button's value with its unit, the theme picker with its theme before and after a choice, and
// entering the Advanced group or the window reads no help text that belongs to other controls.
TEST_F(SettingsSpeech, ValuesAreReadWithTheirUnitsAndThePickerWithItsChoice) {
    const std::optional<QStringList> opening = openSettings();
    ASSERT_TRUE(opening) << heard();
    const auto otherHelp = [](const QString &utterance) {
        return utterance.contains(QLatin1String("Use this prefix")) ||
               utterance.contains(QLatin1String("Comma-separated")) ||
               utterance.contains(QLatin1String("Translation Engines")) ||
               utterance.contains(QLatin1String("integration"));
    };
    for (const QString &utterance : *opening)
        EXPECT_FALSE(otherHelp(utterance)) << "on opening: " << utterance.toStdString();

    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Show Search Scores"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Search Debounce 50 ms spin button"))) << heard();
    EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Lower values feel faster"))) << heard();
    for (const QString &utterance : reader->spoken())
        EXPECT_FALSE(otherHelp(utterance)) << "entering Advanced: " << utterance.toStdString();
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("Up")));
    EXPECT_TRUE(reader->waitForSpeech(said(QStringLiteral("60 ms")))) << heard();

    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Show Real App Icons"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Launcher Theme combo box"))) << heard();
    EXPECT_TRUE(reader->waitForSpeech(said(QStringLiteral("Graphite")))) << heard();
    // Down opens the list at the current theme, read with it, and goes on from it; Return chooses.
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("List with 12 items"))) << heard();
    EXPECT_TRUE(reader->waitForSpeech(said(QStringLiteral("Graphite")))) << heard();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(reader->waitForSpeech(said(QStringLiteral("Vitesse Dark Soft (Syntax)")))) << heard();
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Launcher Theme combo box"))) << heard();
    EXPECT_TRUE(reader->waitForSpeech(said(QStringLiteral("Vitesse Dark Soft (Syntax)")))) << heard();
}

// Tab into a field selects its text, and Orca reads the field with all of it.
TEST_F(SettingsSpeech, AFieldIsReadWithItsWholeText) {
    ASSERT_TRUE(openSettings()) << heard();
    struct Case {
        const char *role; // of the control that has the focus first
        const char *name;
        const char *key;
        const char *heard;
    };
    const Case cases[] = {
        {"text", "Translation Languages", "shift+Tab", "cc selected"},
        {"text", "Translation Trigger", "Tab", "en,de selected"},
        {"spin button", "Boost for .gsheet", "shift+Tab", ".gsheet selected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heard);
        ASSERT_TRUE(focus(QString::fromLatin1(c.role), QString::fromLatin1(c.name))) << heard();
        ASSERT_TRUE(key(QString::fromLatin1(c.key)));
        EXPECT_TRUE(reader->waitForSpeech(said(QString::fromLatin1(c.heard)))) << heard();
    }
}

// Whether `utterance` gives away any of `secret`: a word of it that is a piece of the secret ("s", "Ab9").
bool givesAway(const QString &utterance, const QString &secret) {
    static const QRegularExpression separators(QStringLiteral("[\\s.,]+"));
    const QStringList words = utterance.split(separators, Qt::SkipEmptyParts);
    return std::any_of(words.cbegin(), words.cend(),
                       [&](const QString &word) { return secret.contains(word); });
}

// While "Show token" is off, neither typing nor deleting in the token field is spoken; once it is on, the
// field is a plain text field.
TEST_F(SettingsSpeech, TheHiddenTokenIsNeverSpokenAndTheFieldIsPlainTextOnceShown) {
    ASSERT_TRUE(openSettings()) << heard();
    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Search Notion Pages"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(said(QStringLiteral("checked")))) << heard();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Notion integration token password text"))) << heard();
    struct Case {
        const char *keys; // typed, or a key name after "key "
        const char *secret;
    };
    const Case cases[] = {
        {"secret_Ab9", "secret_Ab9"},
        {"Zq7", "secret_Ab9Zq7"},
        {"key BackSpace", "secret_Ab9Zq7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        reader->clear();
        const QString keys = QString::fromLatin1(c.keys);
        if (keys.startsWith(QLatin1String("key ")))
            ASSERT_TRUE(key(keys.mid(4)));
        else
            ASSERT_TRUE(desktop.xdotool({QStringLiteral("type"), keys}));
        // What the field says comes before what the eye says.
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Show token check box"))) << heard();
        const QStringList spoken = reader->spoken();
        EXPECT_FALSE(std::any_of(spoken.cbegin(), spoken.cend(), [&](const QString &utterance) {
            return givesAway(utterance, QString::fromLatin1(c.secret));
        })) << heard();
        ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
        ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Notion integration token password text")))
            << heard();
    }

    // Shown, the token is a plain text field. The eye is heard taking the focus before it is pressed (the
    // last case's utterance of it is forgotten first).
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Show token check box"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(said(QStringLiteral("checked")))) << heard();
    reader->clear();
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    EXPECT_TRUE(reader->waitForSpeech(QStringLiteral("Notion integration token text"))) << heard();
    EXPECT_EQ(reader->count(QStringLiteral("password")), 0) << heard();
}

// Closing the window and opening it again says the window and the focused control, none of the outcomes
// said while it was open before.
TEST_F(SettingsSpeech, ReopeningTheWindowSaysNoEarlierOutcome) {
    test::LoopbackHttpServer notion;
    ASSERT_TRUE(notion.isListening());
    notion.setDefaultReply({.status = 401, .body = "{}"});
    ASSERT_TRUE(
        openSettings({QStringLiteral("--reopen"), QStringLiteral("--registration"), QStringLiteral("ok"),
                      QStringLiteral("--notion-url"), notion.baseURL().toString()}))
        << heard();
    // Three outcomes: a recorded shortcut, a failed Notion test and Run at Login switched on and off.
    ASSERT_TRUE(focus(QStringLiteral("push button"), QStringLiteral("Shortcut: Control + Space"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Recording shortcut"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Hotkey registered successfully"))) << heard();
    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Search Notion Pages"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(said(QStringLiteral("checked")))) << heard();
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("type"), QStringLiteral("secret")}));
    ASSERT_TRUE(focus(QStringLiteral("push button"), QStringLiteral("Test connection"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Connection failed"))) << heard();
    ASSERT_TRUE(focus(QStringLiteral("check box"), QStringLiteral("Run at Login"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("will start automatically"))) << heard();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("will not start automatically"))) << heard();
    reader->clear();

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Launcher Settings"))) << heard();
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Run at Login check box"))) << heard();
    // Whatever the reopening said comes before what the next Tab says.
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QStringLiteral("Show Version Number check box"))) << heard();
    for (const char *outcome : {"Current:", "registered", "Connection failed", "start automatically"})
        EXPECT_EQ(reader->count(QString::fromLatin1(outcome)), 0) << outcome << "\n" << heard();
}

// Tab into a field reads its name and value once, and leaving it says nothing of its selection.
TEST_F(SettingsSpeech, AFieldIsReadOnceAsItTakesTheFocusAndNotAsItLosesIt) {
    ASSERT_TRUE(openSettings()) << heard();
    struct Case {
        const char *from; // the field that has the focus first
        const char *key;
        const char *field;
        const char *value;
        const char *back; // the key back to `from`
    };
    const Case cases[] = {
        {"Translation Languages", "shift+Tab", "Translation Trigger", "cc", "Tab"},
        {"Translation Trigger", "Tab", "Translation Languages", "en,de", "shift+Tab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(focus(QStringLiteral("text"), QString::fromLatin1(c.from))) << heard();
        ASSERT_TRUE(key(QString::fromLatin1(c.key)));
        ASSERT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.value) + QStringLiteral(" selected")))
            << heard();
        // Not before it either: no value or selection of its own, no second reading of the field.
        const QStringList spoken = reader->spoken();
        EXPECT_EQ(std::count_if(spoken.cbegin(), spoken.cend(), said(QString::fromLatin1(c.value))), 0)
            << heard();
        EXPECT_EQ(std::count_if(spoken.cbegin(), spoken.cend(), said(QStringLiteral("selected"))), 0)
            << heard();
        EXPECT_EQ(reader->count(QString::fromLatin1(c.field)), 1) << heard();
        reader->clear();
        ASSERT_TRUE(key(QString::fromLatin1(c.back)));
        ASSERT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.from) + QStringLiteral(" text"))) << heard();
        EXPECT_EQ(reader->count(QStringLiteral("unselected")), 0) << heard();
    }
}

// The real launcher's first start: each permission request says its outcome while the focus stays on
// the pressed button, once and alone: not after the window's title and texts again.
TEST_F(SettingsSpeech, EachPermissionRequestSaysItsOutcomeWhereTheFocusIs) {
    test::makeDirectory(test::homePath() + QStringLiteral("/Documents/Projects"));
    ASSERT_TRUE(open(QStringLiteral(ORVEX_LAUNCHER), {}, QStringLiteral("Permission Setup"),
                     QStringLiteral("Continue to Launcher push button")))
        << heard() << process.standardError().toStdString();
    struct Case {
        const char *button;
        const char *outcome;
        const char *next; // the control Tab goes on to
    };
    const Case cases[] = {
        {"Request Files & Folders Access", "Access check finished. Indexed ",
         "Request Browser Automation Access"},
        {"Request Browser Automation Access",
         "Neither Edge nor Brave is running, so no open tabs were looked for.", "Skip for now"},
    };
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(reader->waitForSpeech(QString::fromLatin1(cases[0].button))) << heard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const std::optional<AccessibleNode> button =
            control(QStringLiteral("push button"), QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        reader->clear();
        ASSERT_TRUE(key(QStringLiteral("Return")));
        EXPECT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.outcome))) << heard();
        EXPECT_TRUE(hasFocus(button->ref)) << bus.node(button->ref).summary().toStdString();
        // Whatever the request says comes before what the next Tab says.
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.next))) << heard();
        EXPECT_EQ(reader->count(QString::fromLatin1(c.outcome)), 1) << heard();
        for (const char *windowText :
             {"Permission Setup", "Before first use", "Needed to index", "Finds open"})
            EXPECT_EQ(reader->count(QString::fromLatin1(windowText)), 0) << windowText << "\n" << heard();
    }
}

// An empty field is read with the hint it shows in place of a value, after its name and role and before
// its help: the token field and a new rule's suffix field as they take the focus, and a rule's suffix
// emptied in place when Orca is asked where the focus is (keypad Enter, which the field ignores should Qt
// hand it over too).
TEST_F(SettingsSpeech, AnEmptyFieldIsReadWithTheHintItShows) {
    ASSERT_TRUE(openSettings()) << heard();
    struct Case {
        const char *role; // of the control that has the focus first
        const char *name;
        const char *keys;  // pressed there, in turn
        const char *field; // as Orca reads it: name and role
        const char *hint;
        const char *help; // the field's own description, read after the hint
        bool askWhereAmI;
    };
    const Case cases[] = {
        {"check box", "Search Notion Pages", "space Tab", "Notion integration token password text", "ntn_...",
         "Create an internal integration", false},
        {"push button", "Add Rule", "space", "Suffix text", ".pdf", "Files ending in this suffix get boost 0",
         false},
        {"text", "Suffix", "ctrl+a BackSpace", "Suffix text", ".pdf",
         "Files ending in this suffix get boost +140", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " after " << c.keys);
        const std::optional<AccessibleNode> start =
            focus(QString::fromLatin1(c.role), QString::fromLatin1(c.name));
        ASSERT_TRUE(start) << heard();
        for (const QString &keys : QString::fromLatin1(c.keys).split(QLatin1Char(' ')))
            ASSERT_TRUE(key(keys));
        if (c.askWhereAmI) {
            ASSERT_TRUE(bus.waitForState(start->ref, [](const AccessibleNode &node) {
                return node.text && node.text->isEmpty();
            })) << bus.node(start->ref).summary().toStdString();
            reader->clear();
            ASSERT_TRUE(key(QStringLiteral("KP_Enter")));
        }
        const std::optional<QString> shown = nextAfter(said(QString::fromLatin1(c.field)));
        ASSERT_TRUE(shown) << heard();
        EXPECT_TRUE(shown->startsWith(QString::fromLatin1(c.hint)) &&
                    shown->contains(QString::fromLatin1(c.help)))
            << heard();
        reader->clear();
    }
}

// Deleting a rule says which rule went, and Reset that the defaults are back and how many rules there are,
// each time it is pressed, and each says it alone.
TEST_F(SettingsSpeech, DeletingARuleAndResettingTheRulesSayWhatTheyDid) {
    ASSERT_TRUE(openSettings()) << heard();
    struct Case {
        const char *button; // focused first; none: where the focus is
        const char *keys;   // pressed there, in turn
        const char *outcome;
    };
    const Case cases[] = {
        {"Delete rule .gsheet", "space", "Rule .gsheet deleted."},
        // A new rule, deleted before its suffix is typed.
        {"Add Rule", "space Tab Tab space", "Rule without suffix deleted."},
        {"Reset rules to defaults", "space", "Rules reset to the defaults: 7 rules."},
        // Pressed again, said again.
        {nullptr, "space", "Rules reset to the defaults: 7 rules."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outcome);
        if (c.button) {
            ASSERT_TRUE(focus(QStringLiteral("push button"), QString::fromLatin1(c.button))) << heard();
        }
        reader->clear();
        for (const QString &keys : QString::fromLatin1(c.keys).split(QLatin1Char(' ')))
            ASSERT_TRUE(key(keys));
        EXPECT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.outcome))) << heard();
        // Alone: not after the window's title again.
        EXPECT_EQ(reader->count(QStringLiteral("Launcher Settings")), 0) << heard();
    }
}

// A translation field left with a text it does not keep says the text it keeps: an emptied one the value
// it goes back to.
TEST_F(SettingsSpeech, ATranslationFieldSaysTheTextItKeeps) {
    ASSERT_TRUE(openSettings()) << heard();
    struct Case {
        const char *field;
        const char *typed; // in place of its text
        const char *leave; // the key that leaves it
        const char *outcome;
    };
    const Case cases[] = {
        {"Translation Trigger", "", "Tab", "Translation Trigger back to cc."},
        {"Translation Languages", "", "shift+Tab", "Translation Languages back to en,de."},
        {"Translation Trigger", " TR", "Tab", "Translation Trigger saved as tr."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outcome);
        const std::optional<AccessibleNode> field =
            focus(QStringLiteral("text"), QString::fromLatin1(c.field));
        ASSERT_TRUE(field) << heard();
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(key(QStringLiteral("BackSpace")));
        if (*c.typed) {
            ASSERT_TRUE(desktop.xdotool({QStringLiteral("type"), QString::fromLatin1(c.typed)}));
        }
        ASSERT_TRUE(bus.waitForState(field->ref, [&](const AccessibleNode &node) {
            return node.text == QString::fromLatin1(c.typed);
        })) << bus.node(field->ref).summary().toStdString();
        ASSERT_TRUE(key(QString::fromLatin1(c.leave)));
        EXPECT_TRUE(reader->waitForSpeech(QString::fromLatin1(c.outcome))) << heard();
    }
}

} // namespace
} // namespace orvex
