#pragma once

// Every number the tool writes or reads, on the wire, in files and on screen,
// uses "." and no grouping whatever the user's locale. Sets the numeric
// category of the C library to match; the other categories stay as they are.
// Called by each program at its start, and again after anything that sets
// every category to the user's locale.
void useDotDecimalSeparator();
