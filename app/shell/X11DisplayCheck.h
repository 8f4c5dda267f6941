#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace orvex {

// Whether the X display the launcher is about to use answers, asked before anything is locked or bound:
// without a display the toolkit aborts the process, and a launcher that cannot show itself must leave
// no lock or socket behind that later starts would hand over to.
namespace X11DisplayCheck {

// How long a start waits for the X server's answer to a connection: far more than a live server or a
// forward over a slow link takes, little enough that a start at a stalled server ends while its user
// still waits for it.
inline constexpr std::chrono::seconds answerTimeLimit{5};

// The display the xcb platform will connect to: the value of a "-display NAME" argument when one is
// given, else $DISPLAY.
QByteArray displayName(int argc, char **argv);

struct Verdict {
    // Why the display cannot be used, in words that follow "cannot open the X display: "; none when its
    // X server answered.
    std::optional<QString> problem;
    // The wait ended because `interruption` became readable, before the X server answered or the time
    // limit passed; `problem` is then none.
    bool interrupted = false;
};

// Connects to the display and waits at most `timeLimit` for its X server to accept and answer. The
// connection is made on a thread of its own: a server that never answers keeps that thread, blocked,
// until the process ends. The wait also ends when the descriptor `interruption` (-1: none) becomes
// readable, for a process that must be able to stop while it waits.
Verdict check(const QByteArray &displayName, std::chrono::milliseconds timeLimit, int interruption = -1);

} // namespace X11DisplayCheck

} // namespace orvex
