// The settings window as a screen reader and a keyboard user meet it: under a desktop of the test's own,
// read and driven through the accessibility bus and with real key presses.
#include "SettingsTestSupport.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopSession.h"
#include "support/TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::AccessibilityBus;
using test::AccessibleEvent;
using test::AccessibleNode;
using test::AccessibleRef;
using test::ChildProcess;
using test::DesktopSession;
using namespace std::chrono_literals;

// The title by which both the X window and its accessible object are found.
const QString settingsTitle = QStringLiteral("Launcher Settings");

// A node predicate for waitForNode that matches role and name exactly.
std::function<bool(const AccessibleNode &)> named(const QString &role, const QString &name) {
    return [=](const AccessibleNode &node) { return node.role == role && node.name == name; };
}

// Builds a new UserDefaults on the standard file for each call, so a poll in waitUntil reads what
// the host process has written since.
std::optional<qint64> storedInteger(const QString &key) {
    return UserDefaults(UserDefaults::standardFilePath()).integerValue(key);
}

// A control Tab stops at: focusable, shown and enabled. The entries of a closed combo box's list are the
// list's own, and of a set of radio buttons only the checked one is a Tab stop (the arrow keys move
// between them).
bool isTabStop(const AccessibleNode &node) {
    return node.has(QStringLiteral("focusable")) && node.has(QStringLiteral("showing")) &&
           node.has(QStringLiteral("enabled")) && !node.has(QStringLiteral("transient")) &&
           (node.role != QLatin1String("radio button") || node.has(QStringLiteral("checked")));
}

// The settings window host on a desktop and an accessibility bus of the test's own.
class SettingsAccessibility : public ::testing::Test {
protected:
    // Each test starts from default settings: the launcher's folder under XDG_CONFIG_HOME is
    // removed before any host starts, and event recording is switched on before any key press so
    // waitForEvent can see what follows.
    void SetUp() override {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orvex-launcher")).removeRecursively();
        ASSERT_TRUE(desktop.isReady()) << "Xvfb or openbox did not start";
        ASSERT_TRUE(bus.isReady()) << bus.failure().toStdString();
        ASSERT_TRUE(bus.recordEvents()) << bus.failure().toStdString();
    }

    // Opens the settings window and waits until it is on screen.
    bool showSettings(const QStringList &arguments = {}, QProcessEnvironment environment = {}) {
        // An empty environment means the desktop's own; bus.environment then adds the test bus's
        // settings before the host is started.
        if (environment.isEmpty())
            environment = desktop.environment();
        if (!host.start(QStringLiteral(ORVEX_SETTINGS_WINDOW_HOST),
                        QStringList{QStringLiteral("--stay")} + arguments, bus.environment(environment)))
            return false;
        // The X window is matched by the host's pid and the settings title; its id is kept for the
        // later input-focus and viewability checks.
        const std::optional<test::XWindowInfo> window = desktop.waitForWindow(host.pid(), settingsTitle);
        if (!window)
            return false;
        windowId = window->id;
        return true;
    }

    // The shown settings window's accessible object, read from the bus.
    std::optional<AccessibleNode> accessibleWindow() {
        // The application's bus reference is kept in app; the window is its direct child at depth
        // 1 with the settings title.
        app = bus.waitForApplication(host.pid());
        if (!app)
            return std::nullopt;
        return bus.waitForNode(
            *app, [](const AccessibleNode &node) { return node.depth == 1 && node.name == settingsTitle; });
    }

    std::optional<AccessibleNode> openSettings() {
        if (!showSettings())
            return std::nullopt;
        return accessibleWindow();
    }

    std::optional<AccessibleNode> find(const AccessibleRef &root, const QString &role, const QString &name) {
        return bus.waitForNode(root, named(role, name), 5s);
    }

    bool key(const QString &keys) { return desktop.xdotool({QStringLiteral("key"), keys}); }

    // Presses the keys and answers the object that took the focus from `from`.
    std::optional<AccessibleNode> keyAndFocus(const QString &keys, const AccessibleRef &from) {
        // Old events are dropped first so a focus event from before the key press cannot be taken
        // for its result.
        bus.clearEvents();
        if (!key(keys))
            return std::nullopt;
        const std::optional<AccessibleEvent> focused = bus.waitForEvent(
            [&](const AccessibleEvent &event) {
                // detail1 of 1 means the focused state was set; the source must differ from
                // `from`, so a repeated event of the control that already had the focus does not
                // count.
                return event.kind == QLatin1String("object:state-changed:focused") && event.detail1 == 1 &&
                       event.source != from;
            },
            5s);
        if (!focused)
            return std::nullopt;
        return bus.node(focused->source);
    }

    // The object's value once it is `value`.
    bool waitForValue(const AccessibleRef &ref, double value) {
        // Compares exactly; every value the tests wait for is a whole number reached by whole
        // steps.
        return bus
            .waitForState(
                ref, [&](const AccessibleNode &node) { return node.value == value; }, 5s)
            .has_value();
    }

    // Pixels in the highlight colour, the colour of the keyboard focus.
    static int highlightedPixels(const QImage &screen, const QRect &area) {
        // The colour comes from this test process's palette; a pixel counts when each of red,
        // green and blue lies within 30 of it.
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        // Clipped to the screen so no pixel outside the image is read.
        const QRect inside = area.intersected(screen.rect());
        int count = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor pixel = screen.pixelColor(x, y);
                count += std::abs(pixel.red() - highlight.red()) < 30 &&
                         std::abs(pixel.green() - highlight.green()) < 30 &&
                         std::abs(pixel.blue() - highlight.blue()) < 30;
            }
        return count;
    }

    // A printable dump of the window's tree, used in failure messages.
    std::string treeOf(const AccessibleNode &window) {
        return AccessibilityBus::describe(bus.tree(window.ref)).toStdString();
    }

    DesktopSession desktop;
    AccessibilityBus bus;
    // host is the settings window process; app and windowId stay unset until accessibleWindow and
    // showSettings fill them.
    ChildProcess host;
    std::optional<AccessibleRef> app;
    quint32 windowId = 0;
};

TEST_F(SettingsAccessibility, ACheckBoxToggledThroughTheBusChangesTheStoredSetting) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << "the settings window is not on the accessibility bus; "
                        << host.standardError().toStdString();

    const std::optional<AccessibleNode> snippets =
        find(window->ref, QStringLiteral("check box"), QStringLiteral("Show Search Snippets"));
    ASSERT_TRUE(snippets) << treeOf(*window);
    EXPECT_TRUE(snippets->has(QStringLiteral("focusable")));
    EXPECT_FALSE(snippets->has(QStringLiteral("checked")));
    ASSERT_TRUE(snippets->hasAction(QStringLiteral("Toggle"))) << snippets->summary().toStdString();

    // The toggle goes through the bus action rather than a key, so the check box itself must offer
    // Toggle.
    ASSERT_TRUE(bus.doAction(snippets->ref, QStringLiteral("Toggle")));
    EXPECT_TRUE(bus.waitForState(
        snippets->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("checked")); }));
    EXPECT_TRUE(bus.waitForEvent([&](const AccessibleEvent &event) {
        return event.kind == QLatin1String("object:state-changed:checked") && event.detail1 == 1 &&
               event.source == snippets->ref;
    })) << "no checked event";
    // The host writes the defaults file itself, so the test polls it for up to five seconds.
    EXPECT_TRUE(test::waitUntil(
        [] {
            return UserDefaults(UserDefaults::standardFilePath()).boolValue(QStringLiteral("showSnippets")) ==
                   std::optional<bool>(true);
        },
        5000ms));
}

TEST_F(SettingsAccessibility, TheWindowIsADialogWhoseEveryFocusableControlHasAName) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    EXPECT_EQ(window->role, QStringLiteral("dialog"));

    QStringList unnamed;
    // A name of only blanks counts as unnamed too.
    for (const AccessibleNode &node : bus.tree(window->ref))
        if (node.has(QStringLiteral("focusable")) && node.has(QStringLiteral("showing")) &&
            node.name.trimmed().isEmpty())
            unnamed.append(node.summary());
    EXPECT_TRUE(unnamed.isEmpty()) << "unnamed focusable objects:\n"
                                   << unnamed.join(QLatin1Char('\n')).toStdString() << "\nin\n"
                                   << treeOf(*window);
}

// Tab goes down the left column, row by row and left to right within a row, then down the right one;
// it stops only where the focus shows (no empty scrolling area), and in the theme gallery only at the
// chosen theme.
TEST_F(SettingsAccessibility, TabReachesEveryControlInTheOrderTheyStandOnScreen) {
    // A chosen theme that is not the first card.
    UserDefaults stored(UserDefaults::standardFilePath());
    // Written and flushed before the host starts, so the window opens with Forest chosen.
    stored.set(QStringLiteral("launcherThemeID"), PlistValue(QStringLiteral("forest")));
    ASSERT_TRUE(stored.flush());
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    // Every Tab stop in the tree, keyed by path, is what the walk must reach.
    QSet<QString> expected;
    for (const AccessibleNode &node : bus.tree(window->ref))
        if (isTabStop(node))
            expected.insert(node.ref.path);
    ASSERT_GT(expected.size(), 40) << treeOf(*window);
    const std::optional<AccessibleNode> first = bus.waitForNode(
        window->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); });
    ASSERT_TRUE(first) << "nothing has the focus when the window opens";
    // Keyboard focus must start on the hotkey check box.
    EXPECT_EQ(first->name, QStringLiteral("Enable Global Hotkey"));

    QSet<QString> reached{first->ref.path};
    QStringList order{first->name};
    QStringList backwards;
    QStringList themeStops;
    AccessibleRef current = first->ref;
    // The walk ends when the focus comes back to the first control; three times the expected count
    // bounds it if Tab cycles without returning there.
    for (int press = 0; press < 3 * expected.size(); ++press) {
        const std::optional<AccessibleNode> focused = keyAndFocus(QStringLiteral("Tab"), current);
        ASSERT_TRUE(focused) << "Tab moved the focus nowhere after "
                             << order.join(QStringLiteral(" > ")).toStdString();
        if (focused->ref == first->ref)
            break;
        EXPECT_FALSE(focused->name.trimmed().isEmpty()) << focused->summary().toStdString();
        EXPECT_NE(focused->role, QStringLiteral("filler"))
            << "an empty Tab stop: " << focused->summary().toStdString();
        EXPECT_NE(focused->role, QStringLiteral("scroll pane")) << focused->summary().toStdString();
        // Radio buttons met on the way are recorded to check that the gallery stops only once.
        if (focused->role == QLatin1String("radio button"))
            themeStops.append(focused->name);
        // Both read now: the scrolling that brought this control into view moved both alike.
        const QRect before = bus.extents(current);
        const QRect now = bus.extents(focused->ref);
        // Centres within 8 pixels vertically count as one row; a step left within a row, or upward
        // across rows, is a backward step, recorded as the previous name and the new role.
        const bool sameRow = std::abs(now.center().y() - before.center().y()) <= 8;
        if ((sameRow && now.center().x() < before.center().x()) ||
            (!sameRow && now.center().y() < before.center().y()))
            backwards.append(order.last() + QStringLiteral(" > ") + focused->role);
        reached.insert(focused->ref.path);
        order.append(focused->name);
        current = focused->ref;
    }
    // Once back up: from the left column's last control to the right column's first, the theme picker.
    EXPECT_EQ(backwards, QStringList{QStringLiteral("Run at Login > combo box")})
        << "Tab order: " << order.join(QStringLiteral(" > ")).toStdString();
    EXPECT_EQ(themeStops, QStringList{QStringLiteral("Forest")});
    // The tree is read again after the walk, and only stops still in it are checked.
    QStringList missed;
    for (const AccessibleNode &node : bus.tree(window->ref))
        if (expected.contains(node.ref.path) && !reached.contains(node.ref.path))
            missed.append(node.summary());
    EXPECT_TRUE(missed.isEmpty()) << "Tab never reached:\n"
                                  << missed.join(QLatin1Char('\n')).toStdString()
                                  << "\nTab order: " << order.join(QStringLiteral(" > ")).toStdString();
}

TEST_F(SettingsAccessibility, EveryStepperIsASpinButtonWithItsValueLimitsAndStep) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    struct Case {
        const char *name;
        double value;
        double minimum;
        double maximum;
        double step;
        const char *text; // the value as the row shows it, which a screen reader speaks
    };
    // Boost rows are named after their suffix; all share the range -200 to 500 with step 10, and
    // their shown text carries the plus sign.
    const Case cases[] = {
        {"Search Debounce", 50, 10, 500, 10, "50 ms"},     {"Session Persistence", 10, 0, 120, 1, "10 s"},
        {"Boost for .gsheet", 140, -200, 500, 10, "+140"}, {"Boost for .gdoc", 120, -200, 500, 10, "+120"},
        {"Boost for .url", 320, -200, 500, 10, "+320"},    {"Boost for .webloc", 320, -200, 500, 10, "+320"},
        {"Boost for .app", 120, -200, 500, 10, "+120"},    {"Boost for .pdf", 40, -200, 500, 10, "+40"},
        {"Boost for .txt", 10, -200, 500, 10, "+10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AccessibleNode> stepper =
            find(window->ref, QStringLiteral("spin button"), QString::fromUtf8(c.name));
        ASSERT_TRUE(stepper) << treeOf(*window);
        EXPECT_TRUE(stepper->has(QStringLiteral("focusable")));
        // Values, limits and step are compared exactly, as whole numbers.
        EXPECT_EQ(stepper->value, c.value);
        EXPECT_EQ(stepper->minimum, c.minimum);
        EXPECT_EQ(stepper->maximum, c.maximum);
        EXPECT_EQ(stepper->step, c.step);
        EXPECT_EQ(stepper->text, QString::fromUtf8(c.text));
    }
}

// A screen reader asks for the word or the sentence at any offset of a text, the ends included: the
// window answers each time (a lookup that never ended there froze it).
TEST_F(SettingsAccessibility, EveryTextHasItsWordAndSentenceAtEachOffset) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    const std::pair<const char *, const char *> controls[] = {
        {"spin button", "Search Debounce"}, {"text", "Suffix"}, {"text", "Translation Languages"}};
    for (const auto &[role, name] : controls) {
        SCOPED_TRACE(name);
        const std::optional<AccessibleNode> control =
            find(window->ref, QString::fromLatin1(role), QString::fromLatin1(name));
        ASSERT_TRUE(control && control->text && !control->text->isEmpty()) << treeOf(*window);
        const QString text = *control->text;
        // Offsets run from one before the start to the text's length, so both ends and one step
        // past the start are asked.
        for (int offset = -1; offset <= text.size(); ++offset) {
            for (const uint boundary : {1u, 3u}) { // AT-SPI's word start, sentence start
                SCOPED_TRACE(testing::Message() << "offset " << offset << ", boundary " << boundary);
                // No answer means the host stopped replying on the bus.
                const std::optional<test::TextSpan> unit = bus.textAtOffset(control->ref, offset, boundary);
                ASSERT_TRUE(unit) << "no answer: the window hangs";
                EXPECT_LE(0, unit->start);
                EXPECT_LE(unit->start, unit->end);
                EXPECT_LE(unit->end, text.size());
                // The unit's text must be exactly the slice its start and end mark.
                EXPECT_EQ(unit->text, text.mid(unit->start, unit->end - unit->start));
            }
        }
    }
}

TEST_F(SettingsAccessibility, TheStepperKeysStepWithinTheLimitsAndStoreTheValue) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    const std::optional<AccessibleNode> debounce =
        find(window->ref, QStringLiteral("spin button"), QStringLiteral("Search Debounce"));
    ASSERT_TRUE(debounce) << treeOf(*window);
    // The keyboard focus shows as a ring in the highlight colour around the arrows, and only then.
    const QRect area = bus.extents(debounce->ref).adjusted(-1, -1, 1, 1);
    ASSERT_FALSE(area.isEmpty());
    auto highlighted = [&](const QImage &screen) { return highlightedPixels(screen, area); };
    const QImage unfocused = desktop.screenshot();
    // Before focus there must be no pixel of the highlight colour at all in the area.
    EXPECT_EQ(highlighted(unfocused), 0);
    ASSERT_TRUE(bus.grabFocus(debounce->ref));
    ASSERT_TRUE(bus.waitForState(
        debounce->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
    // The settle gives the repaint time before the screenshot.
    desktop.settle(200ms);
    const QImage focused = desktop.screenshot();
    // The wider row rectangle serves the saved pictures only.
    const QRect row = area.adjusted(-240, -30, 40, 60);
    DesktopSession::saveScreenshot(unfocused.copy(row), QStringLiteral("settings-a11y-stepper"));
    DesktopSession::saveScreenshot(focused.copy(row), QStringLiteral("settings-a11y-stepper-focused"));
    // More highlighted pixels than the area is wide: at least about one edge's length of ring.
    EXPECT_GT(highlighted(focused), area.width()) << "no focus ring on the focused stepper";

    struct Step {
        const char *keys;
        double value;
    };
    // Up and Down one step of 10 ms, Page Up and Page Down ten; never past 10 … 500.
    const Step steps[] = {{"Up", 60},        {"Page_Up", 160}, {"Page_Down", 60}, {"Down", 50},
                          {"Page_Down", 10}, {"Down", 10},     {"Page_Up", 110},  {"Page_Up", 210},
                          {"Page_Up", 310},  {"Page_Up", 410}, {"Page_Up", 500},  {"Up", 500}};
    // From 50: Up 60, Page Up 160, Page Down 60, Down 50; Page Down would give -50 and stops at
    // 10, Down stays 10; four Page Ups reach 410, the fifth would give 510 and stops at 500, and
    // Up stays there.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(key(QString::fromLatin1(step.keys)));
        EXPECT_TRUE(waitForValue(debounce->ref, step.value))
            << bus.node(debounce->ref).summary().toStdString();
    }
    // The spoken text and the row's description follow the last value.
    EXPECT_EQ(bus.node(debounce->ref).text, QStringLiteral("500 ms"));
    EXPECT_EQ(bus.node(debounce->ref).description,
              QStringLiteral("Lower values feel faster but trigger more frequent searches."));
    // The last value reaches the defaults file under launcherSearchDebounceMilliseconds.
    EXPECT_TRUE(test::waitUntil(
        [] { return storedInteger(QStringLiteral("launcherSearchDebounceMilliseconds")) == 500; }, 5000ms));

    // Assistive technology sets a value directly; it is kept within the limits too.
    ASSERT_TRUE(bus.setCurrentValue(debounce->ref, 5));
    // 5 is below the minimum and becomes 10; Increase then adds one step, giving 20.
    EXPECT_TRUE(waitForValue(debounce->ref, 10));
    ASSERT_TRUE(bus.doAction(debounce->ref, QStringLiteral("Increase")));
    EXPECT_TRUE(waitForValue(debounce->ref, 20));

    // A rule's boost, edited by key, changes only the unsaved copy the row shows.
    const std::optional<AccessibleNode> boost =
        find(window->ref, QStringLiteral("spin button"), QStringLiteral("Boost for .pdf"));
    ASSERT_TRUE(boost);
    ASSERT_TRUE(bus.grabFocus(boost->ref));
    ASSERT_TRUE(bus.waitForState(
        boost->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
    // Down from .pdf's 40 gives 30; the row label then reads Boost +30 and Save is enabled, since
    // the working copy differs from the saved one.
    ASSERT_TRUE(key(QStringLiteral("Down")));
    EXPECT_TRUE(waitForValue(boost->ref, 30));
    EXPECT_EQ(bus.node(boost->ref).text, QStringLiteral("+30"));
    EXPECT_TRUE(find(window->ref, QStringLiteral("label"), QStringLiteral("Boost +30")));
    EXPECT_TRUE(find(window->ref, QStringLiteral("push button"), QStringLiteral("Save rules"))
                    ->has(QStringLiteral("enabled")));
}

TEST_F(SettingsAccessibility, ControlsSayWhatTheyActOn) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    struct Case {
        const char *role;
        const char *name;
        const char *description; // null: not checked
    };
    // Delete buttons carry their rule's suffix in their names; a Suffix field's description quotes
    // its row's boost, here a row with +320.
    const Case cases[] = {
        {"push button", "Delete rule .gsheet", nullptr},
        {"push button", "Delete rule .txt", nullptr},
        {"push button", "Reset rules to defaults", nullptr},
        {"push button", "Save rules", nullptr},
        {"push button", "Add Rule", nullptr},
        {"text", "Suffix", "Files ending in this suffix get boost +320."},
        {"filler", "Theme previews", nullptr},
        {"filler", "General settings", nullptr},
        {"filler", "Appearance settings", nullptr},
        {"radio button", "Forest", "Dark emerald palette inspired by green developer dashboards."},
    };
    const QList<AccessibleNode> tree = bus.tree(window->ref);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        // A case passes if any node of the tree matches; a null description matches any
        // description.
        for (const AccessibleNode &node : tree)
            if (node.role == QLatin1String(c.role) && node.name == QString::fromUtf8(c.name) &&
                (!c.description || node.description == QString::fromUtf8(c.description)))
                found = true;
        EXPECT_TRUE(found) << AccessibilityBus::describe(tree).toStdString();
    }
    // A bare "Delete rule" name would leave the rule unsaid.
    for (const AccessibleNode &node : tree)
        EXPECT_NE(node.name, QStringLiteral("Delete rule")) << "a delete button that names no rule";
}

TEST_F(SettingsAccessibility, FocusedControlsThatDrawThemselvesShowTheFocus) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    struct Case {
        const char *role;
        const char *name;
    };
    const Case cases[] = {{"push button", "Delete rule .pdf"},
                          {"push button", "Reset shortcut to default (Control + Space)"},
                          {"push button", "Move Argos (local) up"},
                          {"check box", "Show token"},
                          {"push button", "Shortcut: Control + Space"},
                          {"radio button", "Graphite"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AccessibleNode> control =
            find(window->ref, QString::fromLatin1(c.role), QString::fromLatin1(c.name));
        ASSERT_TRUE(control) << treeOf(*window);
        // Focused (which scrolls it into view), then with the focus one Tab further on.
        ASSERT_TRUE(bus.grabFocus(control->ref));
        ASSERT_TRUE(bus.waitForState(
            control->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
        desktop.settle(200ms);
        // Extents are read after the focus has scrolled the control into view.
        const QRect area = bus.extents(control->ref);
        ASSERT_FALSE(area.isEmpty());
        const QImage focused = desktop.screenshot();
        const int withFocus = highlightedPixels(focused, area);
        ASSERT_TRUE(keyAndFocus(QStringLiteral("Tab"), control->ref));
        desktop.settle(200ms);
        // Read again after Tab, since moving the focus may scroll the window.
        const int without = highlightedPixels(desktop.screenshot(), bus.extents(control->ref));
        // With focus, the area must hold more than ten highlighted pixels above its count without
        // focus.
        EXPECT_GT(withFocus, without + 10)
            << "no focus shown; see "
            << DesktopSession::saveScreenshot(focused.copy(area.adjusted(-20, -20, 20, 20)),
                                              QStringLiteral("settings-a11y-no-focus"))
                   .toStdString();
    }
}

TEST_F(SettingsAccessibility, TheChosenThemeCardIsTheCheckedOne) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    // cards and checkedNames read the tree anew on each call, so polling them sees state changes.
    auto cards = [&] {
        QList<AccessibleNode> found;
        for (const AccessibleNode &node : bus.tree(window->ref))
            if (node.role == QLatin1String("radio button"))
                found.append(node);
        return found;
    };
    auto checkedNames = [&] {
        QStringList names;
        for (const AccessibleNode &card : cards())
            if (card.has(QStringLiteral("checked")))
                names.append(card.name);
        return names;
    };
    // Twelve theme cards; with the settings folder cleared in SetUp, Graphite is the chosen one.
    ASSERT_EQ(cards().size(), 12) << treeOf(*window);
    EXPECT_EQ(checkedNames(), QStringList{QStringLiteral("Graphite")});

    const std::optional<AccessibleNode> forest =
        find(window->ref, QStringLiteral("radio button"), QStringLiteral("Forest"));
    ASSERT_TRUE(forest);
    ASSERT_FALSE(forest->actions.isEmpty());
    // The first action the card offers, whatever its name, must choose it.
    ASSERT_TRUE(bus.doAction(forest->ref, forest->actions.first()));
    EXPECT_TRUE(
        test::waitUntil([&] { return checkedNames() == QStringList{QStringLiteral("Forest")}; }, 5000ms))
        << checkedNames().join(QLatin1Char(',')).toStdString();
    // The combo box that shows the theme takes the new name too.
    EXPECT_TRUE(find(window->ref, QStringLiteral("combo box"), QStringLiteral("Forest")));
    auto storedTheme = [] {
        return UserDefaults(UserDefaults::standardFilePath()).stringValue(QStringLiteral("launcherThemeID"));
    };
    EXPECT_TRUE(test::waitUntil([&] { return storedTheme() == QStringLiteral("forest"); }, 5000ms));

    // From the focused card the arrow keys move the choice, as between radio buttons (Forest is on the
    // right of Midnight Blue, two cards to a row).
    ASSERT_TRUE(bus.grabFocus(forest->ref));
    ASSERT_TRUE(bus.waitForState(
        forest->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
    // Left from Forest focuses Midnight Blue and chooses it, stored as midnightBlue.
    const std::optional<AccessibleNode> next = keyAndFocus(QStringLiteral("Left"), forest->ref);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name, QStringLiteral("Midnight Blue"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return checkedNames() == QStringList{QStringLiteral("Midnight Blue")}; }, 5000ms));
    EXPECT_TRUE(test::waitUntil([&] { return storedTheme() == QStringLiteral("midnightBlue"); }, 5000ms));

    // End and Home go to the last and the first card and choose it, as among radio buttons.
    const std::optional<AccessibleNode> last = keyAndFocus(QStringLiteral("End"), next->ref);
    ASSERT_TRUE(last) << "End moved the focus nowhere";
    // End goes to Daylight, the last card, and Home back to Graphite, the first; each is chosen,
    // and Graphite is stored.
    EXPECT_EQ(last->name, QStringLiteral("Daylight"));
    EXPECT_TRUE(
        test::waitUntil([&] { return checkedNames() == QStringList{QStringLiteral("Daylight")}; }, 5000ms));
    const std::optional<AccessibleNode> firstCard = keyAndFocus(QStringLiteral("Home"), last->ref);
    ASSERT_TRUE(firstCard) << "Home moved the focus nowhere";
    EXPECT_EQ(firstCard->name, QStringLiteral("Graphite"));
    EXPECT_TRUE(
        test::waitUntil([&] { return checkedNames() == QStringList{QStringLiteral("Graphite")}; }, 5000ms));
    EXPECT_TRUE(test::waitUntil([&] { return storedTheme() == QStringLiteral("graphite"); }, 5000ms));
}

TEST_F(SettingsAccessibility, TheRecorderNamesTheShortcutSaysWhenItRecordsAndHowToLeave) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    const std::optional<AccessibleNode> recorder =
        find(window->ref, QStringLiteral("push button"), QStringLiteral("Shortcut: Control + Space"));
    ASSERT_TRUE(recorder) << treeOf(*window);
    ASSERT_TRUE(bus.grabFocus(recorder->ref));
    ASSERT_TRUE(bus.waitForState(
        recorder->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
    desktop.settle(200ms);
    // A picture of the focused recorder is saved for inspection; nothing is asserted on it.
    DesktopSession::saveScreenshot(
        desktop.screenshot().copy(bus.extents(recorder->ref).adjusted(-20, -40, 60, 60)),
        QStringLiteral("settings-a11y-recorder-focused"));
    // Waits up to five seconds for the recorder's accessible name to become `name`.
    auto nameIs = [&](const QString &name) {
        return bus.waitForState(
            recorder->ref, [&](const AccessibleNode &node) { return node.name == name; }, 5s);
    };

    // Space starts recording; the screen reader hears it, and how to leave.
    ASSERT_TRUE(key(QStringLiteral("space")));
    const std::optional<AccessibleNode> recording = nameIs(QStringLiteral("Recording shortcut"));
    ASSERT_TRUE(recording) << bus.node(recorder->ref).summary().toStdString();
    EXPECT_TRUE(recording->description.contains(QStringLiteral("Press Escape to cancel.")))
        << recording->summary().toStdString();
    // A name-change event must reach the bus, so a screen reader hears the new state.
    EXPECT_TRUE(bus.waitForEvent([&](const AccessibleEvent &event) {
        return event.kind == QLatin1String("object:property-change:accessible-name") &&
               event.source == recorder->ref;
    }));

    // Escape leaves the recording, not the window.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(nameIs(QStringLiteral("Shortcut: Control + Space")));
    desktop.settle(200ms);
    // After a settle the window must still be mapped, so Escape went only to the recorder.
    EXPECT_TRUE(desktop.isViewable(windowId)) << "Escape while recording closed the window";

    // Return starts it too; a new shortcut is named in words.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(nameIs(QStringLiteral("Recording shortcut")));
    // Ctrl+Alt+K is recorded and its name spells out each key in words.
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+k")));
    EXPECT_TRUE(nameIs(QStringLiteral("Shortcut: Control + Alt + K")))
        << bus.node(recorder->ref).summary().toStdString();
}

TEST_F(SettingsAccessibility, EscapeAndControlWCloseTheWindow) {
    // Each key gets a fresh host, since the first one closes the window.
    for (const char *keys : {"Escape", "ctrl+w"}) {
        SCOPED_TRACE(keys);
        const std::optional<AccessibleNode> window = openSettings();
        ASSERT_TRUE(window) << host.standardError().toStdString();
        // The key is sent only once the X input focus is on the settings window, so it lands
        // there.
        ASSERT_TRUE(desktop.waitUntil([&] { return desktop.inputFocus() == windowId; }));
        ASSERT_TRUE(key(QString::fromLatin1(keys)));
        // Closing unmaps the window and ends the host within five seconds; stop then clears the
        // process for the next key.
        EXPECT_TRUE(desktop.waitUntil([&] { return !desktop.isViewable(windowId); }, 5s));
        EXPECT_TRUE(host.waitForExit(5s));
        host.stop();
    }
}

TEST_F(SettingsAccessibility, TheWindowOpensWhileArgosIsStillBeingChecked) {
    // An interpreter that says the module imports once the test has seen the window, or after a second
    // (well within the check's time limit, so that a busy machine's slow start still leaves it room).
    const QString marker = test::homePath() + QStringLiteral("/argos-check-finished");
    const QString release = test::homePath() + QStringLiteral("/argos-check-may-finish");
    const QString python = test::homePath() + QStringLiteral("/bin/python3-slow");
    // The script checks for the release file every 10 ms, at most 100 times, then touches the
    // marker and exits 0.
    test::writeFile(python,
                    QStringLiteral("#!/bin/sh\nfor i in $(seq 100); do [ -e '%2' ] && break; sleep 0.01; "
                                   "done\ntouch '%1'\nexit 0\n")
                        .arg(marker, release)
                        .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A marker left from an earlier run would fail the first check.
    QFile::remove(marker);
    QProcessEnvironment environment = desktop.environment();
    // The host runs this script as its translation interpreter.
    environment.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), python);

    ASSERT_TRUE(showSettings({QStringLiteral("--engines")}, environment))
        << host.standardError().toStdString();
    // The window is on screen while the script still waits, so opening did not wait for the check.
    EXPECT_FALSE(QFile::exists(marker)) << "the window waited for the interpreter";
    // Writing the release file lets the script finish and touch the marker.
    test::writeFile(release, QByteArray());
    const std::optional<AccessibleNode> window = accessibleWindow();
    ASSERT_TRUE(window);
    // The ready status names the interpreter's file, python3-slow.
    EXPECT_TRUE(bus.waitForNode(window->ref,
                                named(QStringLiteral("paragraph"), QStringLiteral("Ready (python3-slow)."))))
        << treeOf(*window);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(SettingsAccessibility, TheTextsSayWhatIsTrueOnLinux) {
    const QString python = test::homePath() + QStringLiteral("/bin/python3");
    // An interpreter script that exits 0 at once, so the engine check reports ready.
    test::writeFile(python, "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), python);
    ASSERT_TRUE(showSettings({QStringLiteral("--engines")}, environment))
        << host.standardError().toStdString();
    const std::optional<AccessibleNode> window = accessibleWindow();
    ASSERT_TRUE(window);
    // Waiting for the ready status ensures the engine texts are in place before they are gathered.
    ASSERT_TRUE(
        bus.waitForNode(window->ref, named(QStringLiteral("paragraph"), QStringLiteral("Ready (python3)."))));

    QStringList texts;
    const QStringList textRoles = {QStringLiteral("label"), QStringLiteral("paragraph"),
                                   QStringLiteral("heading"), QStringLiteral("notification")};
    // Texts are gathered from the names of labels, paragraphs, headings and notifications.
    for (const AccessibleNode &node : bus.tree(window->ref))
        if (textRoles.contains(node.role))
            texts.append(node.name);
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Adds Launcher to the applications your desktop starts when you log in.")))
        << texts.join(QLatin1Char('\n')).toStdString();
    // The unavailable message must start with "Unavailable on " and end with this clause; what
    // lies between is not checked.
    const QString apple = QStringLiteral("; Apple Translation runs only on macOS.");
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
        return text.startsWith(QStringLiteral("Unavailable on ")) && text.endsWith(apple);
    })) << texts.join(QLatin1Char('\n')).toStdString();
    for (const QString &text : texts) {
        // No text may point to macOS settings paths or a macOS version.
        EXPECT_FALSE(text.contains(QStringLiteral("System Settings >"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("macOS 26"))) << text.toStdString();
    }
    // Keys by the names Linux gives them, and the tray icon by its name here.
    EXPECT_TRUE(texts.contains(QStringLiteral("Keys: Ctrl+Space")))
        << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(find(window->ref, QStringLiteral("check box"), QStringLiteral("Show Tray Icon")));
    // No node's name or description may hold any of the listed symbol characters, or "Menu Bar" in
    // any case.
    for (const AccessibleNode &node : bus.tree(window->ref)) {
        for (const QString &text : {node.name, node.description}) {
            EXPECT_FALSE(
                text.contains(QRegularExpression(QStringLiteral("[\u2303\u2325\u21E7\u2756\u2318]"))))
                << node.summary().toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Menu Bar"), Qt::CaseInsensitive))
                << node.summary().toStdString();
        }
    }
    // Pictures of both: the focus scrolls each into view.
    for (const char *control : {"Apple Translation", "Run at Login"}) {
        const std::optional<AccessibleNode> box =
            find(window->ref, QStringLiteral("check box"), QString::fromLatin1(control));
        ASSERT_TRUE(box);
        ASSERT_TRUE(bus.grabFocus(box->ref));
        desktop.settle(300ms);
        // Pictures only, named by the control's first word in lower case, such as
        // settings-a11y-linux-texts-apple; nothing is asserted here.
        DesktopSession::saveScreenshot(
            desktop.screenshot(), QStringLiteral("settings-a11y-linux-texts-") +
                                      QString::fromLatin1(control).split(QLatin1Char(' ')).first().toLower());
    }
}

TEST_F(SettingsAccessibility, AnUnavailableEngineIsADisabledTabStopThatSaysWhy) {
    const QString python = test::homePath() + QStringLiteral("/bin/python3");
    test::writeFile(python, "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), python);
    ASSERT_TRUE(showSettings({QStringLiteral("--engines")}, environment))
        << host.standardError().toStdString();
    const std::optional<AccessibleNode> window = accessibleWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(
        bus.waitForNode(window->ref, named(QStringLiteral("paragraph"), QStringLiteral("Ready (python3)."))));

    const std::optional<AccessibleNode> apple =
        find(window->ref, QStringLiteral("check box"), QStringLiteral("Apple Translation"));
    ASSERT_TRUE(apple) << treeOf(*window);
    // Disabled yet focusable: a keyboard user reaches it and hears the description, but it offers
    // no Toggle action.
    EXPECT_FALSE(apple->has(QStringLiteral("enabled"))) << apple->summary().toStdString();
    EXPECT_FALSE(apple->has(QStringLiteral("sensitive"))) << apple->summary().toStdString();
    EXPECT_FALSE(apple->hasAction(QStringLiteral("Toggle"))) << apple->summary().toStdString();
    EXPECT_TRUE(apple->has(QStringLiteral("focusable")));
    EXPECT_TRUE(apple->description.startsWith(QStringLiteral("Unavailable on ")))
        << apple->summary().toStdString();
    const std::optional<AccessibleNode> argos =
        find(window->ref, QStringLiteral("check box"), QStringLiteral("Argos (local)"));
    ASSERT_TRUE(argos);
    EXPECT_TRUE(argos->has(QStringLiteral("enabled")));
    // Argos reports ready and names the interpreter's file.
    EXPECT_EQ(argos->description, QStringLiteral("Ready (python3)."));

    // Space on it changes nothing, not even for a moment; Tab then goes on to Argos.
    ASSERT_TRUE(bus.grabFocus(apple->ref));
    ASSERT_TRUE(bus.waitForState(
        apple->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
    // Events are cleared right before Space, so any checked event in the list came after it.
    bus.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("space")));
    // Waiting for the Tab's focus event lets the Space before it take effect, so the event list
    // covers the Space.
    const std::optional<AccessibleNode> after = keyAndFocus(QStringLiteral("Tab"), apple->ref);
    ASSERT_TRUE(after);
    for (const AccessibleEvent &event : bus.events())
        EXPECT_FALSE(event.kind == QLatin1String("object:state-changed:checked") &&
                     event.source == apple->ref)
            << "Space changed the unavailable box to " << event.detail1;
    // The box also ends unchecked.
    EXPECT_FALSE(bus.node(apple->ref).has(QStringLiteral("checked")));
}

TEST_F(SettingsAccessibility, DeletingARuleLeavesTheFocusOnTheNextRuleWhereItWas) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    struct Case {
        const char *deleted;
        const char *next;
    };
    // The third of seven rules, then the last: after it comes Add Rule.
    const Case cases[] = {{"Delete rule .url", "Delete rule .webloc"}, {"Delete rule .txt", "Add Rule"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted);
        const std::optional<AccessibleNode> button =
            find(window->ref, QStringLiteral("push button"), QString::fromLatin1(c.deleted));
        ASSERT_TRUE(button) << treeOf(*window);
        ASSERT_TRUE(bus.grabFocus(button->ref));
        ASSERT_TRUE(bus.waitForState(
            button->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); }));
        // The button's position before the delete, to compare with where the focus lands.
        const QRect where = bus.extents(button->ref);
        // Space presses the delete button; the focus event names the control that takes over.
        const std::optional<AccessibleNode> focused = keyAndFocus(QStringLiteral("space"), button->ref);
        ASSERT_TRUE(focused) << "the focus went nowhere";
        EXPECT_EQ(focused->name, QString::fromLatin1(c.next));
        // Where the deleted row stood (or just below it): the window did not scroll away.
        const QRect now = bus.extents(focused->ref);
        // Within three button heights of the deleted row's top, so the view did not jump.
        EXPECT_LT(std::abs(now.top() - where.top()), 3 * where.height())
            << "was at " << where.top() << ", now at " << now.top();
        // The deleted rule's button is gone; find comes back empty after its five-second wait.
        EXPECT_FALSE(find(window->ref, QStringLiteral("push button"), QString::fromLatin1(c.deleted)));
    }
}

// A toggle tells the screen reader of the toggle, not of every unchanged label the window refreshed.
TEST_F(SettingsAccessibility, OneToggleSendsOnlyTheEventsOfWhatChanged) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    const std::optional<AccessibleNode> snippets =
        find(window->ref, QStringLiteral("check box"), QStringLiteral("Show Search Snippets"));
    const std::optional<AccessibleNode> scores =
        find(window->ref, QStringLiteral("check box"), QStringLiteral("Show Search Scores"));
    ASSERT_TRUE(snippets && scores) << treeOf(*window);
    bus.clearEvents();
    ASSERT_TRUE(bus.doAction(snippets->ref, QStringLiteral("Toggle")));
    // A second toggle marks the end of what the first one sent: the bus keeps each sender's order.
    ASSERT_TRUE(bus.doAction(scores->ref, QStringLiteral("Toggle")));
    ASSERT_TRUE(bus.waitForEvent([&](const AccessibleEvent &event) {
        return event.kind == QLatin1String("object:state-changed:checked") && event.source == scores->ref;
    }));
    // Events before the first one from the Show Search Scores box belong to the first toggle; any
    // whose source is not the snippets box is an extra.
    QStringList others;
    for (const AccessibleEvent &event : bus.events()) {
        if (event.source == scores->ref)
            break;
        if (event.source != snippets->ref)
            others.append(event.kind + QStringLiteral(" of ") + bus.node(event.source).summary());
    }
    EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsAccessibility, TheFocusedControlShowsItsFocusWhenTheWindowOpens) {
    const std::optional<AccessibleNode> window = openSettings();
    ASSERT_TRUE(window) << host.standardError().toStdString();
    // On opening, the focus must be on the hotkey check box.
    const std::optional<AccessibleNode> first = bus.waitForNode(
        window->ref, [](const AccessibleNode &node) { return node.has(QStringLiteral("focused")); });
    ASSERT_TRUE(first);
    ASSERT_EQ(first->name, QStringLiteral("Enable Global Hotkey"));
    // The screenshot waits until the window holds the X input focus and a short settle has passed.
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.inputFocus() == windowId; }));
    desktop.settle(300ms);
    // Four pixels around the box, so a ring drawn outside it is caught.
    const QRect area = bus.extents(first->ref).adjusted(-4, -4, 4, 4);
    ASSERT_FALSE(area.isEmpty());
    const QImage opened = desktop.screenshot().copy(area);
    // The same box without the focus, and with it again after Tab and Shift+Tab, as a keyboard user
    // sees it.
    const std::optional<AccessibleNode> second = keyAndFocus(QStringLiteral("Tab"), first->ref);
    ASSERT_TRUE(second);
    desktop.settle(200ms);
    const QImage unfocused = desktop.screenshot().copy(area);
    ASSERT_TRUE(keyAndFocus(QStringLiteral("shift+Tab"), second->ref));
    desktop.settle(200ms);
    const QImage refocused = desktop.screenshot().copy(area);
    DesktopSession::saveScreenshot(opened, QStringLiteral("settings-a11y-focus-on-open"));
    // Unfocused must differ from refocused; otherwise the equal-images check below could pass with
    // no focus shown at all.
    ASSERT_NE(refocused, unfocused) << "the focus shows nowhere, even after Tab";
    // The box on opening must look exactly as it does after Tab and Shift+Tab bring the focus
    // back.
    EXPECT_EQ(opened, refocused) << "no focus shown on open; see "
                                 << DesktopSession::saveScreenshot(
                                        refocused, QStringLiteral("settings-a11y-focus-after-tab"))
                                        .toStdString();
}

} // namespace
} // namespace orvex
