#pragma once
// A list's name column sized to what it shows: names read whole at the first sight of a list,
// until the user sizes the column (or a width the user left is restored), which then stays.
// Main thread.

class QAbstractItemView;

namespace marlix {

// Widens `column` of `view` (a table or an outline) to its contents, never below the width it
// has now nor above `maximum`, whenever the list is filled anew (reset, rows added, layout
// changed, a row's cells changed in place, a branch of an outline opened). Only the rows in sight and a bounded number past them are measured, so a list of a
// few hundred thousand rows costs no more than a short one. Stops for good once the column is
// resized by anything else.
void fitColumnToContents(QAbstractItemView* view, int column, int maximum = 480);

} // namespace marlix
