// The engine behind the book: the program the book engine hands a position
// to once the game has left the library, asked through the engine client.
// It is started when first needed, with the rule and the times the manager
// gave, and started again when they change; one that fails is closed and
// asked again, started afresh, at the next move, and one that cannot be
// started is not tried again until the settings change.
#pragma once
#include <cstdint>

#include "book/game.h"
#include "engine/engine.h"

// The command to run ("" for none) and the settings to give it.
void behind_set_command(const char* command);
void behind_set_settings(const engine_settings* settings);
int behind_present();
// Its name once it has been started ("" before).
const char* behind_name();
// Asks it for the game's move, waiting at most wait_ms (0: the time the
// client gives it). 1 with a legal move in *square, 0 with why it gave none
// in error; messages gets its MESSAGE lines either way.
int behind_move(const book_game* game, int wait_ms, std::uint8_t* square, char error[ENGINE_ERROR_MAX + 1],
                char messages[ENGINE_TEXT_MAX + 1]);
// Ends it (END, then killed after a second).
void behind_close();
