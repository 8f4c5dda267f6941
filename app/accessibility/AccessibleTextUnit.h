#pragma once

#include <QAccessible>

namespace orvex {

// QAccessibleTextInterface::textAtOffset for `text` (an interface of ours): Qt's own answer, except that
// the word or sentence lookup ends. Qt 6.4's never does where no word or sentence starts or ends after
// the offset (at the end of the text, or before its first word), and a screen reader asking for the word
// there froze the window; there the unit runs to the end of the text. An interface overrides
// textAtOffset with this.
QString accessibleTextAtOffset(const QAccessibleTextInterface &text, int offset,
                               QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset);

} // namespace orvex
