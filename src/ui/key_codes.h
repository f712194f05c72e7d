// Layouts bind keys by the platform's virtual-key codes (letters 0x41-0x5A, digits 0x30-0x39,
// F1 0x70 ...); Qt's key codes are mapped to those by one table.
#pragma once

// The virtual-key code of a Qt key, or 0 when it has none.
int VirtualKeyFromQt(int qt_key);
