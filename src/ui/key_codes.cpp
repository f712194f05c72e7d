#include "ui/key_codes.h"

#include <Qt>

int VirtualKeyFromQt(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 0x41 + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x30 + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  struct Pair {
    int qt, vk;
  };
  static const Pair kKeys[] = {
      {Qt::Key_Backspace, 0x08},    {Qt::Key_Tab, 0x09},         {Qt::Key_Return, 0x0D},
      {Qt::Key_Enter, 0x0D},        {Qt::Key_Shift, 0x10},       {Qt::Key_Control, 0x11},
      {Qt::Key_Alt, 0x12},          {Qt::Key_Pause, 0x13},       {Qt::Key_CapsLock, 0x14},
      {Qt::Key_Escape, 0x1B},       {Qt::Key_Space, 0x20},       {Qt::Key_PageUp, 0x21},
      {Qt::Key_PageDown, 0x22},     {Qt::Key_End, 0x23},         {Qt::Key_Home, 0x24},
      {Qt::Key_Left, 0x25},         {Qt::Key_Up, 0x26},          {Qt::Key_Right, 0x27},
      {Qt::Key_Down, 0x28},         {Qt::Key_Print, 0x2C},       {Qt::Key_Insert, 0x2D},
      {Qt::Key_Delete, 0x2E},       {Qt::Key_Asterisk, 0x6A},    {Qt::Key_Plus, 0xBB},
      {Qt::Key_Equal, 0xBB},        {Qt::Key_Comma, 0xBC},       {Qt::Key_Minus, 0xBD},
      {Qt::Key_Period, 0xBE},       {Qt::Key_Slash, 0xBF},       {Qt::Key_QuoteLeft, 0xC0},
      {Qt::Key_Semicolon, 0xBA},    {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
      {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_NumLock, 0x90},
      {Qt::Key_ScrollLock, 0x91},
  };
  for (const auto& p : kKeys)
    if (p.qt == k) return p.vk;
  return 0;
}
