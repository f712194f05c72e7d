/*
 * Picks one pair of in and out counts from the global settings, derives percentage, drift and
 * profit from that pair, and formats the results as text padded to a minimum width.
 */
#include "model/meter_figures.h"

#include <cstdio>

#include "machine/settings.h"

namespace {

template <class T>
std::string format(const char* f, T v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

MeterFigures ComputeMeters(bool show_totals, bool profit_loss, bool back_door_open) {
  const auto& c = settings.cash_totals;
  const bool totals = show_totals || back_door_open;
  const int in = totals ? c.TotalIn : c.cash_in_since_start;
  const int out = totals ? c.TotalOut : c.cash_out_since_start;
  MeterFigures m;
  // With no intake the percentage is 0, not a division by zero. For in 1000, out 700 and
  // SetPercent 78: percentage 70, drift 30 - 22 = 8, profit_loss -30.
  m.percentage = in != 0 ? static_cast<float>(static_cast<double>(out) / in * 100.0) : 0.0f;
  // The whole-pence part is an integer division; the set percentage's share is not.
  m.drift = static_cast<float>(static_cast<double>((static_cast<int64_t>(in) - out) / 10) -
                               in * 0.1 * (100 - c.SetPercent) * 0.01);
  m.profit_loss = static_cast<float>((static_cast<int64_t>(out) - in) * 0.1);
  m.total_in = format("%7d", in);
  m.total_out = format("%7d", out);
  m.percent = format("%7.2f", static_cast<double>(m.percentage));
  m.drift_text = format("%8.2f", static_cast<double>(profit_loss ? m.profit_loss : m.drift));
  m.label = profit_loss ? "Profit/Loss" : "Drift";
  m.vtp = format("%8d", c.VTP.load());
  return m;
}
