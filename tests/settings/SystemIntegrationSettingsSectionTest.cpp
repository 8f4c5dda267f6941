/*
 * Tests the run-at-login toggle of the system integration section through
 * test::SettingsViewFixture, whose fake launch-at-login manager records each requested update and
 * can be primed with the next state or error it answers. The first test checks where the first
 * value comes from when no wish is stored. The second checks how a click is passed to the manager
 * and how the manager's answer, not the click, sets the toggle, the stored value and the status
 * line.
 */
#include "settings/SystemIntegrationSettingsSection.h"
#include "accessibility/AccessibleLabel.h"

#include "SettingsTestSupport.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace orvex {
namespace {

// With no stored launcherRunAtLogin value, the model takes the manager's current state. Both
// enabled and requiresApproval count as on and disabled as off, and that value is written to
// defaults.
TEST(SystemIntegrationSettingsSection, WithoutAStoredWishTheSystemStateIsStored) {
    const std::pair<LaunchAtLoginState, bool> cases[] = {
        {LaunchAtLoginState::enabled, true},
        {LaunchAtLoginState::requiresApproval, true},
        {LaunchAtLoginState::disabled, false},
    };
    for (const auto &[state, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(state));
        // The first fixture argument prepares defaults, as at the end of this test; the third is
        // the state the fake manager reports.
        test::SettingsViewFixture f({}, {}, state);
        EXPECT_EQ(f.view->model().runAtLoginEnabled(), expected);
        EXPECT_EQ(f.defaults.boolValue("launcherRunAtLogin"), expected);
        EXPECT_EQ(f.view->systemIntegrationSection()->runAtLoginToggle()->isChecked(), expected);
        // An empty updates list shows the value was read from the system, not pushed to it.
        EXPECT_TRUE(f.launchAtLogin->updates.isEmpty());
    }
    // A stored wish is read, not the system.
    test::SettingsViewFixture f([](UserDefaults &d) { d.set("launcherRunAtLogin", PlistValue(false)); }, {},
                                LaunchAtLoginState::enabled);
    EXPECT_FALSE(f.view->model().runAtLoginEnabled());
}

TEST(SystemIntegrationSettingsSection, TheToggleShowsWhatTheSystemAnswered) {
    struct Case {
        const char *name;
        bool wish;
        std::optional<LaunchAtLoginState> answer;
        std::optional<LaunchAtLoginManagerError> error;
        bool shown;
        QString message;
    };
    // No state and no error means the update took effect as asked. requiresApproval keeps the
    // toggle on and shows an approval hint. A registration error turns the toggle and the stored
    // value back off and puts the reason in the status line.
    const Case cases[] = {
        {"on", true, std::nullopt, std::nullopt, true, "Launcher will start automatically when you log in."},
        {"on, approval needed", true, LaunchAtLoginState::requiresApproval, std::nullopt, true,
         "Approve Launcher in your desktop's startup applications."},
        {"on, refused", true, std::nullopt,
         LaunchAtLoginManagerError{LaunchAtLoginManagerError::Kind::registerFailed, "Permission denied"},
         false, "Could not register run-at-login: Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::SettingsViewFixture f;
        f.launchAtLogin->nextState = c.answer;
        f.launchAtLogin->nextError = c.error;
        SystemIntegrationSettingsSection *section = f.view->systemIntegrationSection();
        section->runAtLoginToggle()->click();
        EXPECT_EQ(f.launchAtLogin->updates, QList<bool>{c.wish});
        EXPECT_EQ(section->runAtLoginToggle()->isChecked(), c.shown);
        EXPECT_EQ(f.defaults.boolValue("launcherRunAtLogin"), c.shown);
        EXPECT_TRUE(section->statusLine()->isVisibleTo(section));
        EXPECT_EQ(section->statusLine()->text(), c.message);
        // Results are shown only in the section's status line; nothing is posted to the
        // notification center.
        EXPECT_TRUE(f.recorder.posted().isEmpty());
    }
    // Starting from enabled, one click asks for off, and the status line says the launcher will
    // not start.
    test::SettingsViewFixture f({}, {}, LaunchAtLoginState::enabled);
    f.view->systemIntegrationSection()->runAtLoginToggle()->click();
    EXPECT_EQ(f.view->systemIntegrationSection()->statusLine()->text(),
              "Launcher will not start automatically.");
    EXPECT_FALSE(f.view->model().runAtLoginEnabled());
}

} // namespace
} // namespace orvex
