// What a board adds to the shared step of machine/board_step.h: its .cpp specialises this for
// the board's class, which names the specialisation its friend.
#pragma once

template <class Board>
struct StepHooks;
