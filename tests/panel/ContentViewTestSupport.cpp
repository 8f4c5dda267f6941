/*
 * Builds a test panel over a small seeded index: five files under Documents plus a folder, with a
 * database manager that also searches folders there. The real ContentView is then created with an
 * environment whose callbacks count activations, recorded opens and quits. The harness observes
 * two notifications so tests can inspect what was posted. Its helpers type, press keys and post
 * notifications, and settle waits until the controller holds a final answer. The view is destroyed
 * before the notification observers are removed.
 */
#include "ContentViewTestSupport.h"

#include "panel/PanelNotifications.h"
#include "panel/ResultListView.h"
#include "panel/SearchTextField.h"
#include "search/LauncherNotifications.h"
#include "search/PersistentQueryResultCacheStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orvex::test {

namespace {

// Seed files: three match "quar" by name, one mentions "quarterly" only in its text and has markup
// in its name, and one matches neither.
QList<IndexedFile> indexedFiles() {
    const QString documents = homePath() + QStringLiteral("/Documents");
    return {
        {101, "Quarterly report.pdf", documents, 5, 1, {}, "The quarterly numbers grew in every region."},
        {102, "Quarterly plan.txt", documents, 3, 2, {}, "Plan for the next quarterly review and budget."},
        {103, "Quartz notes.md", documents + "/Notes", 1, 3, {}, "Quartz crystals keep time in watches."},
        {104, "Budget <b>draft</b>.txt", documents, 0, 4, {}, "Budget with the quarterly totals."},
        {105, "Recipes.txt", documents, 0, 5, {}, "Bread, soup and salad."},
    };
}

} // namespace

PanelHarness::PanelHarness(const std::function<void(UserDefaults &)> &settings, bool recordActivations) {
    index.createIndex(indexedFiles());
    // A directory under the folder search root set below, so folder search has a folder to find.
    makeDirectory(homePath() + QStringLiteral("/Documents/Quarterly archive"));
    DatabaseManagerConfiguration configuration = index.configuration();
    configuration.folderSearchRoots = {homePath() + QStringLiteral("/Documents")};
    manager = index.makeManager(configuration);
    // Settings are applied before the view is built, so the view reads them when it starts.
    if (settings)
        settings(*index.defaults);

    // Observers are added before the view exists, so notifications posted while it is built and
    // shown are recorded.
    for (const QLatin1StringView name :
         {NotificationName::launcherResultsVisibilityChanged, NotificationName::launcherWindowHidden}) {
        observers_.append(center.addObserver(
            QString(name), [this](const Notification &note) { notifications.append(note); }));
    }

    ContentViewEnvironment environment;
    environment.search.defaults = index.defaults.get();
    environment.search.notificationCenter = &center;
    environment.search.clock = index.clock;
    DatabaseManager *core = manager.get();
    // Captures the raw manager pointer; the destructor resets the view first, so the manager
    // outlives the view.
    environment.search.search = [core](const QString &query, bool allowPersistent) {
        return core->search(query, allowPersistent);
    };
    environment.search.persistentQueryCacheStore = PersistentQueryResultCacheStoreRegistry::store(
        SearchState::persistentQueryCacheStoreKey, *index.defaults);
    // Without this callback the view activates through the workspace and the activation recorder.
    if (recordActivations) {
        environment.activate = [this](const SearchResult &result, ResultActivationMode mode) {
            activations.append({result, mode});
        };
    }
    environment.activation.recordActivation = [this](const SearchResult &) { ++recorded; };
    environment.terminate = [this] { ++quits; };
    environment.version =
        AppVersionInfo{"1.4.2", "abc123def456", QDateTime::fromSecsSinceEpoch(1709640000, QTimeZone::utc())};
    // An answer's outcome is said as soon as it is in: the keys here come all at once.
    environment.noResultsDelay = std::chrono::milliseconds(0);
    view = std::make_unique<ContentView>(workspace, std::move(environment));
    view->resize(720, 460);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get(), 5000));
    view->activateWindow();
    // Construction succeeds only once the window is exposed and the field holds focus, which the
    // key tests need.
    EXPECT_TRUE(waitUntil([&] { return view->searchField()->hasFocus(); }));
}

PanelHarness::~PanelHarness() {
    // The view goes first, while the center and the manager it uses still exist.
    view.reset();
    for (const auto token : observers_)
        center.removeObserver(token);
}

// True once no search is in flight, none is pending, and the rows are no preview; the shown rows
// are then the final answer.
bool PanelHarness::settle() {
    return waitUntil([&] {
        const SearchController &c = view->controller();
        return c.searchesInFlight() == 0 && !c.state().isSearching && !c.state().resultsArePreview;
    });
}

void PanelHarness::type(const QString &text) {
    QTest::keyClicks(view->searchField(), text);
    EXPECT_TRUE(settle()) << text.toStdString();
}

// Selecting all makes the next input replace the text. An empty replacement needs Backspace
// because typing nothing sends no key.
void PanelHarness::replaceQuery(const QString &text) {
    view->searchField()->selectAll();
    if (text.isEmpty()) {
        key(Qt::Key_Backspace);
        EXPECT_TRUE(settle());
    } else {
        type(text);
    }
}

void PanelHarness::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(view->searchField(), key, modifiers);
}

void PanelHarness::post(const QString &name) {
    center.post(name);
}

QStringList PanelHarness::shownNames() const {
    QStringList names;
    for (const SearchResult &row : view->controller().results())
        names << row.filename();
    return names;
}

void PanelHarness::settleScreen() {
    // Waits until the list stops scrolling, then processes pending events so geometry and painting
    // are current.
    waitUntil([&] { return !view->resultList()->isScrolling(); });
    QCoreApplication::processEvents();
}

QImage PanelHarness::grab() {
    settleScreen();
    return view->grab().toImage();
}

} // namespace orvex::test
