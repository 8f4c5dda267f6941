#include "settings/SettingsWindowController.h"
#include "settings/AppearanceSettingsSection.h"
#include "settings/GlobalHotkeySettingsSection.h"
#include "settings/SettingsView.h"

#include "SettingsTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvex {
namespace {

struct WindowFixture {
    WindowFixture()
        : controller(
              [this] {
                  return SettingsEnvironment::over(defaults, recorder.center(),
                                                   std::make_shared<test::FakeLaunchAtLoginManager>());
              },
              WindowSizeStore::settingsWindow(defaults)) {}

    UserDefaults defaults;
    test::NotificationRecorder recorder;
    SettingsWindowController controller;
};

TEST(SettingsWindowController, OpensAtTheStoredContentSizeAndStoresTheSameMeasure) {
    struct Case {
        const char *name;
        std::optional<QSizeF> stored;
        QSize expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, QSize(980, 620)},
        {"stored", QSizeF(1000, 700), QSize(1000, 700)},
        {"too small", QSizeF(300, 100), QSize(460, 420)},
        {"too large", QSizeF(5000, 5000), QSize(1200, 900)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        if (c.stored)
            WindowSizeStore::settingsWindow(f.defaults).save(c.stored->toSize());
        f.controller.show();
        SettingsWindow *window = f.controller.window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->windowTitle(), "Launcher Settings");
        EXPECT_EQ(window->size(), c.expected);
        EXPECT_EQ(window->minimumSize(), QSize(460, 420));
        EXPECT_EQ(window->maximumSize(), QSize(1200, 900));
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
        // What is stored is what the window was given.
        EXPECT_EQ(WindowSizeStore::settingsWindow(f.defaults).load(QSize(1, 1)), c.expected);
    }
}

TEST(SettingsWindowController, KeepsItsSizeOverRestarts) {
    UserDefaults defaults;
    test::NotificationRecorder recorder;
    const auto environment = [&] {
        return SettingsEnvironment::over(defaults, recorder.center(),
                                         std::make_shared<test::FakeLaunchAtLoginManager>());
    };
    {
        SettingsWindowController first(environment, WindowSizeStore::settingsWindow(defaults));
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.window()));
        first.window()->resize(1000, 700);
        QCoreApplication::processEvents();
    }
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        SettingsWindowController again(environment, WindowSizeStore::settingsWindow(defaults));
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.window()));
        EXPECT_EQ(again.window()->size(), QSize(1000, 700));
    }
}

TEST(SettingsWindowController, ClosingHidesTheOneWindowThatShowBringsBack) {
    WindowFixture f;
    f.controller.show();
    SettingsWindow *window = f.controller.window();
    window->view()->model().setShowSnippets(true);
    // Closing the one shown window must not end the launcher's event loop.
    EXPECT_EQ(test::exitCodeAfterClosing(window), test::loopStillRunning);
    EXPECT_FALSE(window->isVisible());
    f.controller.show();
    EXPECT_EQ(f.controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    // The state lives on with the window; it is not read again.
    EXPECT_TRUE(window->view()->model().showSnippets());
}

// The window at the size it was given: in two columns the appearance section stands beside the others,
// in one column below them, and the end of the form scrolls into view (the pictures are kept for a
// reviewer's eye).
TEST(SettingsWindowController, TheWindowLaysItsSectionsOutInOneOrTwoColumnsByItsWidth) {
    const struct {
        QSize size;
        bool wide;
        const char *file;
    } layouts[] = {
        {QSize(720, 900), false, "settings-window-one-column.png"},
        {QSize(1200, 900), true, "settings-window-two-columns.png"},
    };
    for (const auto &c : layouts) {
        SCOPED_TRACE(c.file);
        WindowFixture f;
        WindowSizeStore::settingsWindow(f.defaults).save(c.size);
        f.controller.show();
        QWidget *window = f.controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->size(), c.size);
        const SettingsView *view = f.controller.window()->view();
        EXPECT_EQ(view->isWideLayout(), c.wide);
        const auto placed = [&](const QWidget *section) {
            return QRect(section->mapTo(window, QPoint(0, 0)), section->size());
        };
        const QRect hotkey = placed(view->globalHotkeySection());
        const QRect appearance = placed(view->appearanceSection());
        EXPECT_FALSE(hotkey.intersects(appearance));
        if (c.wide) {
            EXPECT_GE(appearance.left(), hotkey.right());
            EXPECT_LE(hotkey.width(), view->currentLeftColumnWidth());
        } else {
            EXPECT_GE(appearance.top(), hotkey.bottom());
            EXPECT_EQ(appearance.left(), hotkey.left());
        }
        EXPECT_FALSE(view->globalHotkeySection()->visibleRegion().isEmpty()) << "the form starts at its top";
        const QString path = test::screenshotDirectory() + QLatin1Char('/') + QString::fromLatin1(c.file);
        ASSERT_TRUE(window->grab().save(path));
        // The end of the form as well.
        for (QScrollArea *scroll : window->findChildren<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        if (!c.wide) {
            EXPECT_TRUE(view->globalHotkeySection()->visibleRegion().isEmpty()) << "the form did not scroll";
        }
        ASSERT_TRUE(window->grab().save(QString(path).replace(".png", "-end.png")));
    }
}

// Every allowed size of the window, reached directly and after the other layout: each form's sections,
// their frames and every control in them lie inside the form's visible width (left of its scroll bar),
// no scroll area sits inside a scrolling form, and the theme gallery stands whole in the page. The
// picture shows the first section's frame with both of its side borders (the pictures are kept for a
// reviewer's eye).
TEST(SettingsWindowController, NothingIsCutAtAnyAllowedSize) {
    const struct {
        const char *name;
        QList<QSize> sizes; // opened at the first, then resized to each of the others
    } cases[] = {
        {"smallest", {QSize(460, 420)}},
        {"smallest after two columns", {QSize(980, 620), QSize(460, 420)}},
        {"smallest after the largest", {QSize(1200, 900), QSize(460, 420)}},
        {"smallest after two columns and back", {QSize(460, 420), QSize(980, 620), QSize(460, 420)}},
        {"narrowest and tallest", {QSize(460, 900)}},
        {"widest in one column", {QSize(891, 420)}},
        {"two columns at their narrowest", {QSize(460, 420), QSize(892, 420)}},
        {"largest", {QSize(1200, 900)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        WindowSizeStore::settingsWindow(f.defaults).save(c.sizes.first());
        f.controller.show();
        SettingsWindow *window = f.controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (const QSize &size : c.sizes.mid(1)) {
            QTest::qWait(20);
            window->resize(size);
        }
        QTest::qWait(100);
        ASSERT_EQ(window->size(), c.sizes.last());

        QList<QScrollArea *> forms;
        for (QScrollArea *scroll : window->findChildren<QScrollArea *>())
            if (scroll->isVisible())
                forms.append(scroll);
        ASSERT_FALSE(forms.isEmpty());
        for (QScrollArea *form : forms) {
            const std::string formName = form->accessibleName().toStdString();
            for (QWidget *ancestor = form->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
                EXPECT_FALSE(qobject_cast<QScrollArea *>(ancestor))
                    << formName << " scrolls inside " << ancestor->accessibleName().toStdString();
            const int visibleWidth = form->viewport()->width();
            for (QWidget *widget : form->widget()->findChildren<QWidget *>()) {
                if (!widget->isVisibleTo(form->widget()))
                    continue;
                const QRect placed(widget->mapTo(form->viewport(), QPoint(0, 0)), widget->size());
                EXPECT_TRUE(placed.left() >= 0 && placed.right() < visibleWidth)
                    << formName << ": " << widget->metaObject()->className() << " \""
                    << widget->accessibleName().toStdString() << "\" spans " << placed.left() << " to "
                    << placed.right() << " of " << visibleWidth;
            }
        }
        const ThemePreviewGrid *grid = window->view()->appearanceSection()->grid();
        EXPECT_GE(grid->height(), grid->heightForWidth(grid->width())) << "the gallery is not shown whole";

        // The form at its top, where the first section is.
        for (QScrollArea *form : forms)
            form->verticalScrollBar()->setValue(0);
        const QImage image = window->grab().toImage();
        const QString file =
            QStringLiteral("settings-window-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-'));
        ASSERT_TRUE(image.save(test::screenshotDirectory() + QLatin1Char('/') + file));
        // The first section's frame: its right border looks as its left one does, at the same height.
        const QWidget *section = window->view()->globalHotkeySection();
        const QRect frame(section->mapTo(window, QPoint(0, 0)), section->size());
        const int y = frame.center().y();
        const QColor left = image.pixelColor(frame.left(), y), right = image.pixelColor(frame.right(), y);
        EXPECT_LT(left.lightness(), image.pixelColor(frame.left() + 4, y).lightness()) << "no left border";
        EXPECT_EQ(right.name().toStdString(), left.name().toStdString()) << "the right border is cut";
    }
}

} // namespace
} // namespace orvex
