#include "settings/WindowOnScreen.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// A window and its frame on screens large and small: as large as it asks where that fits, smaller where
// it must but never below its minimum, centred, the frame inside the area; a frame the area cannot hold
// keeps its top-left corner (title bar, close button) in it.
TEST(WindowOnScreen, PlacesTheFramedWindowInsideTheAvailableArea) {
    const QMargins titled(1, 20, 1, 1);
    const struct {
        const char *name;
        QSize wanted;
        QSize minimum;
        QRect available;
        QSize size;
        bool fits;
    } cases[] = {
        {"a desktop's screen", QSize(980, 620), QSize(460, 420), QRect(0, 0, 1920, 1080), QSize(980, 620),
         true},
        {"twice the scale on 1600 x 1000", QSize(980, 620), QSize(460, 420), QRect(0, 0, 800, 500),
         QSize(798, 479), true},
        {"a panel above the area", QSize(980, 620), QSize(460, 420), QRect(0, 32, 800, 468), QSize(798, 447),
         true},
        {"an area right of another screen", QSize(680, 460), QSize(640, 420), QRect(1920, 0, 683, 384),
         QSize(680, 420), false},
        {"smaller than the minimum", QSize(980, 620), QSize(460, 420), QRect(0, 0, 400, 300), QSize(460, 420),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect content = WindowOnScreen::placement(c.wanted, c.minimum, c.available, titled);
        EXPECT_EQ(content.size(), c.size);
        const QRect frame = content.marginsAdded(titled);
        EXPECT_EQ(c.available.contains(frame), c.fits);
        EXPECT_TRUE(c.available.contains(frame.topLeft())) << "the title bar is off the area";
        if (c.fits) {
            EXPECT_LE(std::abs((frame.left() - c.available.left()) - (c.available.right() - frame.right())),
                      1);
            EXPECT_LE(std::abs((frame.top() - c.available.top()) - (c.available.bottom() - frame.bottom())),
                      1);
        } else {
            EXPECT_EQ(frame.top(), c.available.top());
        }
    }
}

} // namespace
} // namespace orvex
