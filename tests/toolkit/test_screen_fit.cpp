// Windows fitted into the available area of the screen, here a small area standing in for
// the screen: a window larger than the area, or partly off it, is brought whole inside; one
// that fits stays where it is; a maximized window that no window manager sized gets the area.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "toolkit/TScreenFit.h"

namespace test_screen_fit {

namespace {

class ScreenFit : public testing::Test {
protected:
    void TearDown() override { SetAvailableAreaForTests(std::nullopt); }
};

} // namespace

TEST_F(ScreenFit, AWindowIsBroughtWholeIntoTheAvailableArea)
{
    const QRect Area(0, 24, 640, 360); // a panel along the top
    SetAvailableAreaForTests(Area);
    EXPECT_EQ(AvailableArea(QPoint(5000, 5000)), Area);
    EXPECT_TRUE(OnAScreen(QPoint(10, 30)));
    EXPECT_FALSE(OnAScreen(QPoint(10, 500)));

    struct TCase {
        QRect Before;
        QRect After;
    };
    const TCase Cases[] = {
        {{40, 50, 300, 200}, {40, 50, 300, 200}},     // fits: left alone
        {{40, 50, 700, 500}, {0, 24, 640, 360}},      // larger: shrunk to the area
        {{500, 300, 300, 200}, {340, 184, 300, 200}}, // off the bottom right: moved in
        {{-80, -30, 300, 200}, {0, 24, 300, 200}},    // off the top left: moved in
    };
    for (const TCase& Case : Cases) {
        QWidget Window;
        Window.setGeometry(Case.Before);
        FitWindowOnScreen(&Window);
        EXPECT_EQ(Window.geometry(), Case.After) << "from " << Case.Before.x() << "," << Case.Before.y();
    }
}

TEST_F(ScreenFit, AShownWindowStaysWholeInsideWithItsFrame)
{
    const QRect Area(0, 0, 600, 400);
    SetAvailableAreaForTests(Area);
    QWidget Window;
    Window.setGeometry(100, 100, 900, 700);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    FitWindowOnScreen(&Window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Area.contains(Window.frameGeometry()); }, 2000))
        << Window.frameGeometry().width() << "x" << Window.frameGeometry().height() << " at "
        << Window.frameGeometry().x() << "," << Window.frameGeometry().y();
}

TEST_F(ScreenFit, AMaximizedWindowLargerThanTheAreaIsGivenTheArea)
{
    QWidget Window;
    Window.setGeometry(0, 0, 700, 500);
    Window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    // The screen shrank under it (or no window manager sized it).
    const QRect Area(0, 0, 520, 300);
    SetAvailableAreaForTests(Area);
    FitWindowOnScreen(&Window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Area.contains(Window.frameGeometry()); }, 2000))
        << Window.frameGeometry().width() << "x" << Window.frameGeometry().height();
}

} // namespace test_screen_fit
