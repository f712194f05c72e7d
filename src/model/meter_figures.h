// The figures of the meters panel: money in and out, the percentage paid, the drift from the
// set percentage or the profit and loss, and the VTP counter, as the panel's fields show them.
#pragma once

#include <string>

struct MeterFigures {
  float percentage = 0, drift = 0, profit_loss = 0;
  std::string total_in, total_out, percent, drift_text, label, vtp;
};

// show_totals (F12) or an open back door show the totals, otherwise the cash since the game
// started; profit_loss (F11) shows profit and loss in place of the drift.
MeterFigures ComputeMeters(bool show_totals, bool profit_loss, bool back_door_open);
