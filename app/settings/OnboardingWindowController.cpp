/*
 * Builds the permission setup window on first use and routes the onboarding view's two outcomes
 * back to the launcher. show() creates the window, its layout and the view once, sizes it through
 * WindowOnScreen, and shows the same window on later calls. Continue and Skip in the view both end
 * in finish(), which records completion only for Continue, hides the window and calls the
 * showPanel callback.
 */
#include "settings/OnboardingWindowController.h"

#include "accessibility/AccessibleRole.h"
#include "settings/WindowOnScreen.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orvex {

PermissionSetupWindow::PermissionSetupWindow()
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    exposeWithRole(staticMetaObject, QAccessible::Dialog);
    setWindowTitle(QStringLiteral("Permission Setup"));
    // Closing only hides it: the launcher lives on with no window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("PermissionSetupWindow"));
}

OnboardingWindowController::OnboardingWindowController(PermissionOnboardingStore store,
                                                       std::function<void()> showPanel,
                                                       PermissionWarmups warmups)
    : store_(std::move(store)), showPanel_(std::move(showPanel)), warmups_(std::move(warmups)) {}

OnboardingWindowController::~OnboardingWindowController() {
    // window_ is a QPointer, so a window that has already been destroyed reads as null here and
    // the delete does nothing.
    delete window_.data();
}

void OnboardingWindowController::show() {
    if (!window_) {
        auto *window = new PermissionSetupWindow;
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Both callbacks capture the controller itself; the view is a child of the window and goes
        // with it.
        view_ = new PermissionsOnboardingView([this] { finish(true); }, [this] { finish(false); }, warmups_,
                                              window);
        layout->addWidget(view_);
        // Not resizable: a fixed size, smaller only on a screen that is.
        WindowOnScreen::open(*window, QSize(680, 460),
                             [guarded = QPointer<QWidget>(window)](const QRect &geometry) {
                                 if (!guarded)
                                     return;
                                 // Fixing the size to the geometry given makes the window
                                 // non-resizable at exactly that size.
                                 guarded->setFixedSize(geometry.size());
                                 guarded->setGeometry(geometry);
                             });
        window_ = window;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void OnboardingWindowController::finish(bool completed) {
    // Skip writes nothing, leaving any stored flag as it was rather than setting false.
    if (completed)
        store_.defaults->set(store_.completedKey, PlistValue(true));
    if (window_)
        window_->hide();
    // An empty showPanel is allowed and passed over.
    if (showPanel_)
        showPanel_();
}

} // namespace orvex
