#pragma once

// What assistive technology sees of the result list: a list whose items are the rows, each named by its
// title and described by its kind and location, offering to open the row (as Return does) and to select
// it. An item stands for one row (its identity), wherever that row moves: a screen reader keeps its
// object while the row stays, and a row that takes another's place is another object. The search field
// keeps the keyboard and its focused state: no item claims the focus (the panel says which row Return
// opens in a notice).

namespace orvex {

// Makes every ResultListView answer with that list; idempotent, GUI thread.
void installResultListAccessibility();

} // namespace orvex
