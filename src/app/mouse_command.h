// The mouse in the command loop: what a press over the window stands for,
// as the key that would do the same.
#pragma once
#include "platform/video.h"

// The key a press stands for, 0 when it stands for none (off the board, on
// the current move's own stone). A left click on a point moves the cursor
// there and is Space; on a stone of the current line it is B as often as it
// takes to go back to that move, the B's after the first left to
// mouse_next_key. The right button over the board is B; the wheel turned
// away from the user is B, turned towards the user D.
int mouse_key(mouse_press press);

// The next of the B's a click left, 0 when there are none.
int mouse_next_key();
