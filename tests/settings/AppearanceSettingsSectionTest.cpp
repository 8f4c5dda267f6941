/*
 * Tests for the appearance settings section and its theme preview cards. A fixture binds the
 * section to a plain theme ID and a native-icons flag, so a click on a card, the picker or the
 * toggle can be checked against those variables. The tests check four things: the picker and the
 * twelve cards agree on one choice, the grid's column count and card placement at given widths,
 * how a card cuts long text, and the three sample rows of the miniature preview. A rendered
 * screenshot must show every card apart, each holding pixels in its theme's selected-row colour.
 */
#include "settings/AppearanceSettingsSection.h"
#include "settings/ThemePreviewCard.h"

#include "SettingsTestSupport.h"

#include "panel/LauncherThemeCatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace orvex {
namespace {

struct AppearanceFixture {
    AppearanceFixture()
        : section(AppearanceSettingsSection::Bindings{Binding<LauncherThemeID>::over(theme),
                                                      Binding<bool>::over(nativeIcons)}) {}

    // Declared before section, so both are initialized when the section's constructor builds its
    // bindings over them; the section writes them back on every choice.
    LauncherThemeID theme = LauncherThemeID::graphite;
    bool nativeIcons = false;
    AppearanceSettingsSection section;

    // Returns the IDs of the cards that report themselves selected, in grid order; a one-element
    // list means exactly one card is marked.
    QList<LauncherThemeID> selectedCards() const {
        QList<LauncherThemeID> selected;
        for (const ThemePreviewCard *card : section.grid()->cards())
            if (card->isSelected())
                selected.append(card->theme().id);
        return selected;
    }
};

TEST(AppearanceSettingsSection, ThePickerAndTheCardsShowOneChoice) {
    AppearanceFixture f;
    QComboBox *picker = f.section.themePicker();
    ASSERT_EQ(picker->count(), 12);
    ASSERT_EQ(f.section.grid()->cards().size(), 12);
    for (int i = 0; i < 12; ++i) {
        // The picker's items and the grid's cards are both expected in the order of
        // allLauncherThemeIDs.
        const LauncherThemeID id = allLauncherThemeIDs[static_cast<size_t>(i)];
        EXPECT_EQ(picker->itemText(i), LauncherThemeCatalog::theme(id).name);
        EXPECT_EQ(f.section.grid()->cards()[i]->theme().id, id);
    }
    EXPECT_EQ(f.selectedCards(), QList<LauncherThemeID>{LauncherThemeID::graphite});
    EXPECT_EQ(f.section.blurb()->text(), LauncherThemeCatalog::theme(LauncherThemeID::graphite).blurb);

    // A card: the binding, the picker, the badge and the blurb follow in the same update.
    f.section.grid()->cards()[9]->click();
    // Card 9 in that order is expected to be frost.
    EXPECT_EQ(f.theme, LauncherThemeID::frost);
    EXPECT_EQ(picker->currentText(), LauncherThemeCatalog::theme(LauncherThemeID::frost).name);
    EXPECT_EQ(f.selectedCards(), QList<LauncherThemeID>{LauncherThemeID::frost});
    EXPECT_EQ(f.section.blurb()->text(), LauncherThemeCatalog::theme(LauncherThemeID::frost).blurb);
    // Only the selected card has a non-empty badge rectangle.
    EXPECT_FALSE(f.section.grid()->cards()[9]->geometry().badge.isEmpty());
    EXPECT_TRUE(f.section.grid()->cards()[0]->geometry().badge.isEmpty());

    // The picker.
    picker->setCurrentIndex(4);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction, so
    // the test emits it to stand for a user's choice.
    Q_EMIT picker->activated(4);
    EXPECT_EQ(f.theme, LauncherThemeID::midnightBlue);
    EXPECT_EQ(f.selectedCards(), QList<LauncherThemeID>{LauncherThemeID::midnightBlue});

    f.section.nativeIconsToggle()->click();
    EXPECT_TRUE(f.nativeIcons);
}

TEST(AppearanceSettingsSection, TheGridAddsColumnsOf190) {
    // Each pair is a width and its expected column count. The boundaries agree with n columns of
    // 190 plus n-1 gaps of 12: 2*190+12 = 392 and 5*190+4*12 = 998, while one pixel less drops a
    // column. A width below 190 still gets one column.
    const std::pair<int, int> cases[] = {{100, 1}, {391, 1}, {392, 2}, {593, 2},
                                         {594, 3}, {997, 4}, {998, 5}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(ThemePreviewGrid::columnCount(width), columns) << width;

    AppearanceFixture f;
    // Sized by heightForWidth so every row fits; processEvents lets the layout place the cards
    // before they are measured.
    f.section.resize(460, f.section.heightForWidth(460));
    f.section.show();
    QCoreApplication::processEvents();
    const ThemePreviewGrid *grid = f.section.grid();
    const int columns = ThemePreviewGrid::columnCount(grid->width());
    // Each card fills its cell; cards of one row share a top edge.
    const QList<ThemePreviewCard *> &cards = grid->cards();
    // The width is split evenly after the gaps between columns; integer division drops any
    // remainder.
    const int cellWidth = (grid->width() - (columns - 1) * ThemePreviewGrid::gap) / columns;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->width(), cellWidth);
        // i - i % columns is the first card of i's row; with 2 columns, card 5 is compared with
        // card 4.
        EXPECT_EQ(cards[i]->y(), cards[i - i % columns]->y());
    }
    // Every card shows: the grid is as tall as its rows of cards.
    EXPECT_GE(grid->height(), grid->heightForWidth(grid->width()));
    EXPECT_LE(cards.last()->y() + cards.last()->height(), grid->height());
}

TEST(ThemePreviewCard, CutsALongNameToOneLineAndTheBlurbToTwo) {
    LauncherTheme theme = LauncherThemeCatalog::theme(LauncherThemeID::forest);
    // A 60-character name and a 400-character blurb are both far too long for a 200-pixel card, so
    // both must be cut.
    theme.name = QString(60, QLatin1Char('N'));
    theme.blurb = QStringLiteral("word ").repeated(80);
    ThemePreviewCard card(theme, true);
    card.resize(200, card.heightForWidth(200));
    const ThemePreviewCard::Geometry g = card.geometry();
    // Less than two line spacings means the name stays on a single line.
    EXPECT_LT(g.name.height(), 2 * QFontMetrics(ThemePreviewCard::nameFont()).lineSpacing());
    EXPECT_EQ(g.blurb.height(), 2 * QFontMetrics(ThemePreviewCard::blurbFont()).lineSpacing());
    EXPECT_EQ(g.miniature.height(), ThemePreviewCard::miniatureHeight);
    // The badge keeps its room beside the cut name.
    EXPECT_LT(g.name.right(), g.badge.left());
    EXPECT_LE(g.miniature.bottom(), card.height());
}

TEST(ThemePreviewCard, SamplesAreTheThreeFixedRows) {
    const ThemeMiniLauncherPreview preview(LauncherThemeCatalog::theme(LauncherThemeID::vitesseDarkSoft));
    const std::array<ResultRowView, 3> rows = preview.previewRows();
    EXPECT_EQ(rows[0].result.id(), -101);
    // An application as Linux has it: a desktop entry's name in the applications folder.
    EXPECT_EQ(rows[0].result.filename(), "Appearance");
    EXPECT_EQ(rows[0].result.directory(), "/usr/share/applications");
    EXPECT_TRUE(rows[0].isSelected && rows[0].showsSnippet());
    EXPECT_EQ(rows[1].result.kind(), SearchResultKind::folder);
    EXPECT_TRUE(!rows[1].isSelected && rows[1].isHovered);
    EXPECT_EQ(rows[2].result.action(), SearchResultAction::openSystemSettings);
    EXPECT_TRUE(!rows[2].isSelected && !rows[2].isHovered);
    // Vitesse colours each sample by its own kind.
    QSet<QRgb> titleColours;
    for (const ResultRowView &row : rows)
        titleColours.insert(row.theme.primaryTextColor(row.result, row.isSelected).rgba());
    EXPECT_EQ(titleColours.size(), 3);
}

// What the section shows: every theme's card side by side without overlap, each painting its sample
// rows in its own theme's colours, the chosen one marked (the picture is kept for a reviewer's eye).
TEST(AppearanceSettingsSection, EveryCardShowsItsThemesColoursInTheGrid) {
    AppearanceFixture f;
    f.theme = LauncherThemeID::daylight;
    // The binding was written behind the section's back, so refresh is needed before it shows
    // daylight as chosen.
    f.section.refresh();
    f.section.resize(640, 1500);
    f.section.show();
    // grab is taken only after the window is exposed, so the image holds painted cards.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.section));
    const QImage image = f.section.grab().toImage();
    ASSERT_TRUE(image.save(test::screenshotDirectory() + QStringLiteral("/settings-theme-cards.png")));

    EXPECT_EQ(f.selectedCards(), QList<LauncherThemeID>{LauncherThemeID::daylight});
    QList<QRect> shown;
    for (const ThemePreviewCard *card : f.section.grid()->cards()) {
        const std::string name = card->theme().name.toStdString();
        const QRect area(card->mapTo(&f.section, QPoint(0, 0)), card->size());
        EXPECT_TRUE(card->isVisible() && QRect(QPoint(0, 0), f.section.size()).contains(area)) << name;
        for (const QRect &other : shown)
            EXPECT_FALSE(other.intersects(area)) << name;
        shown.append(area);
        EXPECT_EQ(card->accessibleName(), card->theme().name);
        int sample = 0;
        // Counts the card's pixels within 6 of its selected-row background on each channel; more
        // than 200 such pixels shows the selected sample row was painted in that theme's colours.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y), wanted = card->theme().selectedRowBackground;
                sample += std::abs(pixel.red() - wanted.red()) <= 6 &&
                          std::abs(pixel.green() - wanted.green()) <= 6 &&
                          std::abs(pixel.blue() - wanted.blue()) <= 6;
            }
        EXPECT_GT(sample, 200) << name << ": no selected sample row in its colour";
    }
}

} // namespace
} // namespace orvex
