// The keystroke road: instant answers, the debounce, the worker search and the answers it installs.
#include "SearchControllerTestSupport.h"

#include "search/LauncherNotifications.h"
#include "search/LauncherSettingsStores.h"
#include "search/SearchRankingSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace orvex::test::panelmodel {
namespace {

using namespace std::chrono_literals;

// Tests the search controller through a ControllerHarness that bundles a fake search core, a
// manual timer, a clock, a persistent result store, settings defaults and a notification center.
// Each test types with setQuery, advances the fake timer past the pause and calls settle to wait
// for worker answers. It then checks the shown rows, the preview and searching flags, the
// selection and the incremental cache. currentRankingKey builds a persistent-store key from the
// normalized query, a bar, and the cacheKey of the ranking settings loaded from the harness
// defaults, so a stored hit counts as final only under the current rules.
QString currentRankingKey(ControllerHarness &h, const QString &normalizedQuery) {
    return normalizedQuery + QLatin1Char('|') + SearchRankingSettingsStore(h.defaults).load().cacheKey();
}

// One instant-answer scenario: setUp primes the harness, typed goes to setQuery, and the three
// expected fields are checked at once, before the debounce fires.
struct InstantAnswerCase {
    const char *name;
    // May itself type and settle, so its searches happen before the test counts calls.
    std::function<void(ControllerHarness &)> setUp;
    QString typed;
    QStringList expectedNames;
    bool expectedPreview;
    bool expectedSearching;
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const InstantAnswerCase &c, std::ostream *os) {
    *os << c.name;
}

class InstantAnswerTest : public ::testing::TestWithParam<InstantAnswerCase> {};

TEST_P(InstantAnswerTest, ShowsItsListWithItsPreviewFlagThenAsksTheCore) {
    const InstantAnswerCase &c = GetParam();
    ControllerHarness h;
    c.setUp(h);
    // Counted after setUp, because setUp may already have asked the core, as with typeAndSettle.
    const qsizetype callsBefore = h.search.calls().size();

    h.controller->setQuery(c.typed);

    EXPECT_EQ(h.shownNames(), c.expectedNames);
    EXPECT_EQ(h.controller->state().resultsArePreview, c.expectedPreview);
    EXPECT_EQ(h.controller->state().isSearching, c.expectedSearching);
    // Whatever the instant answer was, even a final one, the core is not asked until the pause
    // ends.
    EXPECT_EQ(h.search.calls().size(), callsBefore) << "nothing is asked before the pause";

    // Then the core is asked once, with the trimmed text in its own letter case.
    h.timer->advance(std::chrono::milliseconds(h.controller->searchDebounceMilliseconds()));
    // settle waits for the worker's answer to be installed, so the call list and flags below are
    // final.
    ASSERT_TRUE(h.settle());
    const QList<FakeSearch::Call> calls = h.search.calls();
    ASSERT_EQ(calls.size(), callsBefore + 1);
    // For "Chrome " the core gets "Chrome": the trailing space is trimmed but the capital stays,
    // although cache keys use the lowercased form.
    EXPECT_EQ(calls.constLast().query, c.typed.trimmed());
    // Typed searches may use the persistent cache; the re-runs after late data tested below may
    // not.
    EXPECT_TRUE(calls.constLast().allowPersistentQueryCache);
    // A preview shown at once is replaced by the core's answer, which is never a preview.
    EXPECT_FALSE(h.controller->state().resultsArePreview);
}

INSTANTIATE_TEST_SUITE_P(
    SearchController, InstantAnswerTest,
    ::testing::Values(
        InstantAnswerCase{"IncrementalHitIsFinal",
                          [](ControllerHarness &h) {
                              // Caches the answer under "chrome", which "Chrome " normalizes to,
                              // so the later keystroke finds an exact incremental hit.
                              h.search.answer(QStringLiteral("chrome"), {fileRow(QStringLiteral("Chrome"))});
                              h.typeAndSettle(QStringLiteral("chrome"));
                              // Moves to text that "Chrome " does not extend, so the instant
                              // answer can only come from the cache, not from filtering the
                              // current rows.
                              h.controller->setQuery(QStringLiteral("zzz"));
                          },
                          QStringLiteral("Chrome "),
                          {QStringLiteral("Chrome")},
                          false,
                          false},
        InstantAnswerCase{"PersistentHitUnderTheseRulesIsFinal",
                          [](ControllerHarness &h) {
                              // Stored under the key the current ranking rules produce, so
                              // "Report", normalized to "report", is a final answer and no search
                              // is marked as running.
                              h.store->storeResults({fileRow(QStringLiteral("Report.pdf"))},
                                                    currentRankingKey(h, QStringLiteral("report")),
                                                    h.clock->now());
                          },
                          QStringLiteral("Report"),
                          {QStringLiteral("Report.pdf")},
                          false,
                          false},
        InstantAnswerCase{"PersistentHitUnderOtherRulesIsAPreview",
                          [](ControllerHarness &h) {
                              // The stored rows match the query but not the current rules' cache
                              // key, so they show only as a preview while the core is asked again.
                              h.store->storeResults({fileRow(QStringLiteral("Report.pdf"))},
                                                    QStringLiteral("report|other-rules"), h.clock->now());
                          },
                          QStringLiteral("report"),
                          {QStringLiteral("Report.pdf")},
                          true,
                          true},
        InstantAnswerCase{"LongestCachedPrefixFilteredIsAPreview",
                          [](ControllerHarness &h) {
                              // "chr" has no entry of its own; the longest cached prefix is "ch",
                              // and filtering its rows by "chr" keeps Chrome and drops Chess.
                              h.search.answer(QStringLiteral("ch"), {fileRow(QStringLiteral("Chess")),
                                                                     fileRow(QStringLiteral("Chrome"))});
                              h.typeAndSettle(QStringLiteral("ch"));
                              h.controller->setQuery(QStringLiteral("zzz"));
                          },
                          QStringLiteral("chr"),
                          {QStringLiteral("Chrome")},
                          true,
                          true},
        InstantAnswerCase{"ShownRowsFilteredWhenTheQueryGrowsAreAPreview",
                          [](ControllerHarness &h) {
                              // Rows stored under other rules show for "do" as a preview; typing
                              // "doc" then filters those shown rows, keeping Docs and dropping
                              // Downloads.
                              h.store->storeResults(
                                  {fileRow(QStringLiteral("Docs"), QStringLiteral("/d")),
                                   fileRow(QStringLiteral("Downloads"), QStringLiteral("/d"))},
                                  QStringLiteral("do|other-rules"), h.clock->now());
                              h.controller->setQuery(QStringLiteral("do"));
                          },
                          QStringLiteral("doc"),
                          {QStringLiteral("Docs")},
                          true,
                          true},
        // The search core matches names in one Unicode form: so does the preview.
        InstantAnswerCase{"ADecomposedNameStaysInThePreview",
                          [](ControllerHarness &h) {
                              h.search.answer(QStringLiteral("caf"),
                                              {fileRow(QStringLiteral("Cafe\u0301 menu.pdf")),
                                               fileRow(QStringLiteral("Cafeteria.txt"))});
                              h.typeAndSettle(QStringLiteral("caf"));
                              h.controller->setQuery(QStringLiteral("zzz"));
                          },
                          QStringLiteral("Caf\u00e9"),
                          {QStringLiteral("Cafe\u0301 menu.pdf")},
                          true,
                          true},
        // Kept rows belong to another query: shown, but marked so that nothing caches them for this one.
        InstantAnswerCase{"NothingKnownKeepsTheRowsAsAPreview",
                          [](ControllerHarness &h) {
                              // "beta" is not cached, has no cached prefix and does not extend
                              // "alpha", so the Alpha rows stay on screen, marked as a preview.
                              h.search.answer(QStringLiteral("alpha"), {fileRow(QStringLiteral("Alpha"))});
                              h.typeAndSettle(QStringLiteral("alpha"));
                          },
                          QStringLiteral("beta"),
                          {QStringLiteral("Alpha")},
                          true,
                          true}),
    [](const ::testing::TestParamInfo<InstantAnswerCase> &info) { return std::string(info.param.name); });

// A query of only whitespace trims to empty, so it clears everything at once instead of waiting
// for the pause.
TEST(SearchController, BlankQueryEmptiesTheListAtOnceAndStartsNoSearch) {
    ControllerHarness h;
    h.search.answer(QStringLiteral("alpha"), {fileRow(QStringLiteral("Alpha"))});
    h.typeAndSettle(QStringLiteral("alpha"));

    // Space, newline and tab together show that every kind of whitespace is trimmed, not only
    // spaces.
    h.controller->setQuery(QStringLiteral(" \n\t"));

    EXPECT_TRUE(h.controller->results().isEmpty());
    EXPECT_EQ(h.controller->selectedIndex(), std::nullopt);
    EXPECT_FALSE(h.controller->state().resultsArePreview);
    EXPECT_FALSE(h.controller->state().isSearching);
    // No debounce is armed, so no search for the blank text will ever start.
    EXPECT_FALSE(h.timer->isPending());
    // Clearing the last typed text stops the next keystroke from being treated as growing "alpha".
    EXPECT_EQ(h.controller->state().lastTypedNormalizedQuery, QString());

    // A single letter next has no earlier text to extend, so the empty list stays until the answer.
    h.controller->setQuery(QStringLiteral("a"));
    // The cleared list is not refilled with Alpha rows, unlike the kept-rows preview in the
    // parameterized cases.
    EXPECT_TRUE(h.controller->results().isEmpty());
    EXPECT_TRUE(h.controller->state().isSearching);
}

// Rows are stored with scores 5 and 777 under the current rules' key, so the hit is exact and
// final.
TEST(SearchController, ExactPersistentHitKeepsTheScoresStoredWithIt) {
    ControllerHarness h;
    h.store->storeResults({fileRow(QStringLiteral("Low"), QStringLiteral("/d"), 5),
                           fileRow(QStringLiteral("High"), QStringLiteral("/d"), 777)},
                          currentRankingKey(h, QStringLiteral("report")), h.clock->now());

    h.controller->setQuery(QStringLiteral("report"));

    // Shown highest score first, High (777) before Low (5), although Low was stored first, so the
    // stored scores decide the order.
    ASSERT_EQ(h.shownNames(), (QStringList{QStringLiteral("High"), QStringLiteral("Low")}));
    EXPECT_EQ(h.controller->results().first().relevanceScore(), 777);
    // An exact persistent hit is also copied into the incremental cache under the normalized
    // query.
    EXPECT_TRUE(h.controller->incrementalSearchResultCache().entries().contains(QStringLiteral("report")));
}

// Each keystroke comes 1 ms before the pause would end, so every setQuery must restart the timer;
// otherwise the second keystroke, well past one pause in total, would already fire.
TEST(SearchController, TenKeystrokesWithinThePauseGiveOneSearch) {
    ControllerHarness h;
    const QString word = QStringLiteral("Abcdefghij");
    for (qsizetype length = 1; length <= word.size(); ++length) {
        h.controller->setQuery(word.left(length));
        h.timer->advance(std::chrono::milliseconds(h.controller->searchDebounceMilliseconds() - 1));
    }
    // Ten keystrokes have come and gone and the core has still not been asked.
    EXPECT_TRUE(h.search.calls().isEmpty());

    // The last millisecond ends the pause that the tenth keystroke started.
    h.timer->advance(1ms);
    ASSERT_TRUE(h.settle());
    const QList<FakeSearch::Call> calls = h.search.calls();
    ASSERT_EQ(calls.size(), 1);
    // Only the final text is searched, with its capital A kept.
    EXPECT_EQ(calls.first().query, word);
}

// Stored values are forced into 10..500 ms: 0 and 9 become 10, 50 and 500 stay, and 1000 becomes
// 500.
TEST(SearchController, PauseIsTheStoredSettingClampedTo10To500Milliseconds) {
    const struct {
        qint64 stored;
        qint64 expected;
    } cases[] = {{0, 10}, {9, 10}, {50, 50}, {500, 500}, {1000, 500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ControllerHarness h;
        h.defaults.set(QStringLiteral("launcherSearchDebounceMilliseconds"), c.stored);
        // The controller reads the setting again when this notification is posted; changing the
        // defaults alone is not enough.
        h.center.post(NotificationName::launcherSearchDebounceChanged);
        ASSERT_EQ(h.controller->searchDebounceMilliseconds(), c.expected);

        h.controller->setQuery(QStringLiteral("x"));
        // lastDelay records the delay the fake timer was armed with, so the clamped value is what
        // actually times the pause.
        EXPECT_EQ(h.timer->lastDelay, std::chrono::milliseconds(c.expected));
        // One millisecond short of the clamped pause nothing is searched; the last millisecond
        // starts the search.
        h.timer->advance(std::chrono::milliseconds(c.expected - 1));
        EXPECT_TRUE(h.search.calls().isEmpty());
        h.timer->advance(1ms);
        EXPECT_TRUE(h.search.waitForCall(QStringLiteral("x")));
    }
}

// After a new list is applied, the selection moves to the row with the same identity, or falls
// back to the first row, or to none if the list is empty.
TEST(SearchController, SelectionFollowsTheRowIdentityAcrossAnAppliedList) {
    const SearchResult a = fileRow(QStringLiteral("a"));
    const SearchResult b = fileRow(QStringLiteral("b"));
    const SearchResult c = fileRow(QStringLiteral("c"));
    const SearchResult bInOtherCase = fileRow(QStringLiteral("B"));
    // The two tab rows differ in URL but share the key "tab-key", so they count as the same row.
    const SearchResult tabOne =
        actionRow(QStringLiteral("Tab"), SearchResultAction::focusBrowserTab,
                  QStringLiteral("https://one.example/"), std::nullopt, QStringLiteral("tab-key"));
    const SearchResult tabMoved =
        actionRow(QStringLiteral("Tab"), SearchResultAction::focusBrowserTab,
                  QStringLiteral("https://two.example/"), std::nullopt, QStringLiteral("tab-key"));
    const struct {
        const char *name;
        SearchResults before;
        qsizetype selected;
        SearchResults after;
        std::optional<qsizetype> expected;
    } cases[] = {
        {"row moves down", {a, b, c}, 1, {c, a, b}, 2},
        {"row gone", {a, b, c}, 1, {c, a}, 0},
        {"identity is exact text", {a, b}, 1, {a, bInOtherCase}, 0},
        {"action rows follow their usage key", {a, tabOne}, 1, {tabMoved, a}, 0},
        {"empty list", {a, b}, 1, {}, std::nullopt},
        {"selection outside the old list", {a, b}, 5, {b, a}, 0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        ControllerHarness h;
        // The first list and selection are set up directly, with no query or search involved.
        h.controller->applySearchResults(t.before, false, false);
        h.controller->setSelectedIndex(t.selected);
        // A hover is set before each apply to show that applying a list clears it.
        h.controller->setHoveredResultIdentity(QStringLiteral("/somewhere"));

        h.controller->applySearchResults(t.after, true, false);

        EXPECT_EQ(h.controller->selectedIndex(), t.expected);
        // Whatever happens to the selection, the hover is cleared by every applied list.
        EXPECT_EQ(h.controller->hoveredResultIdentity(), std::nullopt);
    }
}

// Return takes the row that is selected: unless the user moved the selection during this query, that is
// the best match of the newest answer, whatever was selected in an earlier query's list.
TEST(SearchController, ASelectionTheUserNeverMovedIsTheFirstRowOfEveryNewAnswer) {
    // Scores are arranged so that the first row changes from answer to answer: Velox File Manager
    // at 990 for "f", at 900 above 10 for "fi" and "fil", and File Manager Settings at 950 first
    // for "file".
    const QString dir = QStringLiteral("/apps");
    const SearchResult manager = fileRow(QStringLiteral("Velox File Manager"), dir, 900);
    const SearchResult settings = fileRow(QStringLiteral("File Manager Settings"), dir, 950);
    const struct {
        const char *name;
        // Cached answers the keystrokes find at once (an activation's promoted rows, say).
        QHash<QString, SearchResults> cached;
    } cases[] = {
        {"answers of the search core", {}},
        {"an exact cached answer", {{QStringLiteral("file"), {settings, manager}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.search.answer(QStringLiteral("velox"), {manager});
        h.search.answer(QStringLiteral("f"),
                        {fileRow(QStringLiteral("Velox File Manager"), dir, 990), settings});
        h.search.answer(QStringLiteral("fi"),
                        {manager, fileRow(QStringLiteral("File Manager Settings"), dir, 10)});
        h.search.answer(QStringLiteral("fil"),
                        {manager, fileRow(QStringLiteral("File Manager Settings"), dir, 10)});
        h.search.answer(QStringLiteral("file"), {settings, manager});
        // Stored in the incremental cache before any typing, so "file" is answered at once in the
        // second case.
        for (auto entry = c.cached.cbegin(); entry != c.cached.cend(); ++entry)
            h.controller->incrementalSearchResultCache().store(entry.value(), entry.key());

        h.typeAndSettle(QStringLiteral("velox"));
        // Before the new query, the first row of the "velox" answer is selected, without the user
        // moving it.
        ASSERT_EQ(h.controller->selectedResult()->filename(), manager.filename());
        for (const QString &typed :
             {QStringLiteral("f"), QStringLiteral("fi"), QStringLiteral("fil"), QStringLiteral("file")}) {
            SCOPED_TRACE(typed.toStdString());
            h.controller->setQuery(typed);
            // The instant list, preview or cached, selects its first row at once, or nothing if it
            // is empty.
            EXPECT_EQ(h.controller->selectedIndex(),
                      h.controller->results().isEmpty() ? std::nullopt : std::optional<qsizetype>(0))
                << "at once";
            h.timer->advance(std::chrono::milliseconds(h.controller->searchDebounceMilliseconds()));
            ASSERT_TRUE(h.settle());
            // The core's answer also selects its first row, even when that row moved, as with "f"
            // to "fi".
            EXPECT_EQ(h.controller->selectedIndex(), 0) << "after the answer";
        }
        // Ends on the first row of the "file" answer, not on the manager row that was first in
        // every earlier list.
        EXPECT_EQ(h.controller->selectedResult()->filename(), settings.filename());
    }
}

// What the user chose stays chosen while the query stays, through every later answer to it; any other
// selection is the first row of each list applied, a refresh of the same answer included.
TEST(SearchController, AChosenRowKeepsItsIdentityForTheSameQueryAndEveryOtherAnswerSelectsItsFirstRow) {
    // Alpha 300, Beta 200 and Gamma 100 give the first answer for "al" in that order; the Top and
    // Low variants change the order in later answers.
    const QString dir = QStringLiteral("/d");
    const SearchResult a = fileRow(QStringLiteral("Alpha"), dir, 300);
    const SearchResult b = fileRow(QStringLiteral("Beta"), dir, 200);
    const SearchResult c = fileRow(QStringLiteral("Gamma"), dir, 100);
    const SearchResult aLow = fileRow(QStringLiteral("Alpha"), dir, 50);
    const SearchResult bTop = fileRow(QStringLiteral("Beta"), dir, 900);
    const SearchResult cTop = fileRow(QStringLiteral("Gamma"), dir, 900);
    const struct {
        const char *name;
        // Down presses in the answer for "al".
        int downs;
        // What happens next, and the row expected to be selected afterwards.
        std::function<void(ControllerHarness &)> then;
        QString expected;
    } cases[] = {
        {"late data for the same query keeps the chosen row", 1,
         [&](ControllerHarness &h) {
             // The late-data re-run for "al" ranks Gamma first, yet Beta, chosen with one Down
             // press, stays selected.
             h.search.answer(QStringLiteral("al"), {cTop, aLow, b}, false);
             h.center.post(NotificationName::launcherSearchDataRefreshed);
         },
         QStringLiteral("Beta")},
        {"late data that ranks another row first selects it", 0,
         [&](ControllerHarness &h) {
             // With no Down press nothing was chosen, so the refreshed answer's first row, Beta at
             // 900, is selected.
             h.search.answer(QStringLiteral("al"), {bTop, a}, false);
             h.center.post(NotificationName::launcherSearchDataRefreshed);
         },
         QStringLiteral("Beta")},
        {"a trailing space is the same query", 1,
         [&](ControllerHarness &h) {
             h.search.answer(QStringLiteral("al"), {c, a, b});
             // "al " normalizes to "al", so the chosen Beta survives although the answer now lists
             // Gamma first.
             h.typeAndSettle(QStringLiteral("al "));
         },
         QStringLiteral("Beta")},
        {"a longer query selects its own first row", 1,
         [&](ControllerHarness &h) {
             h.search.answer(QStringLiteral("alp"), {cTop, a, b});
             // A different query drops the choice: Gamma, first in the "alp" answer, is selected.
             h.typeAndSettle(QStringLiteral("alp"));
         },
         QStringLiteral("Gamma")},
        // The cached answer shown at once selects its first row; the search core's answer to the same
        // query, ranked afresh, then selects its own.
        {"typing back to the query is a new search", 1,
         [&](ControllerHarness &h) {
             h.search.answer(QStringLiteral("alp"), {a, b});
             h.typeAndSettle(QStringLiteral("alp"));
             // Going back to "al" counts as a new query, so the earlier Down press no longer
             // applies and the fresh answer's first row, Gamma, wins.
             h.search.answer(QStringLiteral("al"), {cTop, a, b});
             h.typeAndSettle(QStringLiteral("al"));
         },
         QStringLiteral("Gamma")},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        ControllerHarness h;
        h.search.answer(QStringLiteral("al"), {a, b, c});
        h.typeAndSettle(QStringLiteral("al"));
        // false moves the selection down one row, so one press picks Beta from Alpha, Beta, Gamma.
        for (int press = 0; press < t.downs; ++press)
            h.controller->moveSelection(false);

        t.then(h);
        // settle covers both the refresh re-run and typeAndSettle cases before the selection is
        // read.
        ASSERT_TRUE(h.settle());

        ASSERT_TRUE(h.controller->selectedResult());
        EXPECT_EQ(h.controller->selectedResult()->filename(), t.expected)
            << h.shownNames().join(',').toStdString();
    }
}

// The two "notes.txt" rows differ only in the letter case of name and folder and collapse into
// one, unlike selection identity above, which compares exact text.
TEST(SearchController, AppliedRowsAreDeduplicatedAndRowsWithoutAScoreAreScoredForTheQuery) {
    ControllerHarness h;
    h.search.answer(QStringLiteral("notes"),
                    {fileRow(QStringLiteral("Kept score"), QStringLiteral("/d"), 5),
                     fileRow(QStringLiteral("notes.txt"), QStringLiteral("/d"), std::nullopt),
                     fileRow(QStringLiteral("NOTES.TXT"), QStringLiteral("/D"), std::nullopt)});

    h.typeAndSettle(QStringLiteral("notes"));

    const SearchResults shown = h.controller->results();
    // The merged row, with no score of its own, is scored against "notes" and goes above the row
    // that kept its score of 5.
    ASSERT_EQ(filenames(shown), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("Kept score")}));
    EXPECT_GT(shown.first().relevanceScore().value_or(0), 5) << "scored against the query";
    EXPECT_EQ(shown.last().relevanceScore(), 5);
}

// ---- Return before the answer ----

// A Return held for the answer of what was typed acts on that answer alone, on the row it selects, once.
TEST(SearchController, AHeldReturnActsOnceOnTheSelectedRowOfItsOwnQuerysAnswer) {
    // Docs 300, Dockyard 250 and Dock 200 make the order of the "doc" answer depend on which rows
    // it holds.
    const QString dir = QStringLiteral("/d");
    const SearchResult docs = fileRow(QStringLiteral("Docs"), dir, 300);
    const SearchResult dock = fileRow(QStringLiteral("Dock"), dir, 200);
    const SearchResult dockyard = fileRow(QStringLiteral("Dockyard"), dir, 250);
    using Step = std::function<void(ControllerHarness &)>;
    const struct {
        const char *name;
        // From the shown answer for "do" (Docs, Dock) on; the answer for "doc" is held back.
        Step beforeReturn;
        Step afterReturn;
        SearchResults answer;
        // The row opened and how; none: nothing opens.
        std::optional<QString> opened;
        ResultActivationMode mode;
    } cases[] = {
        {"the answer's first row",
         [](ControllerHarness &) {},
         [](ControllerHarness &) {},
         {docs, dockyard, dock},
         QStringLiteral("Docs"),
         ResultActivationMode::open},
        {"a second Return replaces the first",
         [](ControllerHarness &) {},
         [](ControllerHarness &h) {
             h.controller->requestSelectedResultActivation(ResultActivationMode::revealInFileBrowser);
         },
         {docs, dockyard, dock},
         QStringLiteral("Docs"),
         ResultActivationMode::revealInFileBrowser},
        {"a row chosen on the preview before Return, which the answer holds",
         [](ControllerHarness &h) { h.controller->setSelectedIndex(1); },
         [](ControllerHarness &) {},
         {docs, dockyard, dock},
         QStringLiteral("Dock"),
         ResultActivationMode::open},
        {"a row chosen on the preview before Return, which the answer lacks",
         [](ControllerHarness &h) { h.controller->setSelectedIndex(1); },
         [](ControllerHarness &) {},
         {docs, dockyard},
         std::nullopt,
         ResultActivationMode::open},
        {"a row chosen after Return",
         [](ControllerHarness &) {},
         [](ControllerHarness &h) { h.controller->setSelectedIndex(1); },
         {docs, dockyard, dock},
         std::nullopt,
         ResultActivationMode::open},
        {"the searches cancelled",
         [](ControllerHarness &) {},
         [](ControllerHarness &h) { h.controller->cancelSearches(); },
         {docs, dockyard, dock},
         std::nullopt,
         ResultActivationMode::open},
        {"the answer of an earlier query comes late",
         [](ControllerHarness &h) {
             // "dox", then back to "doc" while the search for "dox" still runs.
             h.search.answer(QStringLiteral("dox"), {fileRow(QStringLiteral("Doxygen"))});
             // The "dox" search is held inside the fake core so that its answer can be released
             // after the query has gone back to "doc".
             h.search.block(QStringLiteral("dox"));
             h.controller->setQuery(QStringLiteral("dox"));
             // 50 ms is past the harness's pause here, and waitForCall confirms that the search
             // really started.
             h.timer->advance(50ms);
             ASSERT_TRUE(h.search.waitForCall(QStringLiteral("dox")));
             h.controller->setQuery(QStringLiteral("doc"));
         },
         [](ControllerHarness &h) {
             h.search.release(QStringLiteral("dox"));
             ASSERT_TRUE(h.settle());
             // An answer to "dox" comes in while the Return waits for "doc", and it must not use
             // up or drop that Return.
             EXPECT_TRUE(h.controller->heldActivation()) << "let go by another query's answer";
         },
         {docs, dockyard, dock},
         QStringLiteral("Docs"),
         ResultActivationMode::open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        QStringList due;
        QList<ResultActivationMode> modes;
        // Records the selected row's name at the moment the signal fires, so the test sees which
        // row the activation would act on.
        QObject::connect(h.controller.get(), &SearchController::selectedResultActivationDue,
                         [&](ResultActivationMode mode) {
                             due.append(h.controller->selectedResult()->filename());
                             modes.append(mode);
                         });
        h.search.answer(QStringLiteral("do"), {docs, dock});
        h.search.answer(QStringLiteral("doc"), c.answer);
        h.typeAndSettle(QStringLiteral("do"));
        // "doc" extends "do", so Docs and Dock are shown at once as a filtered preview and the
        // "doc" answer is not applied yet.
        h.controller->setQuery(QStringLiteral("doc"));
        ASSERT_TRUE(h.controller->state().resultsArePreview);
        c.beforeReturn(h);

        h.controller->requestSelectedResultActivation(ResultActivationMode::open);
        // A Return on a preview only waits; it never acts on preview rows.
        EXPECT_TRUE(due.isEmpty()) << "nothing of the preview";
        c.afterReturn(h);
        // The tests treat 50 ms as past the pause; settle then installs the "doc" answer that any
        // held Return acts on.
        h.timer->advance(50ms);
        ASSERT_TRUE(h.settle());

        EXPECT_EQ(h.controller->query(), QStringLiteral("doc"));
        // In every case the held Return is gone afterwards, whether it fired or was dropped.
        EXPECT_FALSE(h.controller->heldActivation());
        // Fires at most once, and only on the row named; moving the selection after Return,
        // cancelling, or a chosen row that is missing from the answer leave it empty.
        EXPECT_EQ(due, c.opened ? QStringList{*c.opened} : QStringList());
        if (c.opened) {
            EXPECT_EQ(modes, QList<ResultActivationMode>{c.mode});
        }
    }
}

// ---- Answers arriving out of order ----

TEST(SearchControllerSuperseded, AnAnswerForAnEarlierKeystrokeIsNeverShown) {
    // Both searches are blocked and then released in either order; the answer for the older
    // keystroke "a" must lose both ways.
    for (const bool slowFirstAnswersLast : {true, false}) {
        SCOPED_TRACE(slowFirstAnswersLast ? "'a' answers after 'ab'" : "'a' answers before 'ab'");
        ControllerHarness h;
        h.search.answer(QStringLiteral("a"), {fileRow(QStringLiteral("Answer for a"))});
        h.search.answer(QStringLiteral("ab"), {fileRow(QStringLiteral("Answer for ab"))});
        h.search.block(QStringLiteral("a"));
        h.search.block(QStringLiteral("ab"));

        h.controller->setQuery(QStringLiteral("a"));
        h.timer->advance(50ms);
        ASSERT_TRUE(h.search.waitForCall(QStringLiteral("a")));
        h.controller->setQuery(QStringLiteral("ab"));
        h.timer->advance(50ms);
        ASSERT_TRUE(h.search.waitForCall(QStringLiteral("ab")));

        const QString first = slowFirstAnswersLast ? QStringLiteral("ab") : QStringLiteral("a");
        const QString second = slowFirstAnswersLast ? QStringLiteral("a") : QStringLiteral("ab");
        h.search.release(first);
        // Waits until the first release has been handled, so the two answers really arrive one
        // after the other.
        ASSERT_TRUE(waitUntil([&] { return h.controller->searchesInFlight() == 1; }));
        h.search.release(second);
        ASSERT_TRUE(h.settle());

        EXPECT_EQ(h.shownNames(), QStringList{QStringLiteral("Answer for ab")});
        // The stale answer is not cached either, so later prefix lookups cannot reuse it.
        EXPECT_FALSE(h.controller->incrementalSearchResultCache().entries().contains(QStringLiteral("a")));
    }
}

// The core lets a newer search supersede an older one, which then answers an empty list. A typed search
// and a re-run after late data share one keystroke, so the identifier alone cannot tell them apart.
TEST(SearchControllerSuperseded, ASupersededSearchOfTheSameKeystrokeNeitherEmptiesNorCachesTheList) {
    // In each order, the search started first is blocked and answers an empty list, as a
    // superseded search does, while the later one answers fresh.
    const SearchResults fresh = {fileRow(QStringLiteral("Notes")), fileRow(QStringLiteral("Notion page"))};
    for (const bool typedFirst : {true, false}) {
        SCOPED_TRACE(typedFirst ? "typed search started first" : "re-run started first");
        ControllerHarness h;
        const QString query = QStringLiteral("no");
        h.search.answer(query, typedFirst ? SearchResults{} : fresh, true);
        h.search.answer(query, typedFirst ? fresh : SearchResults{}, false);
        // Blocks the answer that is marked by the same flag as the empty one above, so the empty
        // answer arrives last.
        h.search.block(query, typedFirst);

        // In the second order the pause is still pending when late data is posted, so the re-run
        // starts before the typed search.
        h.controller->setQuery(query);
        if (typedFirst) {
            h.timer->advance(50ms);
            ASSERT_TRUE(h.search.waitForCall(query));
            h.center.post(NotificationName::launcherSearchDataRefreshed);
        } else {
            h.center.post(NotificationName::launcherSearchDataRefreshed);
            ASSERT_TRUE(h.search.waitForCall(query));
            h.timer->advance(50ms);
        }
        // The later search's rows must be shown while the earlier one is still blocked.
        ASSERT_TRUE(waitUntil([&] { return h.shownNames() == filenames(fresh); }));
        h.search.release(query);
        ASSERT_TRUE(h.settle());

        // The empty answer, released last, leaves the list as it was.
        EXPECT_EQ(h.shownNames(), filenames(fresh));
        // The empty answer also does not overwrite the cached rows for "no".
        EXPECT_EQ(filenames(h.controller->incrementalSearchResultCache().entries().value(query)),
                  filenames(fresh));
    }
}

// ---- Re-runs after late data ----

TEST(SearchController, LateDataReRunsTheQueryWithoutThePersistentCache) {
    ControllerHarness h;
    h.center.post(NotificationName::launcherSearchDataRefreshed);
    // Late data with an empty field starts nothing.
    EXPECT_TRUE(h.search.calls().isEmpty()) << "an empty field is not searched";

    h.search.answer(QStringLiteral("Notes"), {fileRow(QStringLiteral("Notes"))});
    // " Notes " is trimmed, so both the typed search and the re-run ask for "Notes".
    h.typeAndSettle(QStringLiteral(" Notes "));
    // Kept to show that a re-run stays on the same keystroke's searchId.
    const quint64 searchId = h.controller->state().searchId;
    h.search.answer(QStringLiteral("Notes"),
                    {fileRow(QStringLiteral("Notes")), fileRow(QStringLiteral("Notes 2"))});

    h.center.post(NotificationName::launcherSearchDataRefreshed);
    ASSERT_TRUE(h.settle());

    const QList<FakeSearch::Call> calls = h.search.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.last().query, QStringLiteral("Notes"));
    // The re-run skips the persistent cache, so the rows it gets reflect the refreshed data.
    EXPECT_FALSE(calls.last().allowPersistentQueryCache);
    EXPECT_EQ(h.shownNames(), (QStringList{QStringLiteral("Notes"), QStringLiteral("Notes 2")}));
    // No new identifier: this is why a superseded answer cannot be told from a current one by
    // searchId alone.
    EXPECT_EQ(h.controller->state().searchId, searchId);
}

TEST(SearchControllerSuperseded, AKeystrokeDuringAReRunWins) {
    ControllerHarness h;
    h.search.answer(QStringLiteral("notes"), {fileRow(QStringLiteral("Notes"))});
    h.typeAndSettle(QStringLiteral("notes"));
    // The blocked re-run will answer with a row no current query should show.
    h.search.answer(QStringLiteral("notes"), {fileRow(QStringLiteral("Stale re-run"))}, false);
    h.search.block(QStringLiteral("notes"), false);

    h.center.post(NotificationName::launcherSearchDataRefreshed);
    // The 2 waits for the second call for "notes", the re-run, the first being the typed search.
    ASSERT_TRUE(h.search.waitForCall(QStringLiteral("notes"), 2));
    // A keystroke that lands while the re-run is still blocked.
    h.controller->setQuery(QStringLiteral("notesx"));
    h.search.release(QStringLiteral("notes"));
    ASSERT_TRUE(h.settle());

    // The preview of the new text (nothing of "notes" contains it), not the re-run's answer.
    EXPECT_TRUE(h.controller->results().isEmpty());
    // The "notesx" search has not yet run, so the preview stays and the released re-run answer is
    // thrown away.
    EXPECT_TRUE(h.controller->state().resultsArePreview);
}

// Two queries are cached first, so the test can see that the whole incremental cache is emptied,
// not only the current entry.
TEST(SearchController, ChangedRankingRulesEmptyTheIncrementalCacheAndReRun) {
    ControllerHarness h;
    h.search.answer(QStringLiteral("other"), {fileRow(QStringLiteral("Other"))});
    h.search.answer(QStringLiteral("notes"), {fileRow(QStringLiteral("Notes"))});
    h.typeAndSettle(QStringLiteral("other"));
    h.typeAndSettle(QStringLiteral("notes"));

    // Changing the ranking rules clears the cache and re-runs the current query, "notes".
    h.center.post(NotificationName::launcherRankingSettingsChanged);
    ASSERT_TRUE(h.settle());

    // The re-run skips the persistent cache, whose entries carry the old rules' key.
    EXPECT_FALSE(h.search.calls().last().allowPersistentQueryCache);
    // Only the re-run's answer is left: "other" went with the cleared cache.
    EXPECT_EQ(h.controller->incrementalSearchResultCache().insertionOrder(),
              QStringList{QStringLiteral("notes")});
}

} // namespace
} // namespace orvex::test::panelmodel
