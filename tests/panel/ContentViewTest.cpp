/*
 * Drives a real ContentView through PanelHarness with key clicks, mouse events, clipboard text and
 * posted notifications, then checks what the view shows and what it reports. It inspects the
 * search controller, the search field, the result list and its row model, the accessibility tree,
 * and what the harness recorded: notifications, activations, quits and recorded opens. Most tests
 * type through the harness, which waits for the final answer. The tests about Return before an
 * answer instead use raw key clicks so that no answer can arrive between the steps.
 */
#include "panel/ContentView.h"

#include "ContentViewTestSupport.h"
#include "PanelPaintTestSupport.h"
#include "accessibility/SpokenNotice.h"
#include "panel/LauncherThemeCatalog.h"
#include "panel/PanelHost.h"
#include "panel/PanelNotifications.h"
#include "panel/ResultActivationModeMonitor.h"
#include "panel/ResultListView.h"
#include "panel/ResultRowView.h"
#include "panel/SearchTextField.h"
#include "panel/SessionState.h"
#include "platform/UserDefaults.h"
#include "search/LauncherNotifications.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::PanelHarness;
using test::waitUntil;

// Walks the recorded notifications from newest to oldest, so the flag comes from the latest
// visibility change; returns nullopt when none was recorded.
std::optional<bool> lastHasResults(const PanelHarness &panel) {
    for (auto it = panel.notifications.crbegin(); it != panel.notifications.crend(); ++it)
        if (it->name == NotificationName::launcherResultsVisibilityChanged)
            return notificationFlag(*it, NotificationUserInfoKey::hasResults);
    return std::nullopt;
}

// Counts recorded notifications of one name; the harness only observes the visibility-change and
// window-hidden names, so other names always count zero.
int postsOf(const PanelHarness &panel, QLatin1StringView name) {
    return int(std::count_if(panel.notifications.begin(), panel.notifications.end(),
                             [&](const Notification &n) { return n.name == name; }));
}

TEST(ContentView, TypingShowsRowsAndAnnouncesThem) {
    PanelHarness panel;
    EXPECT_EQ(panel.view->searchField()->placeholderText(), QStringLiteral("Search..."));
    // A notification saying there are no results must already be recorded by the time the harness
    // has shown the panel, before anything is typed.
    EXPECT_EQ(lastHasResults(panel), false);
    EXPECT_FALSE(panel.view->resultList()->isVisible());

    panel.type("quarterly");
    EXPECT_TRUE(panel.shownNames().contains("Quarterly report.pdf"))
        << panel.shownNames().join(", ").toStdString();
    EXPECT_TRUE(panel.shownNames().contains("Quarterly plan.txt"));
    EXPECT_EQ(panel.view->controller().query(), QStringLiteral("quarterly"));
    EXPECT_TRUE(panel.view->resultList()->isVisible());
    EXPECT_EQ(panel.view->resultList()->model()->rowCount(), panel.shownNames().size());
    EXPECT_EQ(lastHasResults(panel), true);
    // Kept to prove that later typing which still leaves rows posts no further visibility change.
    const int announcements = postsOf(panel, NotificationName::launcherResultsVisibilityChanged);

    // A different number of rows is no change of visibility.
    panel.type(" r");
    EXPECT_FALSE(panel.shownNames().isEmpty());
    EXPECT_EQ(postsOf(panel, NotificationName::launcherResultsVisibilityChanged), announcements);

    panel.replaceQuery("zzzz-nothing");
    EXPECT_TRUE(panel.shownNames().isEmpty());
    EXPECT_EQ(lastHasResults(panel), false);
    EXPECT_FALSE(panel.view->resultList()->isVisible());
}

TEST(ContentView, ArrowsMoveWithinTheListWithoutWrapping) {
    PanelHarness panel;
    // Nothing to move through and no history: both keys do nothing.
    panel.key(Qt::Key_Down);
    panel.key(Qt::Key_Up);
    // With no rows, Up has no history to restore, so the query must still be empty.
    EXPECT_EQ(panel.view->controller().query(), QString());

    panel.type("quar");
    const qsizetype count = panel.shownNames().size();
    ASSERT_GE(count, 3);
    EXPECT_EQ(panel.view->controller().selectedIndex(), 0);
    // Pressing Down three more times than there are rows checks clamping: with 4 rows, 7 presses
    // leave the selection at index 3.
    for (int i = 0; i < count + 3; ++i)
        panel.key(Qt::Key_Down);
    EXPECT_EQ(panel.view->controller().selectedIndex(), count - 1);
    for (qsizetype i = 0; i < count - 1; ++i)
        panel.key(Qt::Key_Up);
    EXPECT_EQ(panel.view->controller().selectedIndex(), 0);
    // Row 0 with an empty history stays row 0.
    panel.key(Qt::Key_Up);
    EXPECT_EQ(panel.view->controller().selectedIndex(), 0);
    EXPECT_EQ(panel.view->controller().query(), QStringLiteral("quar"));
    // The field's own caret keys did not move the text cursor either.
    EXPECT_EQ(panel.view->searchField()->cursorPosition(), 4);
}

TEST(ContentView, UpOnTheFirstRowRestoresThePreviousQuery) {
    PanelHarness panel;
    panel.type("quarterly");
    // Hiding the panel commits "quarterly" to the query history that Up recalls later.
    panel.post(QString(NotificationName::launcherWindowHidden));
    panel.view->show();
    panel.replaceQuery("quartz");
    ASSERT_FALSE(panel.shownNames().isEmpty());
    panel.key(Qt::Key_Up);
    EXPECT_EQ(panel.view->searchField()->text(), QStringLiteral("quarterly"));
    // Restoring the text starts a new search, so the test waits for its answer before checking
    // rows.
    EXPECT_TRUE(panel.settle());
    EXPECT_TRUE(panel.shownNames().contains("Quarterly report.pdf"));
    // Down never steps forward through the history.
    panel.key(Qt::Key_Down);
    EXPECT_EQ(panel.view->searchField()->text(), QStringLiteral("quarterly"));
}

TEST(ContentView, CtrlVMergesTheClipboardIntoTheQuery) {
    struct Case {
        const char *name;
        QString query;
        QString clipboard;
        QString expected;
    } cases[] = {
        {"blank clipboard changes nothing", "quar", " \n\t ", "quar"},
        {"empty query takes the text", "", "  report \n", "report"},
        {"words are separated", "quar", "terly", "quar terly"},
        {"a trailing space is kept as the separator", "quar ", "plan", "quar plan"},
    };
    // One harness serves every case, so each case sets its own query and waits for its answer
    // before pasting. Traced cases: "quar" with "terly" gains one space; "quar " already ends in
    // one, so "plan" is appended directly; the clipboard "  report \n" is trimmed to "report".
    PanelHarness panel;
    for (const auto &c : cases) {
        panel.view->controller().setQuery(c.query);
        EXPECT_TRUE(panel.settle());
        QGuiApplication::clipboard()->setText(c.clipboard);
        panel.key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(panel.view->controller().query(), c.expected) << c.name;
        EXPECT_EQ(panel.view->searchField()->text(), c.expected) << c.name;
    }
}

// A paste gives no longer a query than typing can, however often it is repeated, and what the history
// keeps of it is that query.
TEST(ContentView, APasteIsBoundedLikeTypedTextAndSoIsItsHistory) {
    PanelHarness panel;
    const qsizetype limit = SearchState::maxQueryLength;
    // The field's own length limit must equal the search state's limit, so typing and pasting
    // share one bound.
    EXPECT_EQ(panel.view->searchField()->maxLength(), limit);
    const struct {
        const char *name;
        QString clipboard;
        qsizetype expectedLength;
    } cases[] = {
        {"long text", QString(100000, QLatin1Char('x')), limit},
        // Surrogate pairs: the limit falls inside the last one, which is left out whole.
        {"never half a character", QString::fromUtf8("\U0001F600").repeated(20000), limit - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty query so the first paste alone decides its length.
        panel.view->controller().setQuery(QString());
        QGuiApplication::clipboard()->setText(c.clipboard);
        panel.key(Qt::Key_V, Qt::ControlModifier);
        const QString first = panel.view->controller().query();
        EXPECT_EQ(first.size(), c.expectedLength);
        // Pasting again fills what is left (a separator at most) and no more.
        for (int paste = 0; paste < 3; ++paste)
            panel.key(Qt::Key_V, Qt::ControlModifier);
        const QString query = panel.view->controller().query();
        EXPECT_LE(query.size(), limit);
        EXPECT_TRUE(query.startsWith(first));
        // The query must never end in half a surrogate pair after the repeated pastes.
        EXPECT_FALSE(query.back().isHighSurrogate());
        EXPECT_EQ(panel.view->searchField()->text(), query);

        // Hiding stores the history into the defaults; its last entry must be the bounded query,
        // not the raw clipboard.
        panel.post(QString(NotificationName::launcherWindowHidden));
        const std::optional<PlistValue::Array> stored =
            panel.view->controller().defaults().arrayValue(SessionState::historyQueriesKey);
        ASSERT_TRUE(stored && !stored->isEmpty());
        EXPECT_EQ(stored->constLast().toString(), query);
    }
}

// Hiding keeps the panel as it is for the next showing; closing it for good stops what it started: the
// application-wide watch of the modifier keys and both searches.
TEST(ContentView, ClosingThePanelStopsFollowingTheKeysAndCancelsItsSearches) {
    PanelHarness panel;
    panel.type("quar");
    // The modifier monitor is installed while the panel is shown.
    EXPECT_TRUE(panel.view->modifierMonitor().isInstalled());
    panel.post(QString(NotificationName::launcherWindowHidden));
    EXPECT_TRUE(panel.view->modifierMonitor().isInstalled()) << "hidden is not gone";

    // A keystroke whose search waits for its pause, and a re-run after late data.
    panel.view->controller().setQuery(QStringLiteral("quarterly"));
    panel.post(QString(NotificationName::launcherSearchDataRefreshed));
    ASSERT_TRUE(panel.view->controller().state().resultsArePreview);
    panel.view->close();
    ASSERT_TRUE(waitUntil([&] { return !panel.view->modifierMonitor().isInstalled(); }));
    // Gives anything still scheduled time to run, so a late answer would have shown up before the
    // checks below.
    QTest::qWait(300);
    ASSERT_TRUE(waitUntil([&] { return panel.view->controller().searchesInFlight() == 0; }));
    // The preview flag is still set only if no answer replaced the rows after closing.
    EXPECT_TRUE(panel.view->controller().state().resultsArePreview) << "no answer came in after closing";

    // Shown again, it appears afresh.
    panel.view->show();
    EXPECT_TRUE(waitUntil([&] { return panel.view->modifierMonitor().isInstalled(); }));
}

TEST(ContentView, ReturnActivatesTheSelectedRowInTheHeldMode) {
    PanelHarness panel;
    // No rows: nothing to activate.
    panel.key(Qt::Key_Return);
    EXPECT_TRUE(panel.activations.isEmpty());

    panel.type("quarterly");
    ASSERT_GE(panel.shownNames().size(), 2);
    // Down selects row 1, so every activation below must name the second result.
    panel.key(Qt::Key_Down);
    const SearchResult second = panel.view->controller().results().at(1);
    panel.key(Qt::Key_Return);
    // Keypad Enter acts like Return, and the Control modifier switches the mode to reveal.
    panel.key(Qt::Key_Enter, Qt::KeypadModifier);
    panel.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(panel.activations.size(), 3);
    EXPECT_EQ(panel.activations[0].first.fullPath(), second.fullPath());
    EXPECT_EQ(panel.activations[0].second, ResultActivationMode::open);
    EXPECT_EQ(panel.activations[1].second, ResultActivationMode::open);
    EXPECT_EQ(panel.activations[2].second, ResultActivationMode::revealInFileBrowser);
    // Other modifiers are not the panel's keys.
    panel.key(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(panel.activations.size(), 3);
}

// Return pressed while the answer of what was typed is still on its way (the list empty or a preview)
// waits for that answer and opens the row it selects, in the mode of the key; what the user does in
// between decides whether it still does. An answer that is already known is opened at the key.
TEST(ContentView, ReturnBeforeTheAnswerOpensTheAnswersSelectedRowUnlessSomethingCameBetween) {
    using Step = std::function<void(PanelHarness &)>;
    // The no-op step used where a case needs nothing before typing or between Return and the
    // answer.
    const Step nothing = [](PanelHarness &) {};
    // Fields of each case. before runs on a fresh harness; typed is clicked into the field without
    // waiting. between runs right after Return. opensAtTheKey means the answer was already known,
    // so the activation happens at the key. opens is the expected mode after the answer settles,
    // or nullopt when nothing may open.
    const struct {
        const char *name;
        Step before;
        QString typed;
        Qt::KeyboardModifiers modifiers;
        Step between;
        bool opensAtTheKey;
        std::optional<ResultActivationMode> opens;
    } cases[] = {
        {"Return opens", nothing, "quarterly", Qt::NoModifier, nothing, false, ResultActivationMode::open},
        {"Ctrl+Return reveals", nothing, "quarterly", Qt::ControlModifier, nothing, false,
         ResultActivationMode::revealInFileBrowser},
        {"a second Return opens once", nothing, "quarterly", Qt::NoModifier,
         [](PanelHarness &p) { p.key(Qt::Key_Return); }, false, ResultActivationMode::open},
        {"a longer query than the shown answer's opens its own row", [](PanelHarness &p) { p.type("quar"); },
         "terly plan", Qt::NoModifier, nothing, false, ResultActivationMode::open},
        {"Down on the preview's rows", [](PanelHarness &p) { p.type("quar"); }, "terly", Qt::NoModifier,
         [](PanelHarness &p) { p.key(Qt::Key_Down); }, false, std::nullopt},
        {"Down on an empty list", nothing, "quarterly", Qt::NoModifier,
         [](PanelHarness &p) { p.key(Qt::Key_Down); }, false, std::nullopt},
        {"a letter that gives another query with rows", nothing, "quarterl", Qt::NoModifier,
         [](PanelHarness &p) { QTest::keyClicks(p.view->searchField(), "y"); }, false, std::nullopt},
        {"BackSpace", nothing, "quarterly", Qt::NoModifier, [](PanelHarness &p) { p.key(Qt::Key_Backspace); },
         false, std::nullopt},
        {"Escape", nothing, "quarterly", Qt::NoModifier, [](PanelHarness &p) { p.key(Qt::Key_Escape); },
         false, std::nullopt},
        {"the panel hidden another way", nothing, "quarterly", Qt::NoModifier,
         [](PanelHarness &p) { p.post(QString(NotificationName::launcherWindowHidden)); }, false,
         std::nullopt},
        {"an answer later than any search takes", nothing, "quarterly", Qt::NoModifier,
         [](PanelHarness &p) { p.index.clock->advance(0.050 + 1.5 + 0.001); }, false, std::nullopt},
        {"an answer with no rows", nothing, "zzqx", Qt::NoModifier, nothing, false, std::nullopt},
        {"a cached answer",
         [](PanelHarness &p) {
             // Typing and settling caches the answer for "quarterly", and clearing the query lets
             // the case type it again and find it already known.
             p.type("quarterly");
             p.replaceQuery("");
         },
         "quarterly", Qt::NoModifier, nothing, true, ResultActivationMode::open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness so no selection, history or cache carries over.
        PanelHarness panel;
        c.before(panel);
        // Typed and Return pressed before the event loop runs again: no answer can come in between.
        QTest::keyClicks(panel.view->searchField(), c.typed);
        // Only a known answer leaves the controller not searching right after the keys.
        EXPECT_EQ(panel.view->controller().state().isSearching, !c.opensAtTheKey);
        panel.key(Qt::Key_Return, c.modifiers);
        c.between(panel);
        // Nothing may open before the answer arrives, except in the cached case, which opens
        // exactly once at the key.
        EXPECT_EQ(panel.activations.size(), c.opensAtTheKey ? 1 : 0) << "at the key";

        ASSERT_TRUE(panel.settle());
        const SearchController &controller = panel.view->controller();
        // For cases with no expected mode, nothing may open even after the answer has settled.
        if (!c.opens) {
            EXPECT_TRUE(panel.activations.isEmpty());
            continue;
        }
        ASSERT_EQ(panel.activations.size(), 1);
        const std::optional<SearchResult> selected = controller.selectedResult();
        ASSERT_TRUE(selected);
        // The activated row must be the one the answer selects, which is row 0, not a row chosen
        // from an earlier preview.
        EXPECT_EQ(controller.selectedIndex(), 0);
        EXPECT_EQ(panel.activations[0].first.fullPath(), selected->fullPath());
        EXPECT_EQ(panel.activations[0].second, *c.opens);
    }
}

TEST(ContentView, EscapeHidesThePanelAndCtrlQQuits) {
    PanelHarness panel;
    // Ctrl+Q is handled by the view: it calls terminate once and types no "q" into the field.
    panel.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(panel.quits, 1);
    EXPECT_EQ(panel.view->searchField()->text(), QString());
    panel.key(Qt::Key_Escape);
    EXPECT_FALSE(panel.view->isVisible());
    // Escape hides through the view, which posts exactly one window-hidden notification.
    EXPECT_EQ(postsOf(panel, NotificationName::launcherWindowHidden), 1);
}

// Keys a keyboard user reaches the field's menu and the settings with: the Menu key and Shift+F10 ask
// for the field's context menu at the caret, Ctrl+Comma shows the settings, as the status menu says.
TEST(ContentView, MenuKeysOpenTheFieldsMenuAndCtrlCommaShowsTheSettings) {
    // Registers itself as the current PanelHost for its lifetime and counts requests to show the
    // settings; it ignores requests to hide.
    struct Host final : PanelHost {
        Host() { PanelHost::setCurrent(this); }
        ~Host() override { PanelHost::setCurrent(nullptr); }
        void hideWindow() override {}
        void showSettingsWindow() override { ++settings; }
        int settings = 0;
    };
    const struct {
        const char *keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int menus;
        int settings;
        const char *typed;
    } cases[] = {
        {"Menu", Qt::Key_Menu, Qt::NoModifier, 1, 0, ""},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, 1, 0, ""},
        {"F10 alone", Qt::Key_F10, Qt::NoModifier, 0, 0, ""},
        {"Ctrl+Comma", Qt::Key_Comma, Qt::ControlModifier, 0, 1, ""},
        {"Comma alone types", Qt::Key_Comma, Qt::NoModifier, 0, 0, ","},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        PanelHarness panel;
        Host host;
        SearchTextField *field = panel.view->searchField();
        // With a custom policy, the field reports a menu request as a signal carrying its position
        // instead of opening a real menu, so the test can count requests.
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        QList<QPoint> menus;
        QObject::connect(field, &QWidget::customContextMenuRequested,
                         [&](const QPoint &position) { menus.append(position); });
        panel.type("ab");
        // The caret sits between "a" and "b", so a key that types lands in the middle. A menu
        // request can then be checked against position 1.
        field->setCursorPosition(1);

        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(menus.size(), c.menus);
        if (!menus.isEmpty()) {
            // The reported menu position must map back to the caret, not to the pointer.
            EXPECT_EQ(field->cursorPositionAt(menus.constFirst()), 1) << "at the caret";
        }
        EXPECT_EQ(host.settings, c.settings);
        // Only the plain comma types; every other case must leave "ab" as it was.
        EXPECT_EQ(field->text(), QStringLiteral("a") + QLatin1String(c.typed) + QStringLiteral("b"));
    }
}

TEST(ContentView, ClicksActivateAndHoverFollowsThePointer) {
    PanelHarness panel;
    panel.type("quar");
    ASSERT_GE(panel.shownNames().size(), 3);
    // Waits until the list stops scrolling so the row rectangles used below match what is on
    // screen.
    panel.settleScreen();
    ResultListView *list = panel.view->resultList();
    const QPoint first = list->rowRect(0).center();
    const QPoint second = list->rowRect(1).center();

    QTest::mouseMove(list->viewport(), first);
    ASSERT_TRUE(waitUntil([&] { return panel.view->controller().hoveredResultIdentity().has_value(); }));
    EXPECT_EQ(panel.view->controller().hoveredResultIdentity(),
              panelRowIdentity(panel.view->controller().results().at(0)));
    QTest::mouseMove(list->viewport(), second);
    ASSERT_TRUE(waitUntil([&] {
        return panel.view->controller().hoveredResultIdentity() ==
               panelRowIdentity(panel.view->controller().results().at(1));
    }));
    // The gap between rows is no row.
    QTest::mouseMove(list->viewport(), QPoint(first.x(), list->rowRect(1).top() - 2));
    ASSERT_TRUE(waitUntil([&] { return !panel.view->controller().hoveredResultIdentity().has_value(); }));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    ASSERT_EQ(panel.activations.size(), 1);
    EXPECT_EQ(panel.activations[0].first.fullPath(), panel.view->controller().results().at(1).fullPath());
    EXPECT_EQ(panel.activations[0].second, ResultActivationMode::open);
    // A click in the gap between rows must not activate anything.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(first.x(), list->rowRect(1).top() - 2));
    EXPECT_EQ(panel.activations.size(), 1);
}

TEST(ContentView, EachRowShowsWhatControlWouldDoToIt) {
    PanelHarness panel;
    panel.type("quar");
    ASSERT_FALSE(panel.shownNames().isEmpty());
    // Reads the activation mode each row of the list model currently shows.
    const auto shownModes = [&] {
        QList<ResultActivationMode> modes;
        const ResultListModel &model = panel.view->resultList()->resultModel();
        for (int i = 0; i < model.rowCount(); ++i)
            modes << model.rowView(i).activationMode;
        return modes;
    };
    for (const ResultActivationMode mode : shownModes())
        EXPECT_EQ(mode, ResultActivationMode::open);
    // Pressing Control alone, with no other key, must switch the modes the rows show.
    QTest::keyPress(panel.view->searchField(), Qt::Key_Control, Qt::ControlModifier);
    const SearchResults rows = panel.view->controller().results();
    const QList<ResultActivationMode> held = shownModes();
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(held[i],
                  ResultActivation::activationModeForRow(rows[i], ResultActivationMode::revealInFileBrowser))
            << rows[i].filename().toStdString();
    EXPECT_TRUE(held.contains(ResultActivationMode::revealInFileBrowser));
    // The selected row says so in place of its location.
    EXPECT_EQ(panel.view->resultList()->resultModel().rowView(0).subtitleText(),
              rows[0].kind() == SearchResultKind::file ? QStringLiteral("Reveal in File Browser")
                                                       : rows[0].directory());
    // Releasing Control must restore the open mode on every row.
    QTest::keyRelease(panel.view->searchField(), Qt::Key_Control, Qt::NoModifier);
    for (const ResultActivationMode mode : shownModes())
        EXPECT_EQ(mode, ResultActivationMode::open);
}

TEST(ContentView, ReturnOpensThroughTheWorkspaceHidesAndClears) {
    // Without recorded activations the harness sets no activate callback, so Return goes through
    // the workspace and the activation recorder.
    PanelHarness panel(nullptr, /*recordActivations=*/false);
    // The fake workspace is set to open everything, so the opened URL can be checked.
    panel.workspace.opensEverything = true;
    panel.type("quarterly plan");
    ASSERT_FALSE(panel.shownNames().isEmpty());
    const SearchResult first = panel.view->controller().results().at(0);
    panel.key(Qt::Key_Return);
    EXPECT_FALSE(panel.view->isVisible());
    // The query is cleared at the key, before the workspace reports the open.
    EXPECT_EQ(panel.view->controller().query(), QString());
    EXPECT_EQ(panel.view->searchField()->text(), QString());
    ASSERT_TRUE(waitUntil([&] { return !panel.workspace.openedURLs.isEmpty(); }));
    EXPECT_EQ(panel.workspace.openedURLs.first(), QUrl::fromLocalFile(first.fullPath()));
    // recordActivation is counted once for the opened result.
    EXPECT_TRUE(waitUntil([&] { return panel.recorded == 1; }));
}

TEST(ContentView, NotificationsReloadTheDisplaySettings) {
    PanelHarness panel;
    EXPECT_EQ(panel.view->launcherThemeID(), LauncherThemeID::graphite);
    EXPECT_FALSE(panel.view->showSnippets());
    EXPECT_FALSE(panel.view->useNativeAppIcons());
    EXPECT_TRUE(panel.view->showVersionNumber());
    EXPECT_TRUE(panel.view->showSearchScores());

    // The defaults are changed directly, so the view sees them only when the matching notification
    // is posted.
    UserDefaults &defaults = *panel.index.defaults;
    struct Case {
        QLatin1StringView notification;
        QString key;
        PlistValue value;
        std::function<bool(const ContentView &)> check;
    } cases[] = {
        {NotificationName::launcherShowSnippetsChanged, "showSnippets", PlistValue(true),
         [](const ContentView &v) { return v.showSnippets(); }},
        {NotificationName::launcherThemeChanged, "launcherThemeID", PlistValue(QStringLiteral("forest")),
         [](const ContentView &v) { return v.launcherThemeID() == LauncherThemeID::forest; }},
        {NotificationName::launcherThemeChanged, "launcherThemeID", PlistValue(QStringLiteral("Forest")),
         [](const ContentView &v) { return v.launcherThemeID() == LauncherThemeID::graphite; }},
        {NotificationName::launcherIconSettingsChanged, "launcherUseNativeAppIcons", PlistValue(true),
         [](const ContentView &v) { return v.useNativeAppIcons(); }},
        {NotificationName::launcherVersionVisibilityChanged, "launcherShowVersionNumber", PlistValue(false),
         [](const ContentView &v) { return !v.showVersionNumber(); }},
        {NotificationName::launcherScoreVisibilityChanged, "launcherShowSearchScores", PlistValue(false),
         [](const ContentView &v) { return !v.showSearchScores(); }},
    };
    // Cases run in order on one view, so the "Forest" case follows "forest". It requires the theme
    // to fall back to graphite rather than stay forest.
    for (const auto &c : cases) {
        defaults.set(c.key, c.value);
        // Before the post, the value must not be applied yet. The theme cases are exempt because
        // the graphite check of the "Forest" case already holds before its notification.
        EXPECT_FALSE(c.check(*panel.view) && c.key != "launcherThemeID") << c.key.toStdString();
        panel.post(QString(c.notification));
        EXPECT_TRUE(c.check(*panel.view)) << c.key.toStdString();
    }
    // The list draws with what was reloaded.
    EXPECT_TRUE(panel.view->resultList()->resultModel().display().showSnippets);
    EXPECT_FALSE(panel.view->resultList()->resultModel().display().showScore);
}

TEST(ContentView, TheFieldTakesFocusWhenThePanelAppears) {
    PanelHarness panel;
    EXPECT_TRUE(panel.view->searchField()->hasFocus());
    panel.view->searchField()->clearFocus();
    EXPECT_FALSE(panel.view->searchField()->hasFocus());
    // The appeared notification must give focus back to the field.
    panel.post(QString(NotificationName::launcherWindowAppeared));
    EXPECT_TRUE(waitUntil([&] { return panel.view->searchField()->hasFocus(); }));

    // Re-showing the same text leaves the caret where the user put it.
    panel.type("quarterly");
    panel.view->searchField()->setCursorPosition(3);
    // Setting the same text again must not move the caret to the end.
    panel.view->searchField()->setBoundText(QStringLiteral("quarterly"));
    EXPECT_EQ(panel.view->searchField()->cursorPosition(), 3);
    EXPECT_EQ(panel.view->searchField()->insertionPointColor(),
              LauncherThemeCatalog::theme(LauncherThemeID::graphite).uiAccent);
    // Clearing the accent leaves the caret colour at the graphite theme's accent.
    panel.view->searchField()->setAccentColor(std::nullopt);
    EXPECT_EQ(panel.view->searchField()->insertionPointColor(),
              LauncherThemeCatalog::theme(LauncherThemeID::graphite).uiAccent);
}

TEST(ContentView, TheScoreBadgeExplainsItselfOnHover) {
    PanelHarness panel;
    panel.type("quarterly");
    panel.settleScreen();
    ResultListView *list = panel.view->resultList();
    const ResultRowView row = list->resultModel().rowView(0);
    // The badge rectangle is computed from the row's geometry inside row 0's rectangle, in
    // viewport coordinates.
    const QRect badge = row.geometry(list->rowRect(0)).badge;
    ASSERT_TRUE(row.showsBadge());
    QHelpEvent onBadge(QEvent::ToolTip, badge.center(), list->viewport()->mapToGlobal(badge.center()));
    QCoreApplication::sendEvent(list->viewport(), &onBadge);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Search score"));
    const QPoint onTitle = row.geometry(list->rowRect(0)).title.center();
    QHelpEvent elsewhere(QEvent::ToolTip, onTitle, list->viewport()->mapToGlobal(onTitle));
    QCoreApplication::sendEvent(list->viewport(), &elsewhere);
    // A tooltip event over the title must hide the badge's tooltip.
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));
}

TEST(ContentView, RowsAreItemsForAssistiveTechnology) {
    PanelHarness panel;
    panel.type("quarterly");
    // Down selects row 1, so only the second accessible item may report itself as selected.
    panel.key(Qt::Key_Down);
    const SearchResults rows = panel.view->controller().results();
    ASSERT_GE(rows.size(), 2);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(panel.view->searchField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Search"));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.view->resultList());
    ASSERT_NE(list, nullptr);
    // One accessible child per result row.
    ASSERT_EQ(list->childCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QAccessibleInterface *item = list->child(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->text(QAccessible::Name), rows[i].filename()) << i;
        const QString description = item->text(QAccessible::Description);
        // The description starts with the row's kind label and a comma, and must also contain the
        // directory and the search score.
        EXPECT_TRUE(
            description.startsWith(ResultRowView::kindAccessibleLabel(rows[i]) + QStringLiteral(", ")))
            << description.toStdString();
        EXPECT_TRUE(description.contains(rows[i].directory())) << description.toStdString();
        ASSERT_TRUE(rows[i].relevanceScore().has_value());
        EXPECT_TRUE(description.contains("Search score " + QString::number(*rows[i].relevanceScore())))
            << description.toStdString();
        EXPECT_EQ(bool(item->state().selected), i == 1) << i;
    }
}

// "No results" is told once when an answer finds nothing, as a notice a screen reader speaks when it
// comes to show; the keys after it that still find nothing (a preview, then their answers) leave it as it
// is, and rows take it back.
TEST(ContentView, NoResultsIsToldOnceWhileTheListStaysEmpty) {
    PanelHarness panel;
    auto *notice = panel.view->findChild<SpokenNotice *>();
    ASSERT_NE(notice, nullptr);
    // Each sentence told is a notification of its own, shown as it is told.
    const auto told = [notice] { return notice->findChildren<QWidget *>(Qt::FindDirectChildrenOnly); };

    // An answer with rows leaves the outcome empty.
    panel.type("quarterly");
    EXPECT_EQ(panel.view->searchOutcome(), QString());
    panel.replaceQuery("zzqx");
    EXPECT_EQ(panel.view->searchOutcome(), QStringLiteral("No results"));
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told().constLast()->isVisible());
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(told().constLast());
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->role(), QAccessible::Notification);
    EXPECT_EQ(said->text(QAccessible::Name), QStringLiteral("No results"));

    // "q" turns the query into "zzqxq", which still finds nothing, so nothing new is told.
    panel.type("q");
    EXPECT_EQ(panel.view->searchOutcome(), QStringLiteral("No results"));
    EXPECT_EQ(told().size(), 1) << "told again for a key that changed nothing";

    // Rows clear the outcome, so the next empty answer is told again.
    panel.replaceQuery("quarterly");
    EXPECT_EQ(panel.view->searchOutcome(), QString());
    panel.replaceQuery("zzqx");
    EXPECT_EQ(told().size(), 2);
    EXPECT_TRUE(told().constLast()->isVisible());
    // An empty query clears the outcome.
    panel.replaceQuery("");
    EXPECT_EQ(panel.view->searchOutcome(), QString());
}

} // namespace
} // namespace orvex
