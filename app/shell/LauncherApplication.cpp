/*
 * Sets the window icon and line-edit accessibility, arranges focus to be told once assistive
 * technology listens, launches the delegate and runs the event loop; the stack-held delegate hears
 * aboutToQuit before exec returns.
 */
#include "shell/LauncherApplication.h"

#include "shell/AppDelegate.h"
#include "shell/LauncherBranding.h"

#include "accessibility/FocusToldOnArrival.h"
#include "accessibility/LineEditAccessible.h"

namespace orvex {

int runLauncherApplication(QApplication &application) {
    QGuiApplication::setWindowIcon(LauncherBranding::applicationIcon());
    LineEditAccessible::install();
    tellFocusOnceAssistiveTechnologyListens();
    AppDelegate delegate;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    return application.exec();
}

} // namespace orvex
