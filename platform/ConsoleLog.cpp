/*
 * Writes whole diagnostic lines and quotes names for one-line messages. Both writers go through
 * writeLine. printLine writes only when the category has info enabled, while printErrorLine always
 * writes. quotedInLine wraps a name in curly quotation marks and escapes each character that
 * breaksOrReordersLine flags, so the message stays on one line.
 */
#include "platform/ConsoleLog.h"

#include <cstdio>

namespace orvex {

namespace {

void writeLine(std::FILE *stream, const QString &line) {
    // One write of the whole line: stdio locks the stream for it, so threads' lines stay whole.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // The flush after each line keeps the line from waiting in a buffer.
    std::fflush(stream);
}

} // namespace

void printLine(const QLoggingCategory &category, const QString &line) {
    if (category.isInfoEnabled())
        writeLine(stdout, line);
}

void printErrorLine(const QString &line) {
    writeLine(stderr, line);
}

bool breaksOrReordersLine(QChar c) {
    // Other_Control covers the C0 and C1 controls such as newline and tab. The two separator
    // categories hold U+2028 and U+2029.
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    const char16_t u = c.unicode();
    // These are the bidirectional formatting characters outside those categories: the Arabic
    // letter mark, the left-to-right and right-to-left marks, the embeddings and overrides, and
    // the isolates.
    return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
           (u >= 0x2066 && u <= 0x2069);
}

QString quotedInLine(const QString &name) {
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QChar(0x201c);
    for (const QChar c : name) {
        if (!breaksOrReordersLine(c)) {
            quoted += c;
        } else if (c == QLatin1Char('\n')) {
            quoted += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            quoted += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            quoted += QLatin1String("\\t");
        } else {
            quoted += QLatin1String("\\u") +
                      QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
    }
    quoted += QChar(0x201d);
    return quoted;
}

} // namespace orvex
