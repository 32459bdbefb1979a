// Key T, the next line to the same position: the index finds it and moves
// the line, the panel shows what it found.
#pragma once

// Goes to the next node in pre-order after the current one, wrapping round,
// that stands on the current position under any symmetry; shows its place
// among them and how its line stands to the one left. "No other line" when
// there is none, and the line stays.
void same_position_command();
