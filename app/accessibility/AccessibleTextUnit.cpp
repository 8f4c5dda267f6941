/*
 * Answers word and sentence lookups with QTextBoundaryFinder. It walks back from the offset to a
 * unit edge, then forward to the next edge. Every other boundary type goes to Qt's base
 * implementation.
 */
#include "accessibility/AccessibleTextUnit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace orvex {

QString accessibleTextAtOffset(const QAccessibleTextInterface &text, int offset,
                               QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) {
    if (boundaryType != QAccessible::WordBoundary && boundaryType != QAccessible::SentenceBoundary)
        return text.QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    // As Qt's: the nearest start or end of a unit at or before the offset, then the next one after it.
    const QString all = text.text(0, text.characterCount());
    *startOffset = *endOffset = -1;
    // An offset of -1 means the end of the text. Any other offset outside 0..length gives an empty
    // string, with both offsets left at -1.
    if (offset == -1)
        offset = int(all.size());
    if (all.isEmpty() || offset < 0 || offset > all.size())
        return QString();
    constexpr auto unitEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    QTextBoundaryFinder finder(boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                         : QTextBoundaryFinder::Sentence,
                               all);
    finder.setPosition(offset);
    // Stepping back stops at a start or end of a unit, or once no boundary lies above position 0,
    // and position 0 is then taken as the start.
    while (!(finder.boundaryReasons() & unitEdge) && finder.toPreviousBoundary() > 0) {
    }
    *startOffset = std::max(int(finder.position()), 0);
    finder.setPosition(*startOffset);
    qsizetype next = -1;
    while ((next = finder.toNextBoundary()) >= 0 && next < all.size() &&
           !(finder.boundaryReasons() & unitEdge)) {
    }
    *endOffset = next < 0 ? int(all.size()) : int(next);
    return all.mid(*startOffset, *endOffset - *startOffset);
}

} // namespace orvex
