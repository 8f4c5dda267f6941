#include "fixtures/BackgroundRefreshFixture.h"
#include "fixtures/DesktopEntryFixture.h"
#include "fixtures/ManagerFixture.h"
#include "fixtures/ResultNames.h"
#include "fixtures/UsageFixture.h"
#include "search/AppsSource.h"
#include "search/Database.h"
#include "search/Ranking.h"
#include "search/SearchRankingSettings.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace orvex {
namespace {

// A manager over these desktop applications, crawled once, with its recent rows on or off.
std::unique_ptr<DatabaseManager> crawledManager(const test::ManagerFixture &fixture,
                                                DesktopEntryEnvironment applications,
                                                bool recentActivations = true) {
    auto configuration = fixture.configuration();
    configuration.desktopEntries = std::move(applications);
    configuration.recentActivationsEnabled = recentActivations;
    auto manager = fixture.makeManager(configuration);
    manager->warmupFileSystemPermissions();
    return manager;
}

class DesktopApplications : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray exec = "Exec=true %U\n";
        // A user's entry replaces the system's of the same id, and one with Hidden removes it.
        editor = desktop.writeEntry(desktop.userData, QStringLiteral("editor.desktop"),
                                    "Type=Application\nName=Editor\nName[de]=Bearbeiter\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("editor.desktop"),
                           "Type=Application\nName=System Editor\n" + exec);
        desktop.writeEntry(desktop.userData, QStringLiteral("removed.desktop"),
                           "Type=Application\nHidden=true\n");
        desktop.writeEntry(desktop.systemData, QStringLiteral("removed.desktop"),
                           "Type=Application\nName=Removed Tool\n" + exec);
        // Entries this desktop does not offer.
        desktop.writeEntry(desktop.systemData, QStringLiteral("hidden.desktop"),
                           "Type=Application\nName=Hidden Tool\nHidden=true\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("nodisplay.desktop"),
                           "Type=Application\nName=Helper Tool\nNoDisplay=true\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("missing.desktop"),
                           "Type=Application\nName=Missing Tool\nTryExec=orvex-no-such-program\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("stale.desktop"),
                           "Type=Application\nName=Stale Tool\nExec=orvex-removed-program %U\n");
        desktop.writeEntry(desktop.systemData, QStringLiteral("link.desktop"),
                           "Type=Link\nName=Link Tool\nURL=https://example.org/\n");
        desktop.writeEntry(desktop.systemData, QStringLiteral("noname.desktop"), "Type=Application\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("noexec.desktop"),
                           "Type=Application\nName=Idle Tool\n");
        desktop.writeEntry(desktop.systemData, QStringLiteral("broken.desktop"),
                           "Type=Application\nName=Broken \xff Tool\n" + exec);
        // A value in another encoding costs the entry only that key, unless it is the program to run.
        desktop.writeEntry(desktop.systemData, QStringLiteral("latin.desktop"),
                           "Type=Application\nName=Latin Tool\nName[de]=Lat\xe9in\nComment=caf\xe9\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("latin-exec.desktop"),
                           "Type=Application\nName=Latin Exec Tool\nDBusActivatable=true\nExec=caf\xe9\n");
        desktop.writeEntry(desktop.systemData, QStringLiteral(".dotted.desktop"),
                           "Type=Application\nName=Dotted Tool\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("notes.txt"),
                           "Type=Application\nName=Text Tool\n" + exec);
        // Offered only on some desktops.
        gnomeOnly = desktop.writeEntry(desktop.systemData, QStringLiteral("gnome-tweaks.desktop"),
                                       "Type=Application\nName=Tweaks\nOnlyShowIn=GNOME;\n" + exec);
        desktop.writeEntry(desktop.systemData, QStringLiteral("not-kde.desktop"),
                           "Type=Application\nName=Not KDE Tool\nNotShowIn=KDE;\n" + exec);
        // A subfolder gives the id "kde-console.desktop", which hides the vendor's entry of that id.
        console = desktop.writeEntry(desktop.systemData, QStringLiteral("kde/console.desktop"),
                                     "Type=Application\nName=Console\nTryExec=sh\n" + exec);
        desktop.writeEntry(desktop.vendorData, QStringLiteral("kde-console.desktop"),
                           "Type=Application\nName=Vendor Console\n" + exec);
        dbus = desktop.writeEntry(desktop.vendorData, QStringLiteral("org.example.Maps.desktop"),
                                  "Type=Application\nName=Maps\nDBusActivatable=true\n");
        // Sandboxed application stores export their entries as links into each application's own tree.
        const QString exported = desktop.root + QStringLiteral("/app/org.example.Paint/export/paint.desktop");
        test::writeFile(exported, "[Desktop Entry]\nType=Application\nName=Paint\n" + exec);
        linked = desktop.vendorData + QStringLiteral("/applications/org.example.Paint.desktop");
        EXPECT_TRUE(QFile::link(exported, linked));
        EXPECT_TRUE(
            QFile::link(desktop.root + QStringLiteral("/app/gone.desktop"),
                        desktop.vendorData + QStringLiteral("/applications/org.example.Gone.desktop")));
    }

    test::DesktopEntryFixture desktop;
    QString editor, gnomeOnly, console, dbus, linked;
};

TEST_F(DesktopApplications, OffersWhatThisDesktopShows) {
    const struct {
        const char *name;
        QStringList desktopNames;
        QStringList locales;
        QStringList expected;
    } cases[] = {
        {"no desktop named", {}, {}, {"Editor", "Not KDE Tool", "Console", "Maps", "Paint", "Latin Tool"}},
        {"GNOME, German",
         {"GNOME"},
         {"de_DE.UTF-8"},
         {"Bearbeiter", "Tweaks", "Not KDE Tool", "Console", "Maps", "Paint", "Latin Tool"}},
        {"KDE", {"KDE"}, {"fr_FR.UTF-8"}, {"Editor", "Console", "Maps", "Paint", "Latin Tool"}},
    };
    for (const auto &c : cases) {
        const SearchResults rows =
            discoverDesktopApplications(desktop.environment(c.desktopNames, c.locales)).rows;
        QStringList sorted = test::filenames(rows);
        QStringList expected = c.expected;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.name;
    }
}

TEST_F(DesktopApplications, RowsStandForTheEntryFile) {
    const SearchResults rows = discoverDesktopApplications(desktop.environment()).rows;
    const auto find = [&](const QString &title) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const SearchResult &r) { return r.filename() == title; });
        EXPECT_NE(it, rows.end()) << title.toStdString();
        return it == rows.end() ? SearchResult({}) : *it;
    };
    for (const auto &[title, path] :
         {std::pair{QStringLiteral("Editor"), editor}, std::pair{QStringLiteral("Console"), console},
          std::pair{QStringLiteral("Maps"), dbus}, std::pair{QStringLiteral("Paint"), linked}}) {
        const SearchResult row = find(title);
        EXPECT_EQ(row.kind(), SearchResultKind::app);
        EXPECT_EQ(row.fullPath(), path);
        EXPECT_EQ(row.usageKey(), path);
        EXPECT_EQ(row.directory(), path.left(path.lastIndexOf(QLatin1Char('/'))));
        EXPECT_EQ(row.id(), stableNegativeID(path));
        EXPECT_FALSE(row.databaseID() || row.action() || row.isDirectPathMatch() || row.isRecentActivation());
        EXPECT_TRUE(isDesktopApplicationRow(row));
    }
    // Bundles of the design's roots keep working beside them.
    const QString bundles = desktop.root + QStringLiteral("/Applications");
    test::makeDirectory(bundles + QStringLiteral("/Marmot.app/Contents"));
    const SearchResults all = discoverApplications({bundles}, desktop.environment()).rows;
    ASSERT_EQ(all.size(), rows.size() + 1);
    EXPECT_EQ(all.first().filename(), QStringLiteral("Marmot.app"));
    EXPECT_FALSE(isDesktopApplicationRow(all.first()));
    EXPECT_EQ(all.first().fullPath(), bundles + QStringLiteral("/Marmot.app"));
}

// Through the search road: the walked rows are found by their localised names in the design's tiers,
// and usage and recents key on the entry's file.
TEST_F(DesktopApplications, AreSearchedCountedAndRememberedLikeApps) {
    test::ManagerFixture fixture;
    auto manager = crawledManager(
        fixture, desktop.environment({QStringLiteral("GNOME")}, {QStringLiteral("de_DE.UTF-8")}));

    const SearchRankingPreferences preferences(ExtensionBoostRules{});
    const struct {
        const char *query;
        const char *first;
        TextMatchTier tier;
    } cases[] = {
        {"bearbeiter", "Bearbeiter", TextMatchTier::exact},
        {"bearb", "Bearbeiter", TextMatchTier::prefix},
        {"arbeit", "Bearbeiter", TextMatchTier::contains},
        {"twea", "Tweaks", TextMatchTier::prefix},
    };
    for (const auto &c : cases) {
        const SearchResults rows = manager->search(QString::fromUtf8(c.query), false);
        ASSERT_FALSE(rows.isEmpty()) << c.query;
        EXPECT_EQ(rows[0].filename(), QString::fromUtf8(c.first)) << c.query;
        EXPECT_EQ(textMatchTier(rows[0], QString::fromUtf8(c.query), {}), c.tier) << c.query;
        EXPECT_EQ(rows[0].relevanceScore(), relevanceScore(rows[0], QString::fromUtf8(c.query), preferences));
    }
    for (const char *query : {"system editor", "removed", "hidden tool", "helper", "missing tool",
                              "stale tool", "link tool", "idle", "latin exec"})
        EXPECT_TRUE(manager->search(QString::fromUtf8(query), false).isEmpty()) << query;

    const SearchResult row = manager->search(QStringLiteral("bearbeiter"), false).at(0);
    manager->recordActivation(row);
    EXPECT_EQ(test::storedOpenCounts(fixture).value(editor.toLower()), 1);
    const SearchResults again = manager->search(QStringLiteral("bearb"), false);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(again[0].fullPath(), editor);
    EXPECT_TRUE(again[0].isRecentActivation());
    EXPECT_EQ(again[0].openCount(), 1);
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [&](const SearchResult &r) { return r.fullPath() == editor; }),
              1);

    // Removed from the disk, the entry is no longer offered as a recent row once apps were crawled again.
    ASSERT_TRUE(QFile::remove(editor));
    manager->warmupFileSystemPermissions();
    for (const SearchResult &r : manager->search(QStringLiteral("bearb"), false))
        EXPECT_NE(r.fullPath(), editor);
}

// The entry file is the row's identity but no text the user knows: a recently opened application answers
// its name and the folder shown under it, never the words of its file's name.
TEST_F(DesktopApplications, MatchThroughTheirNameAndFolderNotTheirEntryFile) {
    const QString entry = desktop.writeEntry(desktop.systemData, QStringLiteral("debian-uxterm.desktop"),
                                             "Type=Application\nName=UXTerm\nExec=true\n");
    test::ManagerFixture fixture;
    auto manager = crawledManager(fixture, desktop.environment({QStringLiteral("GNOME")}, {}));
    const SearchResults found = manager->search(QStringLiteral("uxterm"), false);
    ASSERT_FALSE(found.isEmpty());
    ASSERT_EQ(found[0].fullPath(), entry);
    manager->recordActivation(found[0]);
    const QString folder = QFileInfo(entry).absolutePath();

    const struct {
        QString query;
        bool offered;
    } cases[] = {
        {QStringLiteral("uxterm"), true},
        {QStringLiteral("xter"), true},
        {folder.section(QLatin1Char('/'), -1), true}, // the folder shown under the name
        {QStringLiteral("debian"), false},
        {QStringLiteral(".desktop"), false},
        {QStringLiteral("debian-uxterm"), false},
    };
    const SearchRankingPreferences preferences(ExtensionBoostRules{});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const SearchResults recent = manager->searchRecentActivationResults(c.query, preferences);
        EXPECT_EQ(!recent.isEmpty(), c.offered);
        const SearchResults rows = manager->search(c.query, false);
        const bool answered = std::any_of(rows.begin(), rows.end(),
                                          [&](const SearchResult &r) { return r.fullPath() == entry; });
        EXPECT_EQ(answered, c.offered);
        EXPECT_EQ(textMatchTier(found[0], c.query, {}) != TextMatchTier::none, c.offered);
    }
}

// A desktop application is also known by its generic name and keywords (in the user's language): a query
// that starts one of their words finds it, below every row that matched by name, which keeps its place.
TEST(DesktopApplicationOtherNames, FindAppsBelowWhatMatchedByName) {
    test::DesktopEntryFixture desktop;
    // The same applications twice: with their generic names and keywords, and without.
    const struct {
        const char *file;
        QByteArray keys;
        QByteArray otherNames;
    } entries[] = {
        {"galculator.desktop", "Name=Galculator\n",
         "GenericName=Calculator\nGenericName[de]=Taschenrechner\nKeywords=math;arithmetic;\n"},
        {"firefox-esr.desktop", "Name=Firefox ESR\nComment=Browse the World Wide Web\n",
         "GenericName=Web Browser\nKeywords=Internet;WWW;Browser;Web;Explorer;\n"},
        {"chromium.desktop", "Name=Chromium\n", "GenericName=Web Browser\n"},
        {"browser-cleaner.desktop", "Name=Browser Cleaner\n", "GenericName=Privacy Tool\nKeywords=web;\n"},
    };
    for (const auto &e : entries) {
        const QByteArray common = "Type=Application\nExec=true\n" + e.keys;
        desktop.writeEntry(desktop.userData, QString::fromLatin1(e.file), common + e.otherNames);
        desktop.writeEntry(desktop.systemData, QString::fromLatin1(e.file), common);
    }
    const QString folders = desktop.root + QStringLiteral("/home");
    test::makeDirectory(folders + QStringLiteral("/Browser Bookmarks Backup"));
    test::makeDirectory(folders + QStringLiteral("/web-notes"));

    test::ManagerFixture fixture;
    const auto manager = [&](const QString &dataFolder, const QStringList &locales) {
        auto configuration = fixture.configuration();
        configuration.folderSearchRoots = {folders};
        configuration.desktopEntries = desktop.environment({}, locales);
        configuration.desktopEntries.dataFolders = {dataFolder};
        auto made = fixture.makeManager(configuration);
        made->warmupFileSystemPermissions();
        return made;
    };
    auto withOtherNames = manager(desktop.userData, {});
    auto withoutOtherNames = manager(desktop.systemData, {});
    auto german = manager(desktop.userData, {QStringLiteral("de_DE.UTF-8")});

    const struct {
        const char *query;
        QStringList byName;    // the answer without other names, and the head of the answer with them
        QStringList byOthers;  // what follows in the answer with them
        DatabaseManager *with; // the manager asked for the answer with other names
    } cases[] = {
        {"calculator", {}, {"Galculator"}, withOtherNames.get()},
        {"calc", {}, {"Galculator"}, withOtherNames.get()},
        {"arith", {}, {"Galculator"}, withOtherNames.get()},
        {"browser",
         {"Browser Cleaner", "Browser Bookmarks Backup"},
         {"Chromium", "Firefox ESR"},
         withOtherNames.get()},
        {"web browser", {}, {"Chromium", "Firefox ESR"}, withOtherNames.get()},
        {"web", {"web-notes"}, {"Browser Cleaner", "Chromium", "Firefox ESR"}, withOtherNames.get()},
        {"internet", {}, {"Firefox ESR"}, withOtherNames.get()},
        // Only where a word starts, and never the comment.
        {"rowser", {"Browser Cleaner", "Browser Bookmarks Backup"}, {}, withOtherNames.get()},
        {"net", {}, {}, withOtherNames.get()},
        {"world", {}, {}, withOtherNames.get()},
        // In the user's language: the translated generic name replaces the untranslated one.
        {"taschen", {}, {"Galculator"}, german.get()},
        {"calculator", {}, {}, german.get()},
        {"math", {}, {"Galculator"}, german.get()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const QString query = QString::fromUtf8(c.query);
        const SearchResults rows = c.with->search(query, false);
        const auto titles = [](const SearchResults &found) {
            return test::filenames(found).join(" | ").toStdString();
        };
        EXPECT_EQ(titles(withoutOtherNames->search(query, false)), c.byName.join(" | ").toStdString());
        EXPECT_EQ(titles(rows), (c.byName + c.byOthers).join(" | ").toStdString());
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].isOtherNameMatch(), i >= c.byName.size()) << rows[i].filename().toStdString();
    }

    // Opened from that answer, an app found by another name rises as any row does (its opens and the
    // recent bonus), offered as a recent row found by that name, until it leads.
    const struct {
        int opens; // in all, from the answer of the case before
        QStringList answer;
    } openings[] = {
        {1, {"Browser Cleaner", "Firefox ESR", "Browser Bookmarks Backup", "Chromium"}},
        {5, {"Firefox ESR", "Browser Cleaner", "Browser Bookmarks Backup", "Chromium"}},
    };
    int opened = 0;
    for (const auto &o : openings) {
        SCOPED_TRACE(o.opens);
        for (; opened < o.opens; ++opened) {
            const SearchResults rows = withOtherNames->search(QStringLiteral("browser"), false);
            const auto firefox = std::find_if(rows.begin(), rows.end(), [](const SearchResult &r) {
                return r.filename() == QLatin1String("Firefox ESR");
            });
            ASSERT_NE(firefox, rows.end());
            withOtherNames->recordActivation(*firefox);
        }
        const SearchResults rows = withOtherNames->search(QStringLiteral("browser"), false);
        EXPECT_EQ(test::filenames(rows), o.answer);
        for (const SearchResult &row : rows) {
            const bool firefox = row.filename() == QLatin1String("Firefox ESR");
            EXPECT_EQ(row.isRecentActivation(), firefox) << row.filename().toStdString();
            EXPECT_EQ(row.isOtherNameMatch(), firefox || row.filename() == QLatin1String("Chromium"))
                << row.filename().toStdString();
        }
    }
}

// The app list keeps its 80 best rows for a query; an app found by a keyword that the user opens is kept
// as the apps whose names hold the query, by how often it was opened, so that where more than 80 names
// hold the query it still rises above them once opened often enough (here with no recent rows to find it).
TEST(DesktopApplicationOtherNames, AnOpenedAppIsNotCutBehindEightyNameMatches) {
    test::DesktopEntryFixture desktop;
    for (int i = 1; i <= 85; ++i)
        desktop.writeEntry(desktop.systemData, QStringLiteral("webmail-%1.desktop").arg(i),
                           "Type=Application\nExec=true\nName=Webmail " + QByteArray::number(i) + "\n");
    const QString thunderbird = desktop.writeEntry(desktop.systemData, QStringLiteral("thunderbird.desktop"),
                                                   "Type=Application\nExec=true\nName=Thunderbird\n"
                                                   "Keywords=mail;email;\n");
    test::ManagerFixture fixture;
    auto manager = crawledManager(fixture, desktop.environment(), false);
    const SearchResults byName = manager->search(QStringLiteral("thunderbird"), false);
    ASSERT_FALSE(byName.isEmpty());
    ASSERT_EQ(byName[0].fullPath(), thunderbird);

    const struct {
        int opens;
        std::optional<qsizetype> row; // Thunderbird's row in the answer to "mail"
    } cases[] = {{0, std::nullopt}, {6, std::nullopt}, {8, 0}};
    int opened = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opens);
        for (; opened < c.opens; ++opened)
            manager->recordActivation(byName[0]);
        const SearchResults rows = manager->search(QStringLiteral("mail"), false);
        ASSERT_EQ(rows.size(), 20);
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const SearchResult &r) { return r.fullPath() == thunderbird; });
        EXPECT_EQ(found == rows.end() ? std::nullopt : std::optional<qsizetype>(found - rows.begin()), c.row);
    }
}

// An opened application comes back as a recent row only while the app list offers its entry, and under
// the entry's name of now: an entry renamed, hidden, left out of the menu, hidden or replaced by the
// user's entry of its id, or deleted, is not offered as it was. The recent list itself keeps them all.
TEST(DesktopApplicationRecentRows, FollowWhatTheAppListOffers) {
    test::DesktopEntryFixture desktop;
    const QByteArray application = "Type=Application\nExec=true\n";
    const struct {
        const char *what;
        const char *name;        // the entry's name when it was opened
        const char *changedName; // the name to look for afterwards: none, the entry is not offered
        std::function<void(const QString &file, const QString &id)> change;
    } cases[] = {
        {"unchanged", "Abacus", "Abacus", nullptr},
        {"renamed", "Bistro", "Cobalt",
         [&](const QString &file, const QString &) {
             test::writeFile(file, "[Desktop Entry]\n" + application + "Name=Cobalt\n");
         }},
        {"hidden", "Dynamo", nullptr,
         [&](const QString &file, const QString &) {
             test::writeFile(file, "[Desktop Entry]\n" + application + "Name=Dynamo\nHidden=true\n");
         }},
        {"left out of the menu", "Ember", nullptr,
         [&](const QString &file, const QString &) {
             test::writeFile(file, "[Desktop Entry]\n" + application + "Name=Ember\nNoDisplay=true\n");
         }},
        {"hidden by the user's entry", "Fjord", nullptr,
         [&](const QString &, const QString &id) {
             desktop.writeEntry(desktop.userData, id, "Type=Application\nHidden=true\n");
         }},
        {"replaced by the user's entry", "Geyser", nullptr,
         [&](const QString &, const QString &id) {
             desktop.writeEntry(desktop.userData, id, application + "Name=Harbor\n");
         }},
        {"deleted", "Igloo", nullptr, [&](const QString &file, const QString &) { QFile::remove(file); }},
    };
    QStringList files;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("org.example.%1.desktop").arg(QString::fromUtf8(c.name));
        files.append(desktop.writeEntry(desktop.systemData, id, application + "Name=" + c.name + "\n"));
    }

    test::ManagerFixture fixture;
    auto manager = crawledManager(fixture, desktop.environment());
    const auto rowOf = [&](const QString &query, const QString &file) -> std::optional<SearchResult> {
        for (const SearchResult &row : manager->search(query, false))
            if (row.fullPath() == file)
                return row;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        const std::optional<SearchResult> opened = rowOf(QString::fromUtf8(cases[i].name), files[i]);
        ASSERT_TRUE(opened) << cases[i].what;
        manager->recordActivation(*opened);
    }

    for (qsizetype i = 0; i < files.size(); ++i)
        if (cases[i].change)
            cases[i].change(files[i], QFileInfo(files[i]).fileName());
    manager->warmupFileSystemPermissions();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString name = QString::fromUtf8(c.name);
        if (!c.changedName) {
            EXPECT_FALSE(rowOf(name, files[i]));
            continue;
        }
        const QString changedName = QString::fromUtf8(c.changedName);
        if (changedName != name) {
            EXPECT_FALSE(rowOf(name, files[i])) << "not under its old name";
        }
        const std::optional<SearchResult> row = rowOf(changedName, files[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->filename(), changedName);
        EXPECT_TRUE(row->isRecentActivation());
    }
    // The user's own entry is offered in its place, as an application never opened.
    const std::optional<SearchResult> replacement =
        rowOf(QStringLiteral("harbor"),
              desktop.userData + QStringLiteral("/applications/org.example.Geyser.desktop"));
    ASSERT_TRUE(replacement);
    EXPECT_FALSE(replacement->isRecentActivation());

    // Every record stays: an entry that is offered again is a recent row again.
    EXPECT_EQ(test::storedRecentActivations(fixture).size(), files.size());
    test::writeFile(files[2], "[Desktop Entry]\n" + application + "Name=Dynamo\n");
    manager->warmupFileSystemPermissions();
    const std::optional<SearchResult> back = rowOf(QStringLiteral("dynamo"), files[2]);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isRecentActivation());
}

// Desktop-file ids are case-sensitive: two entries whose files differ by letter case alone are two
// applications, each offered, remembered and counted as itself, whichever of them the user opens.
TEST(DesktopApplicationRecentRows, EntriesWhoseFilesDifferByCaseAloneStayTwoApplications) {
    test::DesktopEntryFixture desktop;
    const QString alpha = desktop.writeEntry(desktop.systemData, QStringLiteral("Foo.desktop"),
                                             "Type=Application\nExec=true\nName=Foo Alpha\n");
    const QString beta = desktop.writeEntry(desktop.systemData, QStringLiteral("foo.desktop"),
                                            "Type=Application\nExec=true\nName=Foo Beta\n");
    test::ManagerFixture fixture;
    auto manager = crawledManager(fixture, desktop.environment());

    // How each entry is offered for "foo": "<name>, opened <n>" and ", recent".
    const auto offered = [&] {
        QMap<QString, QString> rows;
        for (const SearchResult &row : manager->search(QStringLiteral("foo"), false)) {
            EXPECT_FALSE(rows.contains(row.fullPath())) << "offered twice: " << row.fullPath().toStdString();
            rows.insert(row.fullPath(), QStringLiteral("%1, opened %2%3")
                                            .arg(row.filename())
                                            .arg(row.openCount())
                                            .arg(row.isRecentActivation() ? ", recent" : ""));
        }
        return rows;
    };
    const struct {
        QString open;
        const char *alpha;
        const char *beta;
    } steps[] = {
        {beta, "Foo Alpha, opened 0", "Foo Beta, opened 1, recent"},
        {beta, "Foo Alpha, opened 0", "Foo Beta, opened 2, recent"},
        {alpha, "Foo Alpha, opened 1, recent", "Foo Beta, opened 2, recent"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(QFileInfo(step.open).fileName().toStdString());
        std::optional<SearchResult> row;
        for (const SearchResult &found : manager->search(QStringLiteral("foo"), false))
            if (found.fullPath() == step.open)
                row = found;
        ASSERT_TRUE(row);
        manager->recordActivation(*row);
        const QMap<QString, QString> rows = offered();
        EXPECT_EQ(rows.value(alpha).toStdString(), step.alpha);
        EXPECT_EQ(rows.value(beta).toStdString(), step.beta);
    }
    EXPECT_EQ(test::storedRecentActivations(fixture).size(), 2);
}

// A change in a crawled list's folders makes it stale, not unknown: while it is crawled again, recent rows
// still follow what its last crawl found. A renamed application keeps its new name and a hidden one stays
// out; a deleted shortcut file stays out.
TEST(DesktopApplicationRecentRows, KeepFollowingTheListsWhileTheyAreCrawledAgain) {
    test::DesktopEntryFixture desktop;
    const QByteArray application = "Type=Application\nExec=true\n";
    const QString renamed = desktop.writeEntry(
        desktop.systemData, QStringLiteral("org.example.Abacus.desktop"), application + "Name=Abacus\n");
    const QString hidden = desktop.writeEntry(
        desktop.systemData, QStringLiteral("org.example.Dynamo.desktop"), application + "Name=Dynamo\n");
    const QString shortcuts = desktop.root + QStringLiteral("/Documents");
    const QString shortcut = shortcuts + QStringLiteral("/Glacier.url");
    test::writeFile(shortcut, "[InternetShortcut]\nURL=https://example.org/glacier\n");

    test::ManagerFixture fixture;
    test::CrawlLog crawls;
    auto configuration = fixture.configuration();
    configuration.desktopEntries = desktop.environment();
    configuration.shortcutSearchRoots = {shortcuts};
    {
        auto manager = fixture.makeManager(configuration);
        manager->refreshSourceCachesNow();
        for (const char *query : {"abacus", "dynamo", "glacier"}) {
            const SearchResults rows = manager->search(QString::fromUtf8(query), false);
            ASSERT_FALSE(rows.isEmpty()) << query;
            manager->recordActivation(rows.first());
        }
    }
    test::writeFile(renamed, "[Desktop Entry]\n" + application + "Name=Cobalt\n");
    test::writeFile(hidden, "[Desktop Entry]\n" + application + "Name=Dynamo\nHidden=true\n");
    ASSERT_TRUE(QFile::remove(shortcut));

    configuration.backgroundRefreshEnabled = true;
    crawls.attach(configuration);
    auto manager = fixture.makeManager(configuration);
    manager->refreshSourceCachesNow();
    const auto answer = [&](const char *query) {
        return test::filenames(manager->search(QString::fromUtf8(query), false)).join(QStringLiteral(" | "));
    };
    const struct {
        const char *list;
        std::function<void()> change;
    } lists[] = {
        {"apps", [&] { manager->applicationFoldersDidChange(); }},
        {"shortcuts", [&] { manager->shortcutRootsDidChange(); }},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.list);
        crawls.holdNext(QString::fromUtf8(list.list));
        list.change();
        ASSERT_TRUE(crawls.waitUntilHeld());
        EXPECT_EQ(answer("cobalt"), QStringLiteral("Cobalt"));
        EXPECT_EQ(answer("abacus"), QString());
        EXPECT_EQ(answer("dynamo"), QString());
        EXPECT_EQ(answer("glacier"), QString());
        crawls.release();
        manager->waitForBackgroundTasks();
    }
}

// The applications folders are watched: an entry put there or taken away while the launcher runs is
// seen within seconds, long before the list's time to live (the clock here never moves), also in a
// user's folder that did not exist when the watching began.
TEST_F(DesktopApplications, EntriesAddedOrRemovedWhileRunningAreSeenWithinSeconds) {
    using namespace std::chrono_literals;
    const QString laterData = desktop.root + QStringLiteral("/later");
    test::ManagerFixture fixture;
    auto configuration = fixture.configuration();
    configuration.backgroundRefreshEnabled = true;
    configuration.desktopEntries = desktop.environment();
    configuration.desktopEntries.dataFolders.prepend(laterData);
    auto manager = fixture.makeManager(configuration);
    manager->search(QStringLiteral("x"), false);
    manager->waitForBackgroundTasks();

    const auto offers = [&](const QString &query, const QString &path) {
        const SearchResults rows = manager->search(query, false);
        return std::any_of(rows.begin(), rows.end(),
                           [&](const SearchResult &r) { return r.fullPath() == path; });
    };
    ASSERT_TRUE(offers(QStringLiteral("editor"), editor));

    const QString added =
        desktop.writeEntry(desktop.systemData, QStringLiteral("org.example.Latecomer.desktop"),
                           "Type=Application\nName=Latecomer\nExec=true\n");
    EXPECT_TRUE(test::waitUntil([&] { return offers(QStringLiteral("latecomer"), added); }, 10s));

    ASSERT_TRUE(QFile::remove(added));
    EXPECT_TRUE(test::waitUntil([&] { return !offers(QStringLiteral("latecomer"), added); }, 10s));

    // The user's own entry of an id hides the system's as soon as it is there.
    const QString mine = desktop.writeEntry(laterData, QStringLiteral("editor.desktop"),
                                            "Type=Application\nName=My Editor\nExec=true\n");
    EXPECT_TRUE(test::waitUntil([&] { return offers(QStringLiteral("my editor"), mine); }, 10s));
    EXPECT_FALSE(offers(QStringLiteral("editor"), editor));
}

// Watching begins with the start-up crawl, whichever front end makes it: an entry written after that crawl
// and before the first search is offered by the first searches, long before the list's time to live
// (the clock here never moves). The watch is in place before the crawl reads the folders, so an entry
// in a subfolder the crawl has just read is not lost either.
TEST_F(DesktopApplications, AnEntryWrittenAfterTheStartUpCrawlIsOfferedWithoutWaitingForTheTimeToLive) {
    using namespace std::chrono_literals;
    const struct {
        const char *name;
        std::function<void(DatabaseManager &)> startUpCrawl;
    } cases[] = {
        {"the launcher's and the onboarding's warm-up",
         [](DatabaseManager &manager) { manager.warmupFileSystemPermissions(); }},
        {"the command-line tool's crawl", [](DatabaseManager &manager) { manager.refreshSourceCachesNow(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ManagerFixture fixture;
        auto configuration = fixture.configuration();
        configuration.backgroundRefreshEnabled = true;
        configuration.desktopEntries = desktop.environment();
        auto manager = fixture.makeManager(configuration);
        c.startUpCrawl(*manager);

        const QString added =
            desktop.writeEntry(desktop.systemData, QStringLiteral("org.example.Early.desktop"),
                               "Type=Application\nName=Early Bird\nExec=true\n");
        const QString nested = desktop.writeEntry(desktop.systemData, QStringLiteral("kde/nested.desktop"),
                                                  "Type=Application\nName=Nested Bird\nExec=true\n");
        const auto offers = [&](const QString &path) {
            const SearchResults rows = manager->search(QStringLiteral("bird"), false);
            return std::any_of(rows.begin(), rows.end(),
                               [&](const SearchResult &r) { return r.fullPath() == path; });
        };
        EXPECT_TRUE(test::waitUntil([&] { return offers(added) && offers(nested); }, 5s));
        manager.reset();
        QFile::remove(added);
        QFile::remove(nested);
    }
}

// Per-user package profiles put the applications behind links they re-point at every install (a new link
// renamed over the old one), and an applications folder can be a link itself: the new target's entries
// are offered within seconds, the old one's are gone, and an entry added to the new target later is
// offered too (the clock here never moves).
TEST_F(DesktopApplications, AppsBehindARePointedLinkAreSeenWithinSeconds) {
    using namespace std::chrono_literals;
    const auto renameOver = [](const QString &target, const QString &path) {
        const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
        return ::symlink(QFile::encodeName(target).constData(), temporary.constData()) == 0 &&
               ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    };
    const struct {
        const char *name;
        const char *dataFolder;   // below the case's folder
        const char *applications; // each generation's applications folder, below the generation
        std::function<bool(const QString &base, const QString &generation)> point;
    } cases[] = {
        {"a profile link on the way to a data folder", "profile/share", "/share/applications",
         [&](const QString &base, const QString &generation) {
             const QString name = QStringLiteral("profile-%1-link").arg(QFileInfo(generation).fileName());
             QFile::remove(base + QLatin1Char('/') + name);
             return QFile::link(generation, base + QLatin1Char('/') + name) &&
                    renameOver(name, base + QStringLiteral("/profile"));
         }},
        {"an applications folder that is a link", "data", "",
         [&](const QString &base, const QString &generation) {
             test::makeDirectory(base + QStringLiteral("/data"));
             return renameOver(generation, base + QStringLiteral("/data/applications"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here(desktop.root + QStringLiteral("/case-XXXXXX"));
        const QString base = here.path();
        const QString first = base + QStringLiteral("/generations/1") + QLatin1String(c.applications);
        const QString second = base + QStringLiteral("/generations/2") + QLatin1String(c.applications);
        const auto write = [](const QString &folder, const QString &name) {
            test::writeFile(folder + QLatin1Char('/') +
                                name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) +
                                QStringLiteral(".desktop"),
                            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n");
        };
        write(first, QStringLiteral("Walrus One"));
        write(second, QStringLiteral("Walrus Two"));
        ASSERT_TRUE(c.point(base, base + QStringLiteral("/generations/1")));

        test::ManagerFixture fixture;
        auto configuration = fixture.configuration();
        configuration.backgroundRefreshEnabled = true;
        configuration.desktopEntries = desktop.environment();
        configuration.desktopEntries.dataFolders.prepend(base + QLatin1Char('/') +
                                                         QLatin1String(c.dataFolder));
        auto manager = fixture.makeManager(configuration);
        manager->warmupFileSystemPermissions();
        const auto offered = [&] {
            return test::filenames(manager->search(QStringLiteral("walrus"), false));
        };
        ASSERT_EQ(offered(), QStringList{QStringLiteral("Walrus One")});

        ASSERT_TRUE(c.point(base, base + QStringLiteral("/generations/2")));
        EXPECT_TRUE(
            test::waitUntil([&] { return offered() == QStringList{QStringLiteral("Walrus Two")}; }, 5s))
            << offered().join(QStringLiteral(", ")).toStdString();

        write(second, QStringLiteral("Walrus Three"));
        EXPECT_TRUE(test::waitUntil([&] { return offered().contains(QStringLiteral("Walrus Three")); }, 5s))
            << offered().join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
} // namespace orvex
