#pragma once

#include <QLoggingCategory>
#include <QString>

namespace orvex {

// Diagnostics as the launcher writes them: one whole line each, flushed at once so that a line is never
// lost with the process or interleaved with another thread's. Each area logs through a category of its
// own (`Q_LOGGING_CATEGORY(name, "orvex.<area>", QtInfoMsg)`), so that QT_LOGGING_RULES can silence one
// ("orvex.defaults.info=false"); the texts stay where users and scripts read them.

// A note on standard output, when `category` has info messages on.
void printLine(const QLoggingCategory &category, const QString &line);
// A failure the user must see, on standard error, whatever the rules say.
void printErrorLine(const QString &line);

// Whether a character would end a line on a terminal or reorder what follows it there: a control, a
// line or paragraph separator, or a bidirectional formatting character.
bool breaksOrReordersLine(QChar c);
// A name (a file's, a folder's, an address) as it stands in a one-line message: in quotation marks, each
// character that breaks or reorders a line written as an escape ("\n", "\u202E"), so that a name from
// the disk or the index can never start a line of its own nor hide where it ends.
QString quotedInLine(const QString &name);

} // namespace orvex
