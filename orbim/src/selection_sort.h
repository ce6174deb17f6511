// The byte ordering the palette reduction relies on (internal to the library).
#pragma once

namespace Orbim {

// Reorders bytes[first..last] (inclusive) and, when not null, companion[] along
// with them, into exactly the arrangement that this selection sort produces:
// for each position p, take the first position q >= p holding the smallest
// byte (the largest when `descending`) and exchange p and q.
void SelectionSortBytes(unsigned char* bytes, unsigned int* companion, unsigned int first,
                        unsigned int last, bool descending);

}  // namespace Orbim
